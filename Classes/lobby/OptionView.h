// The options: the display language and the switches (effect sound among them).
//
// Not built yet.
#pragma once

#include "engine/Node.h"

class OptionView : public engine::Node {
  public:
    static OptionView* createView();
    const char* getDescription() const override { return "OptionView"; }
};
