// Input: touches (one by one), keys, and the listeners and dispatcher that deliver them.
//
// Touch order. Listeners bound to a node ("scene-graph priority") are asked first, front to
// back: the node drawn on top first (z, then order of adding, through the whole tree). A
// listener whose node, or any ancestor, is hidden is skipped; opacity does not matter; a node
// that is not in the running scene is skipped. Listeners with a fixed priority come after them
// (a negative fixed priority comes before), lowest priority first. A listener that returns true
// from onTouchBegan claims the touch and receives its moves and its end; if it swallows, no
// later listener sees the touch at all.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Node;
class PhysicsContact;

// Key codes. The back key (Android back, Escape on a desktop) is 6.
enum class KeyCode : int {
    None = 0,
    Back = 6,
    Enter = 35,
};

class Touch {
  public:
    int getId() const { return _id; }
    // Design coordinates.
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previous; }
    Vec2 getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }

  private:
    friend class EventDispatcher;
    int _id = 0;
    Vec2 _location, _previous, _start;
};

class Event {
  public:
    enum class Type { Touch, Keyboard, Contact };
    explicit Event(Type type) : _type(type) {}
    Type getType() const { return _type; }
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }

  private:
    Type _type;
    bool _stopped = false;
};

class EventListener : public Ref {
  public:
    enum class Kind { TouchOneByOne, Keyboard, PhysicsContact };
    Kind getKind() const { return _kind; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    Node* getAssociatedNode() const { return _node; }
    int getFixedPriority() const { return _fixedPriority; }
    bool isRegistered() const { return _registered; }

  protected:
    explicit EventListener(Kind kind) : _kind(kind) {}

  private:
    friend class EventDispatcher;
    Kind _kind;
    bool _enabled = true;
    bool _registered = false;
    Node* _node = nullptr;
    int _fixedPriority = 0;
    uint64_t _order = 0;
};

class EventListenerTouchOneByOne : public EventListener {
  public:
    static EventListenerTouchOneByOne* create();
    void setSwallowTouches(bool swallow) { _swallow = swallow; }
    bool isSwallowTouches() const { return _swallow; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

  private:
    EventListenerTouchOneByOne() : EventListener(Kind::TouchOneByOne) {}
    bool _swallow = false;
};

class EventListenerKeyboard : public EventListener {
  public:
    static EventListenerKeyboard* create();
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

  private:
    EventListenerKeyboard() : EventListener(Kind::Keyboard) {}
};

class EventListenerPhysicsContact : public EventListener {
  public:
    static EventListenerPhysicsContact* create();
    // Returns whether the pair should go on colliding; there is no dynamics, so it is only read
    // for form.
    std::function<bool(PhysicsContact&)> onContactBegin;

  private:
    EventListenerPhysicsContact() : EventListener(Kind::PhysicsContact) {}
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class EventDispatcher {
  public:
    EventDispatcher();
    ~EventDispatcher();

    // The dispatcher retains the listener until it is removed.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    void removeEventListener(EventListener* listener);
    // recursive: the node's subtree as well.
    void removeEventListenersForTarget(Node* node, bool recursive);
    void removeAllEventListeners();
    size_t listenerCount() const { return _listeners.size(); }

    // A touch at a design point.
    void dispatchTouch(TouchPhase phase, int touchId, const Vec2& location);
    void dispatchKey(KeyCode keyCode, bool pressed);
    // Appends the contact listeners whose node is in the running scene, in order of registration,
    // held by `out`: a caller that reuses its vector allocates nothing once it has grown.
    void appendActiveContactListeners(std::vector<RefPtr<EventListenerPhysicsContact>>& out) const;

    // Tells a claimed touch's listener that the touch is over for it (a scrolling list takes the
    // touch from a button inside it). It receives onTouchCancelled and nothing more.
    void cancelTouchFor(EventListener* listener, int touchId);
    // Same, and the touch's later moves and its end go to another listener instead.
    void transferTouch(EventListener* from, EventListenerTouchOneByOne* to, int touchId);

  private:
    struct ActiveTouch {
        Touch touch;
        std::vector<RefPtr<EventListenerTouchOneByOne>> claimed;
    };
    std::vector<EventListenerTouchOneByOne*> touchListenersInOrder() const;

    std::vector<EventListener*> _listeners;
    std::map<int, ActiveTouch> _touches;
    uint64_t _nextOrder = 1;
};

}  // namespace engine
