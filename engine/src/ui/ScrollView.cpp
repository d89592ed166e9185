/*
 * Scrolls an inner layout inside a clipped view by dragging, and builds a vertical list and a
 * horizontal pager on top. Offsets are the inner layout's position along the scroll axis, running
 * from minOffset up to 0. A touch on empty space arrives through the view's own handlers. A touch
 * on a child widget is reported through interceptTouch, and is taken over once it moves far
 * enough. When a drag ends, onDragEnded brings the offset back into range or, in the pager, onto a
 * page.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/Action.h"
#include "engine/Director.h"

namespace engine::ui {

// Only the nearest scroll view above the sender is told. Scroll views further out don't hear of
// the touch, and without one nothing happens.
void offerTouchToScrollParent(Node* sender, EventListenerTouchOneByOne* listener, TouchPhase phase,
                              Touch* touch) {
    for (Node* p = sender->getParent(); p; p = p->getParent()) {
        if (auto* scroll = dynamic_cast<ScrollView*>(p)) {
            scroll->interceptTouch(sender, listener, phase, touch);
            return;
        }
    }
}

// --- ScrollView ---

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() {
    if (_inner) _inner->release();
}

bool ScrollView::init() {
    if (!Layout::init()) return false;
    _inner = Layout::create();
    // A reference of its own keeps _inner valid for the whole life of the view. The destructor
    // releases it.
    _inner->retain();
    _inner->setAnchorPoint(Vec2::ZERO);
    addChild(_inner);
    setClippingEnabled(true);
    setTouchEnabled(true);
    return true;
}

Vec2 ScrollView::getInnerContainerPosition() const {
    return _inner->getPosition();
}

void ScrollView::setContentSize(const Size& size) {
    Layout::setContentSize(size);
    // The size may be set before init has created the inner layout, hence the null check.
    if (_inner && _inner->getContentSize().width < size.width) _inner->setContentSize(size);
}

// The most negative offset. A view 300 high with content 1000 high gives -700, and content that
// fits gives 0, so there is nothing to scroll.
float ScrollView::minOffset() const {
    if (_direction == Direction::VERTICAL)
        return std::min(0.0f, getContentSize().height - _inner->getContentSize().height);
    return std::min(0.0f, getContentSize().width - _inner->getContentSize().width);
}

float ScrollView::maxOffset() const {
    return 0;
}

float ScrollView::currentOffset() const {
    return axis(_inner->getPosition());
}

void ScrollView::setOffset(float offset) {
    // A slide still running would overwrite the new position on the next frames.
    _inner->stopAllActions();
    if (_direction == Direction::VERTICAL)
        _inner->setPosition(0, offset);
    else
        _inner->setPosition(offset, 0);
}

void ScrollView::moveOffsetTo(float offset) {
    _inner->stopAllActions();
    Vec2 target = _direction == Direction::VERTICAL ? Vec2(0, offset) : Vec2(offset, 0);
    // Already in place, so no action is started.
    if (target == _inner->getPosition()) return;
    _inner->runAction(MoveTo::create(0.2f, target));
}

void ScrollView::dragBy(float delta) {
    // The delta is the whole distance since the touch began, so it is added to the starting offset
    // and not to the current one.
    float wanted = _offsetAtStart + delta;
    float lo = minOffset(), hi = maxOffset();
    // Past the limit the content follows at half speed: with a lower limit of -700, a wanted -740
    // becomes -720. Without bounce it stops at -700.
    if (wanted < lo) wanted = _bounce ? lo + (wanted - lo) * 0.5f : lo;
    if (wanted > hi) wanted = _bounce ? hi + (wanted - hi) * 0.5f : hi;
    setOffset(wanted);
}

void ScrollView::onDragEnded() {
    // A bounced -720 slides back to -700, while an offset within range stays where it is.
    moveOffsetTo(std::clamp(currentOffset(), minOffset(), maxOffset()));
}

void ScrollView::interceptTouch(Node*, EventListenerTouchOneByOne* senderListener, TouchPhase phase,
                                Touch* touch) {
    switch (phase) {
        case TouchPhase::Began:
            // A second finger on another child must not replace the touch that is already
            // scrolling.
            if (_dragging) return;
            _tracking = true;
            _trackedTouch = touch->getId();
            _touchStart = touch->getLocation();
            _offsetAtStart = currentOffset();
            break;
        case TouchPhase::Moved: {
            if (!_tracking || _dragging || touch->getId() != _trackedTouch) return;
            float moved = axis(touch->getLocation() - _touchStart);
            // Up to the threshold the touch stays with the widget, so a slightly shaky tap still
            // counts as a tap.
            if (std::fabs(moved) <= kScrollThreshold) return;
            // Must be set before the transfer. Cancelling the widget comes back here as Cancelled,
            // which would clear _tracking if no drag were marked, and later moves would be
            // ignored.
            _dragging = true;
            // The widget's cancel handler may remove this view, which is still needed for dragBy.
            RefPtr<ScrollView> keep(this);
            // The widget is cancelled; the rest of the touch comes to this view.
            Director::getInstance()->getEventDispatcher()->transferTouch(senderListener, getTouchListener(),
                                                                         _trackedTouch);
            dragBy(moved);
            break;
        }
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            // During a drag this is just the widget being cancelled, so tracking goes on and ends
            // in onTouchEnded.
            if (!_dragging) _tracking = false;
            break;
    }
}

bool ScrollView::onTouchBegan(Touch* touch, Event*) {
    if (!isEnabled() || !isTouchEnabled() || !isVisibleInTree()) return false;
    Vec2 p = touch->getLocation();
    // Parts of the view that an ancestor clips away must not react to touches.
    if (!hitTest(p) || !isPointInsideClippingAncestors(this, p)) return false;
    _tracking = true;
    _dragging = false;
    _trackedTouch = touch->getId();
    _touchStart = p;
    _offsetAtStart = currentOffset();
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event*) {
    if (!_tracking || touch->getId() != _trackedTouch) return;
    float moved = axis(touch->getLocation() - _touchStart);
    // Once dragging, the view keeps following the finger even when it comes back within the
    // threshold.
    if (!_dragging && std::fabs(moved) > kScrollThreshold) _dragging = true;
    if (_dragging) dragBy(moved);
}

void ScrollView::onTouchEnded(Touch* touch, Event*) {
    if (touch->getId() != _trackedTouch) return;
    // Remembered before the reset, since a plain tap must not start a slide.
    bool dragged = _dragging;
    _tracking = _dragging = false;
    _trackedTouch = -1;
    if (dragged) onDragEnded();
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    // A cancelled drag must settle too, or the content could stay beyond its limit.
    onTouchEnded(touch, event);
}

// --- ListView ---

ListView* ListView::create() {
    auto* l = new ListView();
    return autoreleasedOrNull(l, l->init());
}

ListView::~ListView() {
    for (Widget* w : _items) w->release();
}

void ListView::pushBackCustomItem(Widget* item) {
    if (!item) return;
    // The list holds its own reference besides the one from the inner layout. removeAllItems and
    // the destructor give it back.
    item->retain();
    _items.push_back(item);
    _inner->addChild(item);
    layoutItems();
}

// Lays out once for the whole batch, where repeated pushBackCustomItem calls would do it for each
// item. Null entries are skipped.
void ListView::pushBackCustomItems(const std::vector<Widget*>& items) {
    bool added = false;
    for (Widget* item : items) {
        if (!item) continue;
        item->retain();
        _items.push_back(item);
        _inner->addChild(item);
        added = true;
    }
    // Nothing added leaves the list, and where it is scrolled to, as it was.
    if (added) layoutItems();
}

void ListView::removeAllItems() {
    std::vector<Widget*> items;
    // The list is emptied before any item is detached, so code that runs during removal finds no
    // half-removed items.
    items.swap(_items);
    for (Widget* w : items) {
        w->removeFromParent();
        w->release();
    }
    layoutItems();
}

void ListView::setItemsMargin(float margin) {
    _margin = margin;
    layoutItems();
}

void ListView::setContentSize(const Size& size) {
    ScrollView::setContentSize(size);
    layoutItems();
}

void ListView::jumpToTop() {
    // Content hangs from the top and y points up, so the top is visible at the lowest offset.
    setOffset(minOffset());
}

void ListView::layoutItems() {
    if (!_inner) return;
    float total = 0;
    for (size_t i = 0; i < _items.size(); ++i)
        total += _items[i]->getContentSize().height + (i ? _margin : 0);
    Size view = getContentSize();
    // The inner layout is at least as high as the view, so a short list starts at the top edge and
    // not at the bottom.
    float height = std::max(view.height, total);
    _inner->setContentSize(Size(view.width, height));
    // Places items downwards from the top. In a view 300 high, two items of height 50 with margin
    // 10 get their lower edges at 250 and 190.
    float y = height;
    for (Widget* item : _items) {
        Size s = item->getContentSize();
        y -= s.height;
        Vec2 a = item->getAnchorPoint();
        // Adding the scaled anchor offset puts the item's lower left corner at (0, y) whatever its
        // anchor. The row height itself uses the unscaled size.
        item->setPosition(a.x * s.width * item->getScaleX(), y + a.y * s.height * item->getScaleY());
        y -= _margin;
    }
    // Each new layout returns to the top, so adding an item or changing the margin loses the
    // scroll position.
    jumpToTop();
}

// --- PageView ---

PageView::PageView() {
    _direction = Direction::HORIZONTAL;
}

PageView* PageView::create() {
    auto* p = new PageView();
    return autoreleasedOrNull(p, p->init());
}

PageView::~PageView() {
    for (Widget* w : _pages) w->release();
}

void PageView::addPage(Widget* page) {
    if (!page) return;
    page->retain();
    _pages.push_back(page);
    _inner->addChild(page);
    layoutPages();
}

void PageView::removeAllPages() {
    std::vector<Widget*> pages;
    pages.swap(_pages);
    for (Widget* w : pages) {
        w->removeFromParent();
        w->release();
    }
    _current = 0;
    layoutPages();
}

void PageView::setContentSize(const Size& size) {
    ScrollView::setContentSize(size);
    layoutPages();
}

// Depends on the page count, not on the inner layout: three pages in a view 720 wide give -1440.
float PageView::minOffset() const {
    if (_pages.empty()) return 0;
    return -static_cast<float>(_pages.size() - 1) * getContentSize().width;
}

void PageView::layoutPages() {
    if (!_inner) return;
    Size view = getContentSize();
    // Without pages the inner layout still gets the width of one.
    _inner->setContentSize(Size(std::max(1.0f, static_cast<float>(_pages.size())) * view.width, view.height));
    for (size_t i = 0; i < _pages.size(); ++i) {
        Widget* page = _pages[i];
        Size s = page->getContentSize();
        Vec2 a = page->getAnchorPoint();
        // Centres the page in its slot: page 1, 600 wide in a view 720 wide, has its left edge at
        // 720 + 60 = 780.
        float x = static_cast<float>(i) * view.width + (view.width - s.width) * 0.5f;
        float y = (view.height - s.height) * 0.5f;
        page->setPosition(x + a.x * s.width, y + a.y * s.height);
    }
    // Puts the offset back on the current page for the new width, and clamps the index if there
    // are fewer pages.
    setCurrentPageIndex(_current);
}

void PageView::setCurrentPageIndex(long index) {
    long last = static_cast<long>(_pages.size()) - 1;
    // With no pages last is -1, and std::clamp needs an upper bound that isn't below the lower
    // one.
    _current = std::clamp(index, 0L, std::max(0L, last));
    setOffset(-static_cast<float>(_current) * getContentSize().width);
}

void PageView::scrollToPage(long index) {
    long last = static_cast<long>(_pages.size()) - 1;
    // The index changes at once, before the slide has finished.
    _current = std::clamp(index, 0L, std::max(0L, last));
    moveOffsetTo(-static_cast<float>(_current) * getContentSize().width);
}

void PageView::onDragEnded() {
    float width = getContentSize().width;
    // Distance from the resting place of the current page. On page 1 with width 720, offset -920
    // gives -200, which is past the quarter of 180, so page 2 follows. Beyond the first or last
    // page scrollToPage clamps the index and slides back.
    float moved = currentOffset() + static_cast<float>(_current) * width;
    long page = _current;
    if (moved < -width * 0.25f) ++page;
    if (moved > width * 0.25f) --page;
    scrollToPage(page);
}

}  // namespace engine::ui
