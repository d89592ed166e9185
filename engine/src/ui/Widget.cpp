/*
 * Gives nodes touch handling: a listener from the dispatcher feeds the four touch handlers, which
 * update the highlight and call the user's callback. Each handler also offers the touch to the
 * nearest scroll view above, which may take it over and cancel it here. WidgetImage holds the
 * image of a widget, loaded from a sprite frame or a texture file, and owns a reference to what it
 * loaded.
 */
#include "engine/ui/Widget.h"

#include "engine/Director.h"
#include "engine/Platform.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/ui/ScrollView.h"

namespace engine::ui {

Widget::Widget() = default;

Widget* Widget::create() {
    auto* w = new Widget();
    return autoreleasedOrNull(w, w->init());
}

Widget::~Widget() {
    if (_touchListener) {
        // The widget may outlive the Director, so this only peeks. The reference to the listener
        // is released either way.
        if (Director* d = Director::peekInstance())
            d->getEventDispatcher()->removeEventListener(_touchListener);
        _touchListener->release();
    }
}

void Widget::setTouchEnabled(bool enabled) {
    // Keeps the listener in step with the flag: there is one exactly while touch is enabled, so
    // enabling twice can't add a second and disabling twice can't release null.
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!enabled) {
        dispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
        return;
    }
    _touchListener = EventListenerTouchOneByOne::create();
    _touchListener->retain();
    // The setting may have been made while there was no listener, so it is applied to each new
    // one.
    _touchListener->setSwallowTouches(_swallow);
    // The handlers capture a bare this, which is why the destructor must remove the listener from
    // the dispatcher.
    _touchListener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    _touchListener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    _touchListener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    _touchListener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    dispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

void Widget::setSwallowTouches(bool swallow) {
    _swallow = swallow;
    if (_touchListener) _touchListener->setSwallowTouches(swallow);
}

bool Widget::hitTest(const Vec2& world) const {
    // In the widget's own space the test is a plain rectangle from the origin to the content size.
    Vec2 local = convertToNodeSpace(world);
    return Rect(Vec2::ZERO, getContentSize()).containsPoint(local);
}

void Widget::setHighlighted(bool highlighted) {
    if (highlighted == _highlighted) return;
    _highlighted = highlighted;
    onPressStateChanged();
}

void Widget::sendTouchEvent(TouchEventType type) {
    if (!_callback) return;
    // The handler may remove this widget: keep it alive until the end of the frame.
    retain();
    autorelease();
    // A copy is called because the handler may replace _callback while it runs.
    TouchCallback callback = _callback;
    callback(this, type);
}

bool Widget::onTouchBegan(Touch* touch, Event*) {
    if (!_enabled || !_touchEnabled || !isVisibleInTree()) return false;
    Vec2 p = touch->getLocation();
    if (!hitTest(p) || !isPointInsideClippingAncestors(this, p)) return false;
    _touchId = touch->getId();
    setHighlighted(true);
    // The scroll view notes the starting point here, so the later Moved offers can be measured
    // against it.
    offerTouchToScrollParent(this, _touchListener, TouchPhase::Began, touch);
    sendTouchEvent(TouchEventType::BEGAN);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
    setHighlighted(hitTest(touch->getLocation()));
    // The offer may cancel this widget and run its callback, which may drop it, yet _touchId is
    // read afterwards.
    RefPtr<Widget> keep(this);
    offerTouchToScrollParent(this, _touchListener, TouchPhase::Moved, touch);
    if (_touchId != touch->getId()) return;  // a scrolling parent took the touch
    sendTouchEvent(TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch, Event*) {
    // Taken before the callback, which may move the widget. Lifting the finger outside is reported
    // as CANCELED, not ENDED.
    bool inside = hitTest(touch->getLocation());
    _touchId = -1;
    setHighlighted(false);
    offerTouchToScrollParent(this, _touchListener, TouchPhase::Ended, touch);
    sendTouchEvent(inside ? TouchEventType::ENDED : TouchEventType::CANCELED);
}

void Widget::onTouchCancelled(Touch* touch, Event*) {
    _touchId = -1;
    setHighlighted(false);
    offerTouchToScrollParent(this, _touchListener, TouchPhase::Cancelled, touch);
    sendTouchEvent(TouchEventType::CANCELED);
}

void Widget::handOverTouch(EventListenerTouchOneByOne* to) {
    // Copied first, because handing over cancels the touch here and sets _touchId to -1. A
    // negative id means no touch is held.
    int id = _touchId;
    if (id < 0 || !_touchListener) return;
    Director::getInstance()->getEventDispatcher()->transferTouch(_touchListener, to, id);
}

// --- WidgetImage ---

WidgetImage::~WidgetImage() {
    clear();
}

void WidgetImage::clear() {
    if (frame) frame->release();
    if (texture) texture->release();
    // Pointers are reset so that clear can run again, as it does on every load and in the
    // destructor.
    frame = nullptr;
    texture = nullptr;
    rect = Rect::ZERO;
    size = Size::ZERO;
    rotated = false;
    name.clear();
}

void WidgetImage::load(const std::string& imageName, Widget::TextureResType resType) {
    clear();
    // The name is kept even if loading fails, while the texture stays null and the size zero.
    name = imageName;
    type = resType;
    if (imageName.empty()) return;
    if (resType == Widget::TextureResType::PLIST) {
        SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(imageName);
        if (!f) {
            log("widget image frame missing: %s", imageName.c_str());
            return;
        }
        frame = f;
        // The reference keeps the frame valid even if the cache lets go of it.
        frame->retain();
        texture = f->getTexture();
        if (texture) texture->retain();
        rect = f->getRect();
        rotated = f->isRotated();
        // Layout uses the frame's original size, while rect only says which part of the texture to
        // draw.
        size = f->getOriginalSize();
    } else {
        Texture2D* t = TextureCache::getInstance()->addImage(imageName);
        if (!t) return;  // logged by the cache
        texture = t;
        texture->retain();
        // A plain file uses the whole texture, measured in pixels.
        rect = Rect(Vec2::ZERO, t->getContentSizeInPixels());
        size = rect.size;
    }
}

}  // namespace engine::ui
