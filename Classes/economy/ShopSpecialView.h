// The special offers: one tile per offer of the web API, each with its rewards and price.
//
// Not built yet; selectedIndex is the offer the purchase popup buys.
#pragma once

#include "engine/Node.h"

class ShopSpecialView : public engine::Node {
  public:
    static ShopSpecialView* createView();
    const char* getDescription() const override { return "ShopSpecialView"; }
    // Builds the tiles from the offers the web API sent last (again at every opening).
    void setData();
    int selectedIndex = 0;
};
