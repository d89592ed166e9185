// Fixture of the game shell tests: the real game scene with a recording host.
#pragma once

#include <vector>

#include "GameFixture.h"
#include "ui/LoadingView.h"

class GameTest : public GameFixture {
  protected:
    void back() { GS->onKeyReleased(engine::KeyCode::Back, nullptr); }
    std::vector<int> stack() const {
        return std::vector<int>(GS->screenStack, GS->screenStack + GS->screenDepth + 1);
    }
};
