// Fixture of the game shell tests: the real game scene with a recording host.
#pragma once

#include <vector>

#include "GameFixture.h"
#include "ui/LoadingView.h"

// The shell tests need nothing beyond the game fixture's own helpers.
class GameTest : public GameFixture {};
