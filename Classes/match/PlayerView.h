// PlayerView: the screen is built by a later part of the game; this declares what the rest of
// the game already calls.
#pragma once

#include "engine/Node.h"

class PlayerView : public engine::Node {
  public:
    static PlayerView* createView();
    void setData();
    void setWinCount(int side, int wins, float delay);
    void setTurn(int side);
};
