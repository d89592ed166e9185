// ShopSubView: the screen is built by a later part of the game; this declares what the rest of
// the game already calls.
#pragma once

#include "engine/Node.h"

class ShopSubView : public engine::Node {
  public:
    int selectedIndex = 0;
};
