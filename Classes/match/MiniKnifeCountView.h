// The counter of the knives the player has left in the turn.
//
// Not built yet: every body says so in the log.
#pragma once

#include "engine/Node.h"

class MiniKnifeCountView : public engine::Node {
  public:
    static MiniKnifeCountView* createView();
    const char* getDescription() const override { return "MiniKnifeCountView"; }
    void setData();
    void setKnikeMax(int count);
    void setKnifeCount(int count);
};
