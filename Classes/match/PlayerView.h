// The two-player header of a match: both players' cards, their round wins and whose turn it is.
//
// Not built yet: every body says so in the log.
#pragma once

#include "engine/Node.h"

class PlayerView : public engine::Node {
  public:
    static PlayerView* createView();
    const char* getDescription() const override { return "PlayerView"; }
    void setData();
    void setWinCount(int side, int wins, float delay);
    void setTurn(int side);
};
