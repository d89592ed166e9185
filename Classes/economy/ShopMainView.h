// The shop hub: the doors to the energy, coin, gem and knife pages, the wheel and the offers.
//
// Not built yet.
#pragma once

#include "engine/Node.h"

class ShopMainView : public engine::Node {
  public:
    static ShopMainView* createView();
    const char* getDescription() const override { return "ShopMainView"; }
};
