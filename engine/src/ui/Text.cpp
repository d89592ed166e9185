/*
 * Keeps a text style and sizes the widget to fit it. Setters change the style and then call
 * relayout, so the content size follows the measured text.
 */
#include "engine/ui/Text.h"

namespace engine::ui {

Text::Text() {
    _anchorPoint = Vec2(0.5f, 0.5f);
}

Text* Text::create() {
    return create("", "", 10);
}

Text* Text::create(const std::string& text, const std::string& font, float size) {
    auto* t = new Text();
    if (!t->init()) {
        delete t;
        return nullptr;
    }
    t->_style.text = text;
    t->_style.fontName = font;
    t->_style.fontSize = size;
    // The style is filled in directly above, so a new text is measured once and not for each
    // property.
    t->relayout();
    t->autorelease();
    return t;
}

void Text::setString(const std::string& text) {
    // Setting the same string again costs no new measurement.
    if (text == _style.text) return;
    _style.text = text;
    relayout();
}

void Text::setFontSize(float size) {
    _style.fontSize = size;
    relayout();
}

void Text::setTextAreaSize(const Size& size) {
    _style.dimensions = size;
    relayout();
}

// Any change to _style must end here, or the size used for layout and hit tests goes stale.
void Text::relayout() {
    Widget::setContentSize(measureText(_style));
}

}  // namespace engine::ui
