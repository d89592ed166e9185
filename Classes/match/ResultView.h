// The result screen: who won, the prize animation, and the rematch and back buttons.
//
// Not built yet: its contents. What works is its close step: the back key on the result leaves it
// for the channel pages.
#pragma once

#include "engine/Node.h"

class ScreenClosers;

class ResultView : public engine::Node {
  public:
    static ResultView* createView();
    const char* getDescription() const override { return "ResultView"; }
    // The back key on the result leaves it.
    static void registerScreens(ScreenClosers& closers);
};
