/*
 * Edits a line of UTF-8 text inside a touchable widget, with at most one box active at a time. A
 * touch that ends inside opens the keyboard, after which insertText and deleteBackward change the
 * text and tell the delegate. Editing ends through finishEditing, whether by return, by another
 * box opening or by closeActiveKeyboard.
 */
#include "engine/ui/EditBox.h"

#include "engine/Utf8.h"

namespace engine::ui {

namespace {
// The box being edited, not owned. It is cleared when editing ends and when the box is destroyed,
// so it never dangles.
EditBox* g_active = nullptr;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name) {
    auto* s = new Scale9Sprite();
    s->_anchorPoint = Vec2(0.5f, 0.5f);
    s->_image.load(name, Widget::TextureResType::PLIST);
    s->setContentSize(s->_image.size);
    s->autorelease();
    return s;
}

// Reports the middle third in both directions: a 30 by 60 image gives origin (10, 20) and size 10
// by 20.
Rect Scale9Sprite::getCapInsets() const {
    Size s = _image.size;
    return Rect(s.width / 3, s.height / 3, s.width / 3, s.height / 3);
}

EditBoxDelegate::~EditBoxDelegate() = default;

EditBox* EditBox::create(const Size& size, Scale9Sprite* background) {
    auto* e = new EditBox();
    if (!e->init()) {
        delete e;
        return nullptr;
    }
    e->_anchorPoint = Vec2(0.5f, 0.5f);
    e->setContentSize(size);
    if (background) {
        e->_background = background;
        background->setContentSize(size);
        // With its anchor and position at the origin the background covers the box exactly, and z
        // order -1 puts it behind other content.
        background->setAnchorPoint(Vec2::ZERO);
        background->setPosition(0, 0);
        e->addChild(background, -1);
    }
    e->setTouchEnabled(true);
    e->autorelease();
    return e;
}

EditBox::~EditBox() {
    if (g_active == this) g_active = nullptr;
}

// Zero or less means no limit. The limit counts characters, not bytes, and cutting the existing
// text here doesn't notify the delegate.
void EditBox::setMaxLength(int characters) {
    _maxLength = characters;
    if (_maxLength > 0 && utf8::length(_text) > static_cast<size_t>(_maxLength))
        _text = std::string(utf8::prefix(_text, static_cast<size_t>(_maxLength)));
}

void EditBox::openKeyboard() {
    if (_editing) return;
    // The other box finishes first, so its delegate hears the end before this one hears the
    // beginning.
    if (g_active && g_active != this) g_active->finishEditing(false);
    g_active = this;
    _editing = true;
    if (_delegate) _delegate->editBoxEditingDidBegin(this);
}

void EditBox::insertText(const std::string& utf8) {
    if (!_editing) return;
    std::string next = _text + utf8;
    // Overlong input is cut, not refused: limit 5 with "abc" plus "defg" gives "abcde". When the
    // box is already full nothing changes and the delegate isn't called.
    if (_maxLength > 0 && utf8::length(next) > static_cast<size_t>(_maxLength))
        next = std::string(utf8::prefix(next, static_cast<size_t>(_maxLength)));
    if (next == _text) return;
    _text = next;
    if (_delegate) _delegate->editBoxTextChanged(this, _text);
}

void EditBox::deleteBackward() {
    if (!_editing || _text.empty()) return;
    // Steps back over UTF-8 continuation bytes to remove a whole character. For "aé" (61 C3 A9)
    // the index goes from 2 to 1, leaving "a".
    size_t i = _text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(_text[i]) & 0xC0) == 0x80) --i;
    _text.erase(i);
    if (_delegate) _delegate->editBoxTextChanged(this, _text);
}

void EditBox::finishEditing(bool withReturn) {
    if (!_editing) return;
    // State is cleared before the delegate is called, so a nested finishEditing does nothing and
    // the delegate may open a box again.
    _editing = false;
    if (g_active == this) g_active = nullptr;
    // The delegate may drop the last other reference to this box, and it is still used between the
    // two calls.
    RefPtr<EditBox> keep(this);
    if (_delegate) {
        if (withReturn) _delegate->editBoxReturn(this);
        _delegate->editBoxEditingDidEndWithAction(
            this, withReturn ? EditBoxEndAction::RETURN : EditBoxEndAction::UNKNOWN);
    }
}

EditBox* EditBox::getActive() {
    return g_active;
}

void EditBox::closeActiveKeyboard() {
    if (g_active) g_active->finishEditing(false);
}

void EditBox::onTouchEnded(Touch* touch, Event* event) {
    // Tested before the base handler, whose callback may move or resize the box.
    bool inside = hitTest(touch->getLocation());
    Widget::onTouchEnded(touch, event);
    if (inside) openKeyboard();
}

}  // namespace engine::ui
