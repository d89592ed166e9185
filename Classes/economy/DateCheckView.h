// The daily bonus: the six days of the streak with their rewards, today's marked, and the
// confirm button that pays today's reward (and offers an ad for a double reward).
//
// Not built yet: its contents. What works is closing it through the scene's back key.
#pragma once

#include "engine/Node.h"

class DateCheckView : public engine::Node {
  public:
    static DateCheckView* createView();
    const char* getDescription() const override { return "DateCheckView"; }
    // Builds the six days and starts today's reward timeline.
    void setData();
    // Closes the daily bonus through the scene's back key.
    void close();
};
