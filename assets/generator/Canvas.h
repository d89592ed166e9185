// A small software canvas for drawing placeholder art: anti-aliased shapes given by signed
// distance functions, gradients, and text through SDL_ttf. Pixels are premultiplied floats;
// coordinates are pixels from the top-left corner, y down, pixel centres at +0.5.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace assetgen {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied), 0..1
};

// "RRGGBB" or "RRGGBBAA"; returns false on anything else.
bool parseColour(const std::string& text, Rgba& out);
Rgba mix(Rgba a, Rgba b, float t);
Rgba shade(Rgba c, float factor);  // factor < 1 darkens, > 1 lightens towards white
Rgba withAlpha(Rgba c, float a);

struct Vec {
    float x = 0, y = 0;
};

// Signed distances: negative inside, in pixels.
float sdCircle(Vec p, Vec c, float r);
float sdRoundRect(Vec p, float x0, float y0, float x1, float y1, float radius);
float sdEllipse(Vec p, Vec c, float rx, float ry);
float sdSegment(Vec p, Vec a, Vec b, float halfWidth);
float sdPolygon(Vec p, const std::vector<Vec>& pts);

class Canvas {
  public:
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // Composites a colour over pixel (x, y) with the given coverage.
    void blend(int x, int y, Rgba c, float coverage);

    // Fills the shape `sdf(Vec) -> float` inside the box [x0,x1) x [y0,y1) with `paint(Vec) -> Rgba`.
    template <class Sdf, class Paint>
    void fill(float x0, float y0, float x1, float y1, Sdf sdf, Paint paint) {
        int ix0 = clampX(static_cast<int>(x0) - 1), iy0 = clampY(static_cast<int>(y0) - 1);
        int ix1 = clampX(static_cast<int>(x1) + 2), iy1 = clampY(static_cast<int>(y1) + 2);
        for (int y = iy0; y < iy1; ++y) {
            for (int x = ix0; x < ix1; ++x) {
                Vec p{x + 0.5f, y + 0.5f};
                float d = sdf(p);
                float cov = 0.5f - d;
                if (cov <= 0) continue;
                blend(x, y, paint(p), cov > 1 ? 1 : cov);
            }
        }
    }
    template <class Sdf>
    void fill(float x0, float y0, float x1, float y1, Sdf sdf, Rgba c) {
        fill(x0, y0, x1, y1, sdf, [c](Vec) { return c; });
    }
    void fillAll(Rgba c);

    // Alpha-composites an SDL surface (its alpha times `tint`) with its top-left corner at (x, y).
    void drawAlphaSurface(SDL_Surface* s, int x, int y, Rgba tint);
    // Copies another canvas over this one at (x, y).
    void drawCanvas(const Canvas& c, int x, int y);

    // A new RGBA32 surface holding the canvas (straight alpha); the caller frees it.
    SDL_Surface* toSurface() const;

    // The premultiplied r, g, b, a of a pixel.
    const float* pixel(int x, int y) const { return &px_[(static_cast<size_t>(y) * width_ + x) * 4]; }

  private:
    int clampX(int x) const { return x < 0 ? 0 : (x > width_ ? width_ : x); }
    int clampY(int y) const { return y < 0 ? 0 : (y > height_ ? height_ : y); }

    int width_;
    int height_;
    std::vector<float> px_;
};

// The label font, opened once per size and outline width.
class Fonts {
  public:
    explicit Fonts(std::string path) : path_(std::move(path)) {}
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Null (with the reason in `error()`) when the font file cannot be opened.
    TTF_Font* get(int size, int outline = 0);
    const std::string& error() const { return error_; }

  private:
    std::string path_;
    std::string error_;
    std::map<std::pair<int, int>, TTF_Font*> open_;
};

// The ink box of rendered text: the rows and columns with any alpha.
struct Ink {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
};
Ink inkOf(SDL_Surface* s);

}  // namespace assetgen
