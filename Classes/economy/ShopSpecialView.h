// ShopSpecialView: the screen is built by a later part of the game; this declares what the rest of
// the game already calls.
#pragma once

#include "engine/Node.h"

class ShopSpecialView : public engine::Node {
  public:
    int selectedIndex = 0;
};
