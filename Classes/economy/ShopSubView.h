// The shop pages: energy, coin and gem packs, and the knife list with its locks and uses.
//
// Not built yet: the pages' goods; selectedIndex is the pack or knife the purchase popups buy.
// What works is the page's place on the screen stack (setData records it).
#pragma once

#include "engine/Node.h"

class ShopSubView : public engine::Node {
  public:
    static ShopSubView* createView();
    const char* getDescription() const override { return "ShopSubView"; }
    // Shows page 21 (energy), 22 (coins), 23 (gems) or 24 (knives) and records it on the
    // screen stack: it replaces a shop page on top, and is pushed over anything else.
    void setData(int page);
    int selectedIndex = 0;
};
