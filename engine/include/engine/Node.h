// The node tree. A node has a position in its parent (the point where its anchor sits), a
// content size, an anchor (normalised; (0, 0) is the bottom-left corner), a rotation in degrees
// (clockwise), a scale, a visibility flag, an opacity, a tag and a name.
//
// Draw order among siblings: lower z first; at equal z, the child added earlier first. Touches
// go the other way: the node drawn on top is asked first.
//
// Visibility hides a node and its subtree from drawing and from touches; it does not stop its
// actions, timers or physics body.
//
// Removing a node with clean-up stops the actions and timers of the node and of its whole
// subtree. A node may remove itself inside its own callback: the engine keeps it alive
// until the callback (and the frame) is over.
//
// A node's onEnter marks it running and then enters its children; its onExit exits them and
// then stops it; siblings go in the order they were added. A child's onEnter, onExit or cleanup
// may add or remove siblings or itself: the walk goes on over the children it started with,
// skipping those that left or were already entered (or exited) on the way; a child added
// meanwhile enters as it is added.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Scheduler.h"
#include "engine/Types.h"

namespace engine {

class Action;
class PhysicsBody;
class PhysicsWorld;
class Scene;

class Node : public Ref {
  public:
    static Node* create();
    ~Node() override;
    // Nodes alive in the process, in the tree or not: a leak shows as a count that grows.
    static long liveCount();
    virtual bool init();
    // A short class name for tree dumps and logs.
    virtual const char* getDescription() const { return "Node"; }

    // --- Tree ---
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    void addChild(Node* child, int localZOrder, int tag);
    void addChild(Node* child, int localZOrder, const std::string& name);
    virtual void addChildInternal(Node* child, int localZOrder);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void reorderChild(Node* child, int localZOrder);

    Node* getParent() const { return _parent; }
    const std::vector<Node*>& getChildren() const { return _children; }
    size_t getChildrenCount() const { return _children.size(); }
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    // Children in draw order (z, then order of adding).
    std::vector<Node*> getChildrenInDrawOrder() const;
    int getLocalZOrder() const { return _localZOrder; }
    void setLocalZOrder(int z);
    uint64_t getOrderOfArrival() const { return _orderOfArrival; }
    // The scene this node is in, or null.
    Scene* getScene() const;

    // --- Geometry ---
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const;
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }
    virtual void setRotation(float degrees);
    float getRotation() const { return _rotation; }
    virtual void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    // Parent space from node space (the node's bottom-left corner is its origin).
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // The node's rectangle in its parent's space (axis aligned).
    Rect getBoundingBox() const;

    // --- Look ---
    virtual void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }
    // True when the node and all its ancestors are visible.
    bool isVisibleInTree() const;
    virtual void setOpacity(uint8_t opacity) { _opacity = opacity; }
    uint8_t getOpacity() const { return _opacity; }
    // The opacity it is drawn with: its own, times its parents' where they cascade.
    uint8_t getDisplayedOpacity() const;
    void setCascadeOpacityEnabled(bool enabled) { _cascadeOpacity = enabled; }
    bool isCascadeOpacityEnabled() const { return _cascadeOpacity; }
    virtual void setColor(const Color3B& color) { _color = color; }
    const Color3B& getColor() const { return _color; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    // Clipping nodes hide what their children draw outside their rectangle, and keep touches
    // outside it from reaching those children.
    virtual bool isClippingToBounds() const { return false; }

    // --- Life in the running scene ---
    bool isRunning() const { return _running; }
    virtual void onEnter();
    virtual void onExit();
    // Stops the actions and timers of the node and of its whole subtree.
    virtual void cleanup();

    // --- Actions ---
    Action* runAction(Action* action);
    void stopAllActions();
    size_t getNumberOfRunningActions() const;

    // --- Timers ---
    // The per-frame update: calls update(dt) every frame.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt) { (void)dt; }

    // Timers keyed by a member function of this node: schedule(&MyNode::tick, 1.0f).
    template <class T>
    void schedule(void (T::*fn)(float), float interval) {
        schedule(bind(fn), interval, Scheduler::kRepeatForever, 0, keyOf(fn));
    }
    template <class T>
    void schedule(void (T::*fn)(float), float interval, unsigned repeat, float delay) {
        schedule(bind(fn), interval, repeat, delay, keyOf(fn));
    }
    template <class T>
    void scheduleOnce(void (T::*fn)(float), float delay) {
        scheduleOnce(bind(fn), delay, keyOf(fn));
    }
    template <class T>
    void unschedule(void (T::*fn)(float)) {
        unschedule(keyOf(fn));
    }
    template <class T>
    bool isScheduled(void (T::*fn)(float)) const {
        return isScheduled(keyOf(fn));
    }
    // Timers keyed by a name.
    void schedule(std::function<void(float)> fn, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void schedule(std::function<void(float)> fn, float interval, const std::string& key) {
        schedule(std::move(fn), interval, Scheduler::kRepeatForever, 0, key);
    }
    void scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    size_t getNumberOfScheduledTimers() const;

    // --- Physics ---
    // Attaches a body (replacing any earlier one); null removes it.
    void setPhysicsBody(PhysicsBody* body);
    PhysicsBody* getPhysicsBody() const { return _physicsBody; }

  protected:
    Node();

    template <class T>
    static std::string keyOf(void (T::*fn)(float)) {
        return std::string(reinterpret_cast<const char*>(&fn), sizeof(fn));
    }
    template <class T>
    std::function<void(float)> bind(void (T::*fn)(float)) {
        T* self = static_cast<T*>(this);
        return [self, fn](float dt) { (self->*fn)(dt); };
    }

    Vec2 _position;
    Vec2 _anchorPoint;
    Size _contentSize;
    float _rotation = 0;
    float _scaleX = 1, _scaleY = 1;
    bool _visible = true;
    uint8_t _opacity = 255;
    bool _cascadeOpacity = false;
    Color3B _color;
    int _tag = -1;
    std::string _name;

  private:
    friend class PhysicsWorld;
    // One onEnter, onExit or cleanup going through the children. Those calls may add or remove
    // children of this node (the child itself among them); the walk still goes over the children
    // it started with. The first change while walks are under way hands each of them a copy of
    // the list as it was, so a walk copies nothing unless the children change under it.
    struct ChildWalk {
        ChildWalk* outer;           // the walk of this node that was under way when this one began
        std::vector<Node*> before;  // the children as they were at the first change
        bool changed = false;
    };
    template <class Fn>
    void walkChildren(Fn&& fn);
    // Called before every change to _children.
    void childrenWillChange();
    void detachChild(Node* child, size_t index, bool cleanup);

    Node* _parent = nullptr;
    std::vector<Node*> _children;
    ChildWalk* _walks = nullptr;  // innermost first
    int _localZOrder = 0;
    uint64_t _orderOfArrival = 0;
    bool _running = false;
    PhysicsBody* _physicsBody = nullptr;
    // The world holding this node's shapes while it runs with a body, and its first shape there.
    PhysicsWorld* _physicsWorld = nullptr;
    int32_t _physicsSlot = -1;
};

// True when no clipping ancestor of node (see isClippingToBounds) leaves the world point outside.
bool isPointInsideClippingAncestors(const Node* node, const Vec2& worldPoint);

// Calls fn for node and every descendant in the order they are drawn: children with a negative
// z before their parent, the parent, then the other children (z, then order of adding).
void visitInDrawOrder(Node* node, const std::function<void(Node*)>& fn);

}  // namespace engine
