// Menus of sprite items. A menu claims a touch that begins on one of its items (the item and
// all its ancestors visible and enabled) and swallows it; that item shows its selected picture
// while the finger is on it, and its callback runs when the touch is released on that same item
// (released anywhere else, nothing runs).
#pragma once

#include <functional>
#include <vector>

#include "engine/Event.h"
#include "engine/Node.h"

namespace engine {

class MenuItem : public Node {
  public:
    using Callback = std::function<void(Ref* sender)>;
    const char* getDescription() const override { return "MenuItem"; }
    void setCallback(Callback callback) { _callback = std::move(callback); }
    virtual void activate();
    virtual void selected() { _selected = true; }
    virtual void unselected() { _selected = false; }
    bool isSelected() const { return _selected; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    // The item's rectangle in its parent's space.
    Rect rect() const { return getBoundingBox(); }

  protected:
    MenuItem();
    Callback _callback;
    bool _selected = false;
    bool _enabled = true;
};

// An item drawn by a sprite; while selected it shows the selected sprite instead. Its content
// size is the normal sprite's size.
class MenuItemSprite : public MenuItem {
  public:
    static MenuItemSprite* create(Node* normal, Node* selected, Callback callback);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, Callback callback);
    const char* getDescription() const override { return "MenuItemSprite"; }

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return _normal; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabled; }
    void selected() override;
    void unselected() override;

  private:
    MenuItemSprite() = default;
    void swapImage(Node*& slot, Node* image);
    void updateImages();
    Node* _normal = nullptr;
    Node* _selectedImage = nullptr;
    Node* _disabled = nullptr;
};

class Menu : public Node {
  public:
    static Menu* create();
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    template <class... I>
    static Menu* create(I*... items) {
        return createWithArray(std::vector<MenuItem*>{items...});
    }
    ~Menu() override;
    const char* getDescription() const override { return "Menu"; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

  private:
    Menu() = default;
    bool initWithArray(const std::vector<MenuItem*>& items);
    MenuItem* itemAt(const Vec2& world) const;
    bool onTouchBegan(Touch* touch, Event* event);
    void onTouchMoved(Touch* touch, Event* event);
    void onTouchEnded(Touch* touch, Event* event);
    void onTouchCancelled(Touch* touch, Event* event);

    EventListenerTouchOneByOne* _listener = nullptr;
    MenuItem* _selectedItem = nullptr;
    bool _enabled = true;
    bool _tracking = false;
};

}  // namespace engine
