/*
 * Keeps a label's content size in step with its text style. Creation and the setters change _style
 * and then call relayout, which measures the text with the installed measurer or, without one,
 * with a rough estimate from the font size.
 */
#include "engine/Label.h"

#include <algorithm>
#include <string_view>

#include "engine/Utf8.h"

namespace engine {

namespace {
// Labels measured earlier keep their size when this changes, until their next relayout.
TextMeasurer g_measurer;

// Characters of s[from, to).
size_t codePoints(const std::string& s, size_t from, size_t to) {
    return utf8::length(std::string_view(s).substr(from, to - from));
}

// At font size 20 a character counts as 12 wide and a line as 25 high. Ten characters in a width
// of 100 need 120, so they take two lines: 100 by 50. Empty text is still one line high, and a
// newline at the end adds a line.
Size estimate(const TextStyle& style) {
    float charWidth = style.fontSize * 0.6f, lineHeight = style.fontSize * 1.25f;
    float widest = 0;
    size_t lines = 0;
    size_t start = 0;
    while (true) {
        size_t end = style.text.find('\n', start);
        size_t stop = end == std::string::npos ? style.text.size() : end;
        float w = static_cast<float>(codePoints(style.text, start, stop)) * charWidth;
        if (style.dimensions.width > 0 && w > style.dimensions.width) {
            lines += static_cast<size_t>(w / style.dimensions.width) + 1;
            w = style.dimensions.width;
        } else {
            ++lines;
        }
        widest = std::max(widest, w);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    Size s(style.dimensions.width > 0 ? style.dimensions.width : widest,
           static_cast<float>(lines) * lineHeight);
    // A fixed height replaces the estimate, however many lines there are.
    if (style.dimensions.height > 0) s.height = style.dimensions.height;
    return s;
}
}  // namespace

void setTextMeasurer(TextMeasurer measurer) {
    g_measurer = std::move(measurer);
}

Size measureText(const TextStyle& style) {
    return g_measurer ? g_measurer(style) : estimate(style);
}

Label::Label() {
    _anchorPoint = Vec2(0.5f, 0.5f);
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float size,
                                   const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    auto* l = new Label();
    l->_style.text = text;
    l->_style.fontName = font;
    l->_style.fontSize = size;
    l->_style.dimensions = dimensions;
    l->_style.hAlign = hAlign;
    l->_style.vAlign = vAlign;
    l->relayout();
    l->autorelease();
    return l;
}

void Label::setString(const std::string& text) {
    // Spares a measurement when callers set the same text again and again.
    if (text == _style.text) return;
    _style.text = text;
    relayout();
}

void Label::setSystemFontSize(float size) {
    _style.fontSize = size;
    relayout();
}

void Label::setDimensions(float width, float height) {
    _style.dimensions = Size(width, height);
    relayout();
}

void Label::relayout() {
    setContentSize(measureText(_style));
}

}  // namespace engine
