// The shop hub: the doors to the energy, coin, gem and knife pages, the wheel and the offers.
//
// Not built yet: the hub's buttons. What works is its place on the screen stack: the Shop tab
// records the hub through setShopViewState.
#pragma once

#include "engine/Node.h"

class ShopMainView : public engine::Node {
  public:
    static ShopMainView* createView();
    const char* getDescription() const override { return "ShopMainView"; }
    // Builds the hub's buttons (once, by the lobby).
    void setData();
    // Records the shop in the tab slot of the screen stack (above home, or above the channel
    // pages when they are open); state 2 (ScreenShop) also shows the hub.
    void setShopViewState(int state);
};
