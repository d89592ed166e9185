/*
 * Picks one of three images for a touchable widget from its enabled and highlighted state. The
 * normal image also gives the button its size, until someone sets a size explicitly.
 */
#include "engine/ui/Button.h"

namespace engine::ui {

Button::Button() {
    _anchorPoint = Vec2(0.5f, 0.5f);
}

Button* Button::create() {
    return create("", "", "", TextureResType::LOCAL);
}

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureResType type) {
    auto* b = new Button();
    return autoreleasedOrNull(b, b->init(normal, pressed, disabled, type));
}

bool Button::init(const std::string& normal, const std::string& pressed, const std::string& disabled,
                  TextureResType type) {
    if (!Widget::init()) return false;
    loadTextures(normal, pressed, disabled, type);
    setTouchEnabled(true);
    return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

void Button::loadTextureNormal(const std::string& name, TextureResType type) {
    _normal.load(name, type);
    // Only the normal image affects the size, so the button doesn't change size when pressed or
    // disabled.
    adaptSize();
}

void Button::loadTexturePressed(const std::string& name, TextureResType type) {
    _pressed.load(name, type);
}

void Button::loadTextureDisabled(const std::string& name, TextureResType type) {
    _disabled.load(name, type);
}

// Disabled comes before pressed, and a state without an image falls through. A disabled button
// with no disabled image shows the normal one, or the pressed one while highlighted.
const WidgetImage& Button::currentImage() const {
    if (!isEnabled() && !_disabled.empty()) return _disabled;
    if (isHighlighted() && !_pressed.empty()) return _pressed;
    return _normal;
}

void Button::setContentSize(const Size& size) {
    // From here on the size is fixed, and loading another normal image no longer changes it.
    _ignoreSize = false;
    Widget::setContentSize(size);
}

void Button::adaptSize() {
    // Calls the base version on purpose: the one in this class would clear _ignoreSize and end the
    // automatic sizing.
    if (_ignoreSize) Widget::setContentSize(_normal.size);
}

}  // namespace engine::ui
