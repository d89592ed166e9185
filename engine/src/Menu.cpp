/*
 * Turns touches into presses on menu items, one finger at a time. onTouchBegan picks the item in
 * front and marks it selected, onTouchMoved shows it pressed while the finger is on it, and
 * onTouchEnded activates it if the finger lifts there. Each phase is also offered to a scrolling
 * parent, which may take the touch over and end the press. MenuItemSprite shows one of its images
 * to match the item's state.
 */
#include "engine/Menu.h"

#include "engine/Director.h"
#include "engine/ui/Widget.h"

namespace engine {

// --- MenuItem ---

MenuItem::MenuItem() {
    _anchorPoint = Vec2(0.5f, 0.5f);
}

void MenuItem::activate() {
    if (!_enabled || !_callback) return;
    // The callback may remove the menu: keep the item alive until the end of the frame.
    retain();
    autorelease();
    // A copy, so the function survives if the callback gives the item another one.
    Callback cb = _callback;
    cb(this);
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Callback callback) {
    return create(normal, selected, nullptr, std::move(callback));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Callback callback) {
    auto* item = new MenuItemSprite();
    item->setNormalImage(normal);
    item->setSelectedImage(selected);
    item->setDisabledImage(disabled);
    item->_callback = std::move(callback);
    item->autorelease();
    return item;
}

// Takes the field by reference so that one routine serves all three images. The zero anchor and
// position put the image's corner on the item's origin. A null image just empties the slot.
void MenuItemSprite::swapImage(Node*& slot, Node* image) {
    if (image == slot) return;
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        image->setAnchorPoint(Vec2::ZERO);
        image->setPosition(0, 0);
        addChild(image);
    }
}

void MenuItemSprite::setNormalImage(Node* image) {
    swapImage(_normal, image);
    // The normal image alone sets the item's size, and with it the area Menu::itemAt tests for
    // touches.
    if (_normal) setContentSize(_normal->getContentSize());
    updateImages();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    swapImage(_selectedImage, image);
    updateImages();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    swapImage(_disabled, image);
    updateImages();
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImages();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImages();
}

// The last matching test wins, so a selected image comes before a disabled one. A state without an
// image of its own falls back to the normal image.
void MenuItemSprite::updateImages() {
    Node* shown = _normal;
    if (!_enabled && _disabled) shown = _disabled;
    if (_selected && _selectedImage) shown = _selectedImage;
    for (Node* n : {_normal, _selectedImage, _disabled})
        if (n) n->setVisible(n == shown);
}

// --- Menu ---

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* m = new Menu();
    if (!m->initWithArray(items)) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!init()) return false;
    setContentSize(Director::getInstance()->getDesignSize());
    for (MenuItem* item : items) addChild(item);
    _listener = EventListenerTouchOneByOne::create();
    // The menu keeps its own reference because the destructor still needs the listener to remove
    // it.
    _listener->retain();
    // A touch that starts on an item does not reach listeners behind the menu.
    _listener->setSwallowTouches(true);
    // These hold a plain pointer to the menu, so the listener must leave the dispatcher before the
    // menu dies; the destructor sees to that.
    _listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    _listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    _listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    _listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);
    return true;
}

Menu::~Menu() {
    // peekInstance avoids creating a Director when the menu dies at shutdown.
    if (Director* d = Director::peekInstance()) d->getEventDispatcher()->removeEventListener(_listener);
    if (_listener) _listener->release();
}

// Looks at direct children, and tests the point in the item's own space so that rotation and scale
// count. Hidden and disabled items let the touch through to an item behind them.
MenuItem* Menu::itemAt(const Vec2& world) const {
    // Front first, as drawn.
    std::vector<Node*> children = getChildrenInDrawOrder();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        Vec2 local = item->convertToNodeSpace(world);
        if (Rect(Vec2::ZERO, item->getContentSize()).containsPoint(local)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
    // A second finger is refused while one is tracked. Returning false leaves the touch to other
    // listeners.
    if (!_enabled || _tracking || !isVisibleInTree()) return false;
    Vec2 p = touch->getLocation();
    // An item scrolled out of a clipping parent's area cannot be pressed.
    if (!isPointInsideClippingAncestors(this, p)) return false;
    MenuItem* item = itemAt(p);
    if (!item) return false;
    _selectedItem = item;
    _tracking = true;
    item->selected();
    ui::offerTouchToScrollParent(this, _listener, TouchPhase::Began, touch);
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*) {
    if (!_tracking) return;
    // The scrolling parent's handlers may drop the menu, and _tracking is read right after.
    RefPtr<Menu> keep(this);
    ui::offerTouchToScrollParent(this, _listener, TouchPhase::Moved, touch);
    if (!_tracking) return;  // a scrolling parent took the touch
    // Only the item first pressed can fire; it shows as pressed while the finger is on it.
    if (!_selectedItem) return;
    if (itemAt(touch->getLocation()) == _selectedItem)
        _selectedItem->selected();
    else
        _selectedItem->unselected();
}

void Menu::onTouchEnded(Touch* touch, Event*) {
    if (!_tracking) return;
    // Cleared before any call out, so a cancel or a new touch that comes from one finds the menu
    // idle.
    _tracking = false;
    // Looked up before the scrolling parent gets the touch, since that may move the items.
    MenuItem* item = itemAt(touch->getLocation());
    MenuItem* pressed = _selectedItem;
    _selectedItem = nullptr;
    ui::offerTouchToScrollParent(this, _listener, TouchPhase::Ended, touch);
    if (pressed) {
        pressed->unselected();
        // Comes last and works on locals, because the callback may remove the menu.
        if (item == pressed) pressed->activate();
    }
}

// Ends the press without activating the item, also when a scrolling parent takes over.
void Menu::onTouchCancelled(Touch* touch, Event*) {
    if (!_tracking) return;
    _tracking = false;
    if (_selectedItem) _selectedItem->unselected();
    _selectedItem = nullptr;
    ui::offerTouchToScrollParent(this, _listener, TouchPhase::Cancelled, touch);
}

}  // namespace engine
