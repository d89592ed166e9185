/*
 * Sorts the frames tallest first, lays them out on shelves at several trial widths and keeps the
 * layout whose used rectangle has the smallest area. The sort orders indices rather than the sizes
 * themselves, so the rectangles come back in input order. Each trial starts with no shelves, so
 * one that fails leaves nothing behind for the next.
 */
#include "Packer.h"

#include <algorithm>
#include <numeric>

namespace assetgen {

namespace {

struct Shelf {
    int y = 0;
    int height = 0;
    int used = 0;  // width taken so far, gaps included
};

// First-fit decreasing height on shelves of a fixed width; returns the height used, or -1.
int shelfPack(const std::vector<Rect>& sizes, const std::vector<size_t>& order, int width, int maxHeight,
              std::vector<Rect>& rects) {
    std::vector<Shelf> shelves;
    int bottom = 0;
    rects.assign(sizes.size(), {});
    for (size_t i : order) {
        const Rect& s = sizes[i];
        if (s.w > width) return -1;
        Shelf* home = nullptr;
        for (Shelf& shelf : shelves) {
            int x = shelf.used == 0 ? 0 : shelf.used + kFrameGap;
            // The first frame fixes a shelf's height; later ones fit under it because the order
            // runs tallest first.
            if (s.h <= shelf.height && x + s.w <= width) {
                home = &shelf;
                break;
            }
        }
        if (!home) {
            int y = shelves.empty() ? 0 : bottom + kFrameGap;
            if (y + s.h > maxHeight) return -1;
            shelves.push_back({y, s.h, 0});
            bottom = y + s.h;
            // Taken after push_back, which may move the shelves in memory.
            home = &shelves.back();
        }
        // The gap goes only between neighbours: widths 100 and 50 land at x = 0 and 102, leaving
        // used = 152.
        int x = home->used == 0 ? 0 : home->used + kFrameGap;
        rects[i] = {x, home->y, s.w, s.h};
        home->used = x + s.w;
    }
    return bottom;
}

}  // namespace

bool pack(const std::vector<Rect>& sizes, int maxWidth, int maxHeight, Packing& out) {
    if (sizes.empty()) {
        out = {1, 1, {}};
        return true;
    }
    std::vector<size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    // Being stable, the sort keeps frames of equal size in input order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (sizes[a].h != sizes[b].h) return sizes[a].h > sizes[b].h;
        return sizes[a].w > sizes[b].w;
    });

    bool found = false;
    long long bestArea = 0;
    // Widths 256, 512, ... up to the sheet's own; a sheet narrower than 256 tries its own alone.
    for (int width = 256;; width *= 2) {
        // With maxWidth 600 the trials are 256, 512 and 600.
        int w = std::min(width, maxWidth);
        std::vector<Rect> rects;
        int h = shelfPack(sizes, order, w, maxHeight, rects);
        if (h > 0) {
            int usedW = 0;
            for (const Rect& r : rects) usedW = std::max(usedW, r.x + r.w);
            long long area = static_cast<long long>(usedW) * h;
            // On equal areas the earlier, narrower trial stays.
            if (!found || area < bestArea) {
                found = true;
                bestArea = area;
                out = {usedW, h, rects};
            }
        }
        if (w == maxWidth) break;
    }
    return found;
}

}  // namespace assetgen
