/*
 * Paints shapes and text into premultiplied float pixels and converts them to 8-bit straight alpha
 * at the end. The sd functions measure how far a point lies from an outline, Canvas::fill turns
 * that distance into coverage, and blend composites the paint. Text takes the same way through
 * drawAlphaSurface, while drawCanvas adds pixels that are premultiplied already. Fonts owns the
 * fonts it hands out and closes them in its destructor, so it must be destroyed before SDL_ttf is
 * shut down.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

float length(Vec v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Calls visit(x, y, alpha 0..255) for every pixel of a surface, read through an RGBA32 copy;
// false when the copy cannot be made.
template <class Visit>
bool forEachAlpha(SDL_Surface* s, Visit visit) {
    // RGBA32 puts the bytes in memory as r, g, b, a on either byte order, so alpha is byte 3 of a
    // pixel. Rows are stepped by pitch because it can be larger than w * 4.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    if (!conv) return false;
    SDL_LockSurface(conv);
    for (int y = 0; y < conv->h; ++y) {
        const Uint8* row = static_cast<const Uint8*>(conv->pixels) + y * conv->pitch;
        for (int x = 0; x < conv->w; ++x) visit(x, y, row[x * 4 + 3]);
    }
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return true;
}

}  // namespace

bool parseColour(const std::string& text, Rgba& out) {
    if (text.size() != 6 && text.size() != 8) return false;
    // The last entry stays 255 for six digits, which makes the colour opaque: "FF8000" gives 1,
    // 0.502, 0, 1. `out` is set after the loop, so a bad digit leaves it unchanged.
    int v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < text.size() / 2; ++i) {
        int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        v[i] = hi * 16 + lo;
    }
    out = {v[0] / 255.f, v[1] / 255.f, v[2] / 255.f, v[3] / 255.f};
    return true;
}

Rgba mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba shade(Rgba c, float factor) {
    // Up to 1 the channels are scaled: 0.4 at factor 0.5 becomes 0.2. Above 1 they move towards
    // white by the excess: 0.4 at 1.25 becomes 0.55, and from 2 on the result is plain white.
    // Alpha is kept.
    if (factor <= 1) return {c.r * factor, c.g * factor, c.b * factor, c.a};
    float t = clamp01(factor - 1);
    return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}

Rgba withAlpha(Rgba c, float a) {
    return {c.r, c.g, c.b, a};
}

float sdCircle(Vec p, Vec c, float r) {
    return length({p.x - c.x, p.y - c.y}) - r;
}

float sdRoundRect(Vec p, float x0, float y0, float x1, float y1, float radius) {
    float hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    // A radius beyond half the shorter side is cut down: a 20 x 10 box asked for radius 12 gets 5,
    // so its short ends become half circles.
    radius = std::min({radius, hx, hy});
    float qx = std::fabs(p.x - (x0 + hx)) - hx + radius;
    float qy = std::fabs(p.y - (y0 + hy)) - hy + radius;
    // This term is the distance from outside; the min() term below covers the inside. At the
    // centre of a 20 x 10 box with radius 0, qx is -10 and qy is -5, so the result is -5.
    float outside = length({std::max(qx, 0.f), std::max(qy, 0.f)});
    return outside + std::min(std::max(qx, qy), 0.f) - radius;
}

float sdEllipse(Vec p, Vec c, float rx, float ry) {
    // Not exact, but close enough near the edge for anti-aliasing.
    float nx = (p.x - c.x) / rx, ny = (p.y - c.y) / ry;
    // k is 1 on the outline. With radii 20 and 10, a point 22 to the right of the centre has k =
    // 1.1 and gives 1, though it is 2 away. Both radii must be above zero.
    float k = std::sqrt(nx * nx + ny * ny);
    return (k - 1) * std::min(rx, ry);
}

float sdSegment(Vec p, Vec a, Vec b, float halfWidth) {
    Vec pa{p.x - a.x, p.y - a.y}, ba{b.x - a.x, b.y - a.y};
    float len2 = ba.x * ba.x + ba.y * ba.y;
    // h is the nearest point's place along the segment, held to 0..1, which gives the line round
    // ends. When a equals b it is 0 and the shape is a circle.
    float h = len2 > 0 ? clamp01((pa.x * ba.x + pa.y * ba.y) / len2) : 0;
    return length({pa.x - ba.x * h, pa.y - ba.y * h}) - halfWidth;
}

float sdPolygon(Vec p, const std::vector<Vec>& v) {
    // Too few points for an area: the huge distance gives no coverage, so fill draws nothing.
    if (v.size() < 3) return 1e9f;
    float best = 1e18f;
    bool inside = false;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        Vec e{v[j].x - v[i].x, v[j].y - v[i].y};
        Vec w{p.x - v[i].x, p.y - v[i].y};
        float len2 = e.x * e.x + e.y * e.y;
        float h = len2 > 0 ? clamp01((w.x * e.x + w.y * e.y) / len2) : 0;
        Vec d{w.x - e.x * h, w.y - e.y * h};
        best = std::min(best, d.x * d.x + d.y * d.y);
        // Each edge crossed to the right of p flips `inside`. The strict test on both ends counts
        // a corner level with p consistently and skips level edges, so the division below never
        // has a zero divisor.
        bool a = v[i].y > p.y, b = v[j].y > p.y;
        if (a != b && p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x) inside = !inside;
    }
    float dist = std::sqrt(best);
    return inside ? -dist : dist;
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), px_(static_cast<size_t>(width) * height * 4, 0.f) {}

void Canvas::blend(int x, int y, Rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // The colour comes in straight and is multiplied by its alpha here. White at coverage 0.5 over
    // opaque black gives 0.5 in each colour channel and alpha 0.5 + 0.5 = 1.
    float a = clamp01(c.a * coverage);
    if (a <= 0) return;
    float* p = &px_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

void Canvas::fillAll(Rgba c) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) blend(x, y, c, 1);
}

void Canvas::drawAlphaSurface(SDL_Surface* s, int x, int y, Rgba tint) {
    // The surface's own colours are ignored, so text may be rendered in any colour and still comes
    // out in `tint`.
    forEachAlpha(s, [&](int sx, int sy, Uint8 alpha) {
        float a = alpha / 255.f;
        if (a > 0) blend(x + sx, y + sy, tint, a);
    });
}

void Canvas::drawCanvas(const Canvas& c, int x, int y) {
    for (int sy = 0; sy < c.height_; ++sy) {
        for (int sx = 0; sx < c.width_; ++sx) {
            const float* s = c.pixel(sx, sy);
            if (s[3] <= 0) continue;
            int dx = x + sx, dy = y + sy;
            if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_) continue;
            float* p = &px_[(static_cast<size_t>(dy) * width_ + dx) * 4];
            // The source is premultiplied, so it is added as it stands; going through blend would
            // multiply it by its alpha again and darken soft edges.
            for (int k = 0; k < 4; ++k) p[k] = s[k] + p[k] * (1 - s[3]);
        }
    }
}

SDL_Surface* Canvas::toSurface() const {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    SDL_LockSurface(s);
    for (int y = 0; y < height_; ++y) {
        Uint8* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < width_; ++x) {
            const float* p = pixel(x, y);
            float a = clamp01(p[3]);
            Uint8 out[4] = {0, 0, 0, 0};
            // Dividing by alpha undoes the premultiplication: 0.25 at alpha 0.5 becomes 0.5,
            // stored as 128. Empty pixels stay all zero, which avoids dividing by zero.
            if (a > 0) {
                for (int k = 0; k < 3; ++k) out[k] = static_cast<Uint8>(std::lround(clamp01(p[k] / a) * 255));
                out[3] = static_cast<Uint8>(std::lround(a * 255));
            }
            std::copy(out, out + 4, row + x * 4);
        }
    }
    SDL_UnlockSurface(s);
    return s;
}

Fonts::~Fonts() {
    for (auto& [key, font] : open_) TTF_CloseFont(font);
}

TTF_Font* Fonts::get(int size, int outline) {
    // The outline is part of the key because it is a setting of the font object: sharing one font
    // would change the outline for its other users. A failed open is not stored, so the next call
    // tries again.
    auto key = std::make_pair(size, outline);
    if (auto it = open_.find(key); it != open_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(path_.c_str(), size);
    if (!font) {
        error_ = TTF_GetError();
        return nullptr;
    }
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    if (outline > 0) TTF_SetFontOutline(font, outline);
    open_[key] = font;
    return font;
}

Ink inkOf(SDL_Surface* s) {
    // The box starts inside out, left and top at the far edges and right and bottom at 0, so a
    // surface without ink ends up empty().
    Ink ink{s->w, s->h, 0, 0};
    bool read = forEachAlpha(s, [&](int x, int y, Uint8 alpha) {
        // Very faint pixels, alpha 24 or less, are left out so that a soft fringe does not widen
        // the box.
        if (alpha <= 24) return;
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x + 1);
        ink.bottom = std::max(ink.bottom, y + 1);
    });
    return read ? ink : Ink{};
}

}  // namespace assetgen
