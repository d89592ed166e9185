// DateCheckView: the screen is built by a later part of the game; this declares what the rest of
// the game already calls.
#pragma once

#include "engine/Node.h"

class DateCheckView : public engine::Node {
  public:
    // Closes the daily bonus through the scene's back key.
    void close();
};
