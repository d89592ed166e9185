// Draws one manifest item (a frame, an image file or a flag) onto a canvas of its size.
#pragma once

#include <string>
#include <vector>

#include "Canvas.h"
#include "Manifest.h"

namespace assetgen {

class Painter {
  public:
    explicit Painter(Fonts& fonts) : fonts_(fonts) {}

    // The kinds paint() can draw, from the same table it draws by.
    static const std::vector<std::string>& kinds();
    // Every option key some kind reads.
    static const std::vector<std::string>& optionKeys();

    // False, with the reason, when a label cannot be drawn or an option is malformed.
    bool paint(const Item& item, Canvas& canvas, std::string& error);

  private:
    Fonts& fonts_;
};

}  // namespace assetgen
