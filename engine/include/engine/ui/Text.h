// A text as a widget. Same state as Label; the text area (setTextAreaSize) fixes the width
// (lines wrap) and, when its height is not 0, the height.
#pragma once

#include "engine/Label.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

class Text : public Widget {
  public:
    static Text* create();
    static Text* create(const std::string& text, const std::string& font, float size);
    const char* getDescription() const override { return "Text"; }

    void setString(const std::string& text);
    const std::string& getString() const { return _style.text; }
    void setFontSize(float size);
    float getFontSize() const { return _style.fontSize; }
    void setFontName(const std::string& name) { _style.fontName = name; }
    const std::string& getFontName() const { return _style.fontName; }
    void setTextColor(const Color4B& color) { _style.color = color; }
    const Color4B& getTextColor() const { return _style.color; }
    void setTextHorizontalAlignment(TextHAlignment a) { _style.hAlign = a; }
    TextHAlignment getTextHorizontalAlignment() const { return _style.hAlign; }
    void setTextVerticalAlignment(TextVAlignment a) { _style.vAlign = a; }
    TextVAlignment getTextVerticalAlignment() const { return _style.vAlign; }
    void setTextAreaSize(const Size& size);
    const Size& getTextAreaSize() const { return _style.dimensions; }
    const TextStyle& getStyle() const { return _style; }

  protected:
    Text();

  private:
    void relayout();
    TextStyle _style;
};

}  // namespace engine::ui
