// Widgets: nodes that take touches themselves (buttons, layouts, images, texts, lists, pages,
// the edit box).
//
// A touch-enabled widget claims a touch that begins inside its rectangle while it, and every
// ancestor, is visible and it is enabled, and no clipping ancestor cuts the point off; it then
// swallows the touch. Its callback gets (sender, type): began 0, moved 1, ended 2, cancelled 3.
// Ended comes only when the touch is released inside the widget; released outside it is
// cancelled. The sender stays valid for the whole callback, even if the callback removes it.
#pragma once

#include <functional>
#include <string>

#include "engine/Event.h"
#include "engine/Node.h"

namespace engine {
class SpriteFrame;
class Texture2D;
}  // namespace engine

namespace engine::ui {

class Widget : public Node {
  public:
    enum class TouchEventType { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELED = 3 };
    // Where an image name is looked up: an image file, or a frame of the loaded atlases.
    enum class TextureResType { LOCAL = 0, PLIST = 1 };
    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;

    static Widget* create();
    ~Widget() override;
    const char* getDescription() const override { return "Widget"; }

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    void setSwallowTouches(bool swallow);
    bool isHighlighted() const { return _highlighted; }
    void addTouchEventListener(TouchCallback callback) { _callback = std::move(callback); }

    // Whether a world point is inside the widget's rectangle.
    virtual bool hitTest(const Vec2& worldPoint) const;
    // When false (the default is true) the content size is the one set, not the picture's.
    virtual void ignoreContentAdaptWithSize(bool ignore) { _ignoreSize = ignore; }
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    // A scrolling ancestor takes the current touch: this widget gets cancelled and nothing more.
    void handOverTouch(EventListenerTouchOneByOne* to);
    EventListenerTouchOneByOne* getTouchListener() const { return _touchListener; }

  protected:
    Widget();
    void sendTouchEvent(TouchEventType type);
    virtual void onPressStateChanged() {}
    void setHighlighted(bool highlighted);

    bool _ignoreSize = true;
    int _touchId = -1;

  private:
    EventListenerTouchOneByOne* _touchListener = nullptr;
    bool _touchEnabled = false;
    bool _enabled = true;
    bool _swallow = true;
    bool _highlighted = false;
    TouchCallback _callback;
};

// One picture of a widget: an atlas frame or an image file, by name. An empty name is no picture.
// A name that cannot be found gives no picture either (logged), so a widget still builds.
struct WidgetImage {
    std::string name;
    Widget::TextureResType type = Widget::TextureResType::LOCAL;
    SpriteFrame* frame = nullptr;
    Texture2D* texture = nullptr;
    Rect rect;  // in texture pixels
    Size size;  // the picture's own size
    bool rotated = false;

    WidgetImage() = default;
    WidgetImage(const WidgetImage&) = delete;
    WidgetImage& operator=(const WidgetImage&) = delete;
    ~WidgetImage();
    void load(const std::string& name, Widget::TextureResType type);
    void clear();
    bool empty() const { return frame == nullptr && texture == nullptr; }
};

// Offers a touch claimed by a widget or menu to its nearest scrolling ancestor, which may take it
// over once the finger drags.
void offerTouchToScrollParent(Node* sender, EventListenerTouchOneByOne* listener, TouchPhase phase,
                              Touch* touch);

}  // namespace engine::ui
