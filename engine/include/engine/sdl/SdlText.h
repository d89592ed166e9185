// Text through SDL_ttf. One font file draws every text of the game (Noto Sans CJK by default, so
// Korean, Japanese, Chinese and Cyrillic show); the font's sizes are opened as they are needed.
// The same layout serves measuring (the engine's text measurer, which gives labels their size)
// and drawing, so a label's box always fits what is drawn in it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Label.h"

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace engine::sdl {

// The font file to use: the QUILLET_FONT environment variable when set, else the first of the
// usual places that exists (Noto Sans CJK first), else "".
std::string defaultFontPath();

class TextRenderer {
  public:
    // Null (and a line in error) when the font cannot be opened.
    static std::unique_ptr<TextRenderer> open(const std::string& fontPath, std::string* error);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    const std::string& fontPath() const { return _path; }

    // The size of the text's box, as Label and ui::Text take it: width 0 in the style's
    // dimensions means one line per '\n' at its natural width; otherwise lines wrap at that width.
    // A height of 0 means as tall as the lines.
    Size measure(const TextStyle& style);

    // The text drawn white on transparent in a box of the given size (design points, one pixel
    // each), aligned as the style says. scale draws it that many times larger (a sharper picture
    // for a bigger window); the layout is the same. Null when there is nothing to draw. The caller
    // frees the surface.
    SDL_Surface* render(const TextStyle& style, const Size& box, float scale = 1.0f);

    // Makes measure() the engine's text measurer (until the renderer is destroyed).
    void installAsMeasurer();

  private:
    struct Line {
        std::string text;
        int width = 0;
    };
    explicit TextRenderer(std::string path);
    TTF_Font* font(int pixelSize);
    int pixelSize(float fontSize) const;
    std::vector<Line> layout(TTF_Font* font, const std::string& text, int wrapWidth);
    int textWidth(TTF_Font* font, const std::string& text);

    std::string _path;
    std::map<int, TTF_Font*> _fonts;
    bool _measurer = false;
};

}  // namespace engine::sdl
