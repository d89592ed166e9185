// The lucky wheel: three wheels (free, coins, gems) of eight segments, the eased spin and its prize.
//
// Not built yet: every body says so in the log.
#pragma once

#include "engine/Node.h"

class LuckyView : public engine::Node {
  public:
    static LuckyView* createView();
    const char* getDescription() const override { return "LuckyView"; }
    // Builds the wheel screen (once, by the lobby).
    void setData();
    // The free wheel's tab: the wheel laid out afresh (rotation 0, first segment selected).
    void menuFreeCallback(engine::Ref* sender);
    // Spins the wheel once (after its price was paid or an ad was watched).
    void spinStart();
};
