// The special offers: one tile per offer of the web API, each with its rewards and price.
//
// Not built yet; selectedIndex is the offer the purchase popup buys.
#pragma once

#include "engine/Node.h"

class ShopSpecialView : public engine::Node {
  public:
    static ShopSpecialView* createView();
    const char* getDescription() const override { return "ShopSpecialView"; }
    int selectedIndex = 0;
};
