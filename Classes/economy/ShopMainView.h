// ShopMainView: the screen is built by a later part of the game; this declares what the rest of
// the game already calls.
#pragma once

#include "engine/Node.h"

class ShopMainView : public engine::Node {
  public:
};
