// Places the frames of one sprite sheet on its texture: unrotated, with a transparent gap
// between neighbours, on shelves filled tallest first.
#pragma once

#include <vector>

namespace assetgen {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;  // texture pixels, origin top left, y down
};

struct Packing {
    int width = 0;  // texture size actually used
    int height = 0;
    std::vector<Rect> rects;  // one per input size, in input order
};

constexpr int kFrameGap = 2;

// Packs sizes (w, h pairs in `rects`) into a texture no larger than maxWidth x maxHeight.
// Tries a few texture widths and keeps the smallest area. False when they do not fit.
bool pack(const std::vector<Rect>& sizes, int maxWidth, int maxHeight, Packing& out);

}  // namespace assetgen
