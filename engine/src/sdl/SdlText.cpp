/*
 * Draws UTF-8 text through SDL_ttf and measures it for the engine's text measurer. open() checks
 * the font file, starts SDL_ttf and returns a renderer that opens the same file again for each
 * pixel size asked of it and keeps those fonts until it is destroyed. Both measure() and render()
 * go through layout() with the font at its unscaled size, so the line breaks that were measured
 * are also the ones drawn, whatever the scale.
 */
#include "engine/sdl/SdlText.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <sys/stat.h>

#include "engine/Utf8.h"

namespace engine::sdl {

namespace {

bool fileExists(const std::string& path) {
    struct stat st {};
    // Directories are rejected too, so a path that merely exists is not enough.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Offsets and lengths are in bytes of the source string, which lets layout() step by character yet
// cut with substr without splitting a UTF-8 sequence.
struct CodePoint {
    size_t at = 0, length = 1;
    uint32_t value = 0;
};

// The characters of a UTF-8 text (a bad byte counts as one on its own).
std::vector<CodePoint> codePoints(const std::string& s) {
    std::vector<CodePoint> out;
    utf8::forEach(s, [&out](uint32_t cp, size_t at, size_t length) { out.push_back({at, length, cp}); });
    return out;
}

bool isSpace(uint32_t cp) {
    // A no-break space (U+00A0) is not in the list, so a line does not break at it.
    return cp == ' ' || cp == '\t' || cp == 0x3000;
}
// Scripts written without spaces (CJK, kana, Hangul, fullwidth forms): a line may break on
// either side of such a character.
bool breaksFreely(uint32_t cp) {
    // A plain threshold, so characters far above those scripts pass as well, such as emoji at
    // U+1F600.
    return cp >= 0x2E80;
}

}  // namespace

std::string defaultFontPath() {
    // An empty variable counts as unset. A set one is returned unchecked and the candidates are
    // not tried, so a wrong path surfaces as an error from open().
    if (const char* chosen = std::getenv("QUILLET_FONT"); chosen && *chosen) return chosen;
    for (const char* candidate : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                  "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
                                  "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        if (fileExists(candidate)) return candidate;
    }
    return {};
}

TextRenderer::TextRenderer(std::string path) : _path(std::move(path)) {}

std::unique_ptr<TextRenderer> TextRenderer::open(const std::string& fontPath, std::string* error) {
    auto fail = [&](const std::string& line) -> std::unique_ptr<TextRenderer> {
        if (error) *error = line;
        return nullptr;
    };
    if (fontPath.empty()) return fail("no font found (install fonts-noto-cjk or set QUILLET_FONT)");
    if (!fileExists(fontPath)) return fail("font file not found: " + fontPath);
    if (TTF_Init() != 0) return fail(std::string("SDL_ttf: ") + TTF_GetError());
    // From here the object owns one TTF_Init, and its destructor makes the matching TTF_Quit even
    // when the probe below fails.
    std::unique_ptr<TextRenderer> text(new TextRenderer(fontPath));
    // Opening one size proves that SDL_ttf can read the file; the font stays in the cache.
    if (!text->font(20)) {
        std::string why = TTF_GetError();
        return fail("cannot open the font " + fontPath + ": " + why);
    }
    return text;
}

TextRenderer::~TextRenderer() {
    // The installed callback holds a raw this, so it has to be removed before the object goes
    // away.
    if (_measurer) setTextMeasurer({});
    // Fonts must be closed while SDL_ttf is still running, hence before TTF_Quit.
    for (auto& [size, f] : _fonts) TTF_CloseFont(f);
    TTF_Quit();
}

void TextRenderer::installAsMeasurer() {
    _measurer = true;
    setTextMeasurer([this](const TextStyle& style) { return measure(style); });
}

// Returns a cached font that the renderer owns, so callers must not close it. A failed open is not
// stored, and the next call for that size tries again.
TTF_Font* TextRenderer::font(int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 512);
    auto found = _fonts.find(pixelSize);
    if (found != _fonts.end()) return found->second;
    TTF_Font* f = TTF_OpenFont(_path.c_str(), pixelSize);
    if (f) _fonts[pixelSize] = f;
    return f;
}

int TextRenderer::pixelSize(float fontSize) const {
    return std::max(1, static_cast<int>(std::lround(fontSize)));
}

int TextRenderer::textWidth(TTF_Font* f, const std::string& text) {
    if (text.empty()) return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Splits at newlines, then wraps each paragraph if wrapWidth is positive. Empty paragraphs keep
// their line: "a\n" gives "a" and "", and an empty text gives one empty line.
std::vector<TextRenderer::Line> TextRenderer::layout(TTF_Font* f, const std::string& text, int wrapWidth) {
    std::vector<Line> lines;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string paragraph = text.substr(start, (end == std::string::npos ? text.size() : end) - start);
        if (wrapWidth <= 0) {
            lines.push_back({paragraph, textWidth(f, paragraph)});
        } else {
            // Greedy: each line takes as much as fits and ends at the last place a line may
            // break (a space, or beside a character of a script without spaces); a word wider
            // than the line is cut between characters.
            std::vector<CodePoint> cps = codePoints(paragraph);
            size_t n = cps.size(), first = 0;
            auto bytes = [&](size_t from, size_t to) {
                if (from >= to) return std::string();
                return paragraph.substr(cps[from].at, cps[to - 1].at + cps[to - 1].length - cps[from].at);
            };
            if (n == 0) lines.push_back({"", 0});
            while (first < n) {
                size_t fit = first, lastBreak = std::string::npos;
                // k is the exclusive end of the attempted line. The whole prefix is measured each
                // time because kerning makes the width differ from a sum of single characters.
                for (size_t k = first + 1; k <= n; ++k) {
                    if (textWidth(f, bytes(first, k)) > wrapWidth) break;
                    fit = k;
                    if (k < n && (isSpace(cps[k - 1].value) || isSpace(cps[k].value) ||
                                  breaksFreely(cps[k - 1].value) || breaksFreely(cps[k].value)))
                        lastBreak = k;
                }
                // With room for four characters, "ab cd" gets fit 4 and lastBreak 3, so the line
                // is "ab" once its space is trimmed and the next starts at "cd". If not even one
                // character fits, first + 1 still takes one, which keeps the loop advancing.
                size_t cut =
                    fit == n ? n : (lastBreak != std::string::npos ? lastBreak : std::max(fit, first + 1));
                size_t last = cut;
                while (last > first && isSpace(cps[last - 1].value)) --last;
                std::string line = bytes(first, last);
                lines.push_back({line, textWidth(f, line)});
                first = cut;
                while (first < n && isSpace(cps[first].value)) ++first;
            }
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// A dimension above zero is taken as fixed and returned as given; otherwise the width is that of
// the widest line and the height is the line count times the line skip. Without a font the style's
// own dimensions come back.
Size TextRenderer::measure(const TextStyle& style) {
    TTF_Font* f = font(pixelSize(style.fontSize));
    if (!f) return Size(style.dimensions.width, style.dimensions.height);
    int wrap = style.dimensions.width > 0 ? static_cast<int>(std::floor(style.dimensions.width)) : 0;
    std::vector<Line> lines = layout(f, style.text, wrap);
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    Size s(wrap > 0 ? style.dimensions.width : static_cast<float>(widest),
           static_cast<float>(lines.size()) * static_cast<float>(TTF_FontLineSkip(f)));
    if (style.dimensions.height > 0) s.height = style.dimensions.height;
    return s;
}

// Returns a new surface that the caller must free, or null when there is nothing to draw or a font
// or surface cannot be had. The glyphs are white, with their shape in the alpha channel.
SDL_Surface* TextRenderer::render(const TextStyle& style, const Size& box, float scale) {
    if (style.text.empty() || box.width <= 0 || box.height <= 0) return nullptr;
    scale = std::clamp(scale, 0.1f, 8.0f);
    TTF_Font* base = font(pixelSize(style.fontSize));
    // Glyphs are rasterised at the scaled size instead of being stretched: size 20 at scale 1.5
    // opens the font at 30.
    TTF_Font* drawn =
        font(static_cast<int>(std::lround(static_cast<float>(pixelSize(style.fontSize)) * scale)));
    if (!base || !drawn) return nullptr;
    int wrap = style.dimensions.width > 0 ? static_cast<int>(std::floor(style.dimensions.width)) : 0;
    std::vector<Line> lines = layout(base, style.text, wrap);

    int width = static_cast<int>(std::ceil(box.width * scale)),
        height = static_cast<int>(std::ceil(box.height * scale));
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    // Transparent white rather than transparent black, so empty pixels differ from the glyphs only
    // in alpha.
    SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));

    // Taken from the base font and scaled, so line spacing stays in proportion to what measure()
    // reported.
    float skip = static_cast<float>(TTF_FontLineSkip(base)) * scale;
    float total = skip * static_cast<float>(lines.size());
    float y = 0;
    // With a height of 100 and three lines of 20, Center starts at 20 and Bottom at 40. Text
    // taller than the box gives a negative y, and the blit clips what falls outside.
    if (style.vAlign == TextVAlignment::Center) y = (static_cast<float>(height) - total) / 2;
    if (style.vAlign == TextVAlignment::Bottom) y = static_cast<float>(height) - total;
    for (const Line& line : lines) {
        if (!line.text.empty()) {
            SDL_Surface* glyphs =
                TTF_RenderUTF8_Blended(drawn, line.text.c_str(), SDL_Color{255, 255, 255, 255});
            if (glyphs) {
                float x = 0;
                if (style.hAlign == TextHAlignment::Center) x = (static_cast<float>(width - glyphs->w)) / 2;
                if (style.hAlign == TextHAlignment::Right) x = static_cast<float>(width - glyphs->w);
                // Copied, not blended: the lines do not overlap, and the glyphs keep their own
                // coverage as alpha.
                SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_NONE);
                SDL_Rect at{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), glyphs->w,
                            glyphs->h};
                SDL_BlitSurface(glyphs, nullptr, out, &at);
                SDL_FreeSurface(glyphs);
            }
        }
        // Advances for empty lines too, so blank paragraphs keep their space.
        y += skip;
    }
    return out;
}

}  // namespace engine::sdl
