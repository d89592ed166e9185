#include "lobby/MoreGamesView.h"
