// Compiled with the engine's include roots only, and expected to fail: the engine must not be able
// to reach the game's headers. A build that compiles this file has lost that wall.
#include "scene/GameScene.h"
