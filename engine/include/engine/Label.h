// Text. The string, font, size, colour, alignment and text area are state that the renderer
// draws and tests read. Strings are UTF-8; '\n' breaks a line.
#pragma once

#include <functional>
#include <string>

#include "engine/Node.h"

namespace engine {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

struct TextStyle {
    std::string text;
    std::string fontName;  // "" or a system font name: the default font
    float fontSize = 12;
    Color4B color = Color4B::WHITE;
    TextHAlignment hAlign = TextHAlignment::Left;
    TextVAlignment vAlign = TextVAlignment::Top;
    // Text area: width 0 means one line per '\n' at its natural width; height 0 means as tall
    // as the wrapped text.
    Size dimensions;
};

// Measures a text's size; the drawing backend installs one that knows the font. The default
// estimates from the character count, which is enough for layout without a font.
using TextMeasurer = std::function<Size(const TextStyle&)>;
void setTextMeasurer(TextMeasurer measurer);
Size measureText(const TextStyle& style);

class Label : public Node {
  public:
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float size,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlign = TextHAlignment::Left,
                                       TextVAlignment vAlign = TextVAlignment::Top);
    const char* getDescription() const override { return "Label"; }

    void setString(const std::string& text);
    const std::string& getString() const { return _style.text; }
    void setTextColor(const Color4B& color) { _style.color = color; }
    const Color4B& getTextColor() const { return _style.color; }
    void setSystemFontSize(float size);
    float getSystemFontSize() const { return _style.fontSize; }
    void setSystemFontName(const std::string& font) { _style.fontName = font; }
    const std::string& getSystemFontName() const { return _style.fontName; }
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _style.dimensions; }
    void setWidth(float width) { setDimensions(width, _style.dimensions.height); }
    void setAlignment(TextHAlignment h) { _style.hAlign = h; }
    void setAlignment(TextHAlignment h, TextVAlignment v) {
        _style.hAlign = h;
        _style.vAlign = v;
    }
    void setHorizontalAlignment(TextHAlignment h) { _style.hAlign = h; }
    void setVerticalAlignment(TextVAlignment v) { _style.vAlign = v; }
    TextHAlignment getHorizontalAlignment() const { return _style.hAlign; }
    TextVAlignment getVerticalAlignment() const { return _style.vAlign; }
    const TextStyle& getStyle() const { return _style; }

  protected:
    Label();

  private:
    void relayout();
    TextStyle _style;
};

}  // namespace engine
