// MiniKnifeCountView: the screen is built by a later part of the game; this declares what the rest of
// the game already calls.
#pragma once

#include "engine/Node.h"

class MiniKnifeCountView : public engine::Node {
  public:
    static MiniKnifeCountView* createView();
    void setData();
    void setKnikeMax(int count);
    void setKnifeCount(int count);
};
