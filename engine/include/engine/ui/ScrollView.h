// Scrolling containers: the vertical list view and the horizontal page view.
//
// Their children sit in an inner container that moves with the drag. A widget or menu inside
// takes a touch as usual; once the finger has dragged further than kScrollThreshold along the
// scroll direction, the container takes the touch over: the widget gets cancelled (so a drag
// never presses a button), and the container scrolls. With bounce on, a drag past an end
// stretches and springs back on release.
//
// Page view paging: every page gets a slot as wide as the view; a narrower page sits in the
// middle of its slot. Releasing after a drag of more than a quarter of the view's width moves one
// page that way; otherwise the view settles on the page it was on.
#pragma once

#include <vector>

#include "engine/ui/Layout.h"

namespace engine::ui {

class ScrollView : public Layout {
  public:
    enum class Direction { VERTICAL, HORIZONTAL };
    static constexpr float kScrollThreshold = 12.0f;

    const char* getDescription() const override { return "ScrollView"; }
    void setDirection(Direction direction) { _direction = direction; }
    Direction getDirection() const { return _direction; }
    void setBounceEnabled(bool on) { _bounce = on; }
    bool isBounceEnabled() const { return _bounce; }
    void setScrollBarEnabled(bool on) { _scrollBar = on; }
    bool isScrollBarEnabled() const { return _scrollBar; }
    void setScrollBarAutoHideEnabled(bool on) { _scrollBarAutoHide = on; }
    bool isScrollBarAutoHideEnabled() const { return _scrollBarAutoHide; }

    Layout* getInnerContainer() const { return _inner; }
    // Where the inner container sits (its position in the view).
    Vec2 getInnerContainerPosition() const;
    void setContentSize(const Size& size) override;

    // A widget or menu inside passes its touch on; see offerTouchToScrollParent.
    void interceptTouch(Node* sender, EventListenerTouchOneByOne* senderListener, TouchPhase phase,
                        Touch* touch);

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    bool isScrolling() const { return _dragging; }

      ~ScrollView() override;

protected:
    ScrollView();
    bool init() override;
    // Offset limits of the inner container along the scroll axis.
    virtual float minOffset() const;
    virtual float maxOffset() const;
    float currentOffset() const;
    void setOffset(float offset);
    void moveOffsetTo(float offset);
    virtual void onDragEnded();
    void dragBy(float delta);
    float axis(const Vec2& v) const { return _direction == Direction::VERTICAL ? v.y : v.x; }

    Layout* _inner = nullptr;
    Direction _direction = Direction::VERTICAL;
    bool _bounce = false, _scrollBar = true, _scrollBarAutoHide = true;
    bool _tracking = false, _dragging = false;
    int _trackedTouch = -1;
    Vec2 _touchStart;
    float _offsetAtStart = 0;
};

class ListView : public ScrollView {
  public:
    static ListView* create();
    const char* getDescription() const override { return "ListView"; }

    // Items stack from the top in the order they are added. Each push lays the whole list out
    // again (a longer list moves every item), so a long list is better added in one call.
    void pushBackCustomItem(Widget* item);
    // Adds the items in this order (nulls skipped) and lays the list out once: the list ends as
    // it would after pushing each item in turn.
    void pushBackCustomItems(const std::vector<Widget*>& items);
    void removeAllItems();
    const std::vector<Widget*>& getItems() const { return _items; }
    void setItemsMargin(float margin);
    // Back to the top.
    void jumpToTop();
    void setContentSize(const Size& size) override;

      ~ListView() override;

protected:
    ListView() = default;

  private:
    void layoutItems();
    std::vector<Widget*> _items;
    float _margin = 0;
};

class PageView : public ScrollView {
  public:
    static PageView* create();
    const char* getDescription() const override { return "PageView"; }

    void addPage(Widget* page);
    void removeAllPages();
    const std::vector<Widget*>& getPages() const { return _pages; }
    void setCurrentPageIndex(long index);
    long getCurrentPageIndex() const { return _current; }
    // Moves to a page with a short slide.
    void scrollToPage(long index);
    void setContentSize(const Size& size) override;

      ~PageView() override;

protected:
    PageView();
    float minOffset() const override;
    void onDragEnded() override;

  private:
    void layoutPages();
    std::vector<Widget*> _pages;
    long _current = 0;
};

}  // namespace engine::ui
