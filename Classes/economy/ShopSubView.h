// The shop pages: energy, coin and gem packs, and the knife list with its locks and uses.
//
// Not built yet; selectedIndex is the pack or knife the purchase popups buy.
#pragma once

#include "engine/Node.h"

class ShopSubView : public engine::Node {
  public:
    static ShopSubView* createView();
    const char* getDescription() const override { return "ShopSubView"; }
    int selectedIndex = 0;
};
