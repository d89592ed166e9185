// The profile: the player's statistics, level and nickname, with the rename box.
//
// Not built yet.
#pragma once

#include "engine/Node.h"

class MyInfoView : public engine::Node {
  public:
    static MyInfoView* createView();
    const char* getDescription() const override { return "MyInfoView"; }
};
