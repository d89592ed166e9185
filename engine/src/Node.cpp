/*
 * Holds the scene tree: parents own their children by reference count, and children point back
 * with a plain pointer. A node added to a running parent enters at once; a removed one exits, is
 * cleaned up if asked, and is then unlinked. Timers and actions live in the Director's scheduler
 * and action manager under the node as target, are paused while the node is not running, and are
 * dropped by cleanup or the destructor. Hooks may change the child list during a walk, so each
 * change to it is announced through childrenWillChange first.
 */
#include "engine/Node.h"
#include "engine/Platform.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/Action.h"
#include "engine/ActionManager.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Physics.h"
#include "engine/Scene.h"

namespace engine {

namespace {
// One rising counter for all nodes. It settles the draw order of siblings with equal z, later ones
// in front.
uint64_t g_nextArrival = 1;

Scheduler* scheduler() {
    return Director::getInstance()->getScheduler();
}
ActionManager* actionManager() {
    return Director::getInstance()->getActionManager();
}
}  // namespace

namespace {
// Relaxed order is enough for a plain count that guards no other data.
std::atomic<long> liveNodes{0};
}  // namespace

Node::Node() {
    liveNodes.fetch_add(1, std::memory_order_relaxed);
}

long Node::liveCount() {
    return liveNodes.load(std::memory_order_relaxed);
}

Node* Node::create() {
    auto* n = new Node();
    return autoreleasedOrNull(n, n->init());
}

bool Node::init() {
    return true;
}

Node::~Node() {
    liveNodes.fetch_sub(1, std::memory_order_relaxed);
    // Children first; they must not point back at a dead parent.
    for (Node* child : _children) {
        // A child that someone else retains outlives this node, so its parent pointer must not
        // dangle.
        child->_parent = nullptr;
        child->release();
    }
    _children.clear();
    // The world lets go of the node while its body is still attached.
    if (_physicsWorld) _physicsWorld->nodeLeft(this);
    if (_physicsBody) {
        _physicsBody->detachFromNode();
        _physicsBody->release();
    }
    // Without a Director, as at shutdown, there is nothing left to unregister from.
    if (Director* d = Director::peekInstance()) {
        d->getScheduler()->unscheduleAllForTarget(this);
        // onExit may have paused this target, and a later node can get the same address.
        d->getScheduler()->resumeTarget(this);
        d->getActionManager()->removeAllActionsFromTarget(this);
        d->getEventDispatcher()->removeEventListenersForTarget(this, false);
    }
}

// --- Tree ---

void Node::addChild(Node* child) {
    addChildInternal(child, 0);
}
void Node::addChild(Node* child, int z) {
    addChildInternal(child, z);
}

void Node::addChild(Node* child, int z, int tag) {
    if (!child) return;
    // Set before the child is added, so its onEnter can already see the tag.
    child->setTag(tag);
    addChildInternal(child, z);
}

void Node::addChild(Node* child, int z, const std::string& name) {
    if (!child) return;
    child->setName(name);
    addChildInternal(child, z);
}

// Null, the node itself and a child that already has a parent are ignored, so a child must be
// removed before it can move.
void Node::addChildInternal(Node* child, int z) {
    if (!child || child == this) return;
    if (child->_parent) {
        log("addChild: node already has a parent; ignored");
        return;
    }
    child->retain();
    child->_parent = this;
    child->_localZOrder = z;
    child->_orderOfArrival = g_nextArrival++;
    // Must come before the list changes: walks in progress copy the old list here.
    childrenWillChange();
    // Most parents get a few children one at a time (a number's digit cells, a row's parts):
    // room for four up front saves the first regrowths.
    if (_children.capacity() == 0) _children.reserve(4);
    _children.push_back(child);
    // Comes last, when the child is fully linked, as its onEnter may look at its parent or remove
    // itself.
    if (_running) child->onEnter();
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    detachChild(child, static_cast<size_t>(it - _children.begin()), cleanup);
}

void Node::detachChild(Node* child, size_t index, bool cleanup) {
    // Kept alive until the end of the frame: the removal may come from the child's own callback.
    child->retain();
    child->autorelease();
    // The hooks run while the child is still in the tree, so they can reach its parent and scene.
    if (child->_running) child->onExit();
    if (cleanup) child->cleanup();
    // Its own onExit or cleanup may have moved it.
    if (index >= _children.size() || _children[index] != child) {
        auto it = std::find(_children.begin(), _children.end(), child);
        if (it == _children.end()) {
            child->release();
            return;
        }
        index = static_cast<size_t>(it - _children.begin());
    }
    childrenWillChange();
    _children.erase(_children.begin() + static_cast<long>(index));
    child->_parent = nullptr;
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

// Takes the last child each time, so no others shift. The list is read afresh on each round, which
// also covers children that hooks add or remove.
void Node::removeAllChildrenWithCleanup(bool cleanup) {
    while (!_children.empty()) detachChild(_children.back(), _children.size() - 1, cleanup);
}

// The list itself is not sorted; draw order is worked out when asked for. The new arrival number
// puts the child in front of siblings with the same z: with A and B both at 0, reordering A to 0
// draws it after B.
void Node::reorderChild(Node* child, int z) {
    if (!child || child->_parent != this) return;
    child->_localZOrder = z;
    child->_orderOfArrival = g_nextArrival++;
}

void Node::setLocalZOrder(int z) {
    if (_parent)
        _parent->reorderChild(this, z);
    else
        _localZOrder = z;
}

// Direct children only; the one added first wins if tags repeat.
Node* Node::getChildByTag(int tag) const {
    for (Node* c : _children)
        if (c->_tag == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* c : _children)
        if (c->_name == name) return c;
    return nullptr;
}

// Sorts a copy, so the caller's loop is not upset when the child list changes. The pointers in it
// are not retained.
std::vector<Node*> Node::getChildrenInDrawOrder() const {
    std::vector<Node*> sorted = _children;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) {
        if (a->_localZOrder != b->_localZOrder) return a->_localZOrder < b->_localZOrder;
        return a->_orderOfArrival < b->_orderOfArrival;
    });
    return sorted;
}

// Climbs to the root and gives null if that is not a Scene, as in a tree not yet added to one.
Scene* Node::getScene() const {
    const Node* n = this;
    while (n->_parent) n = n->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

bool isPointInsideClippingAncestors(const Node* node, const Vec2& world) {
    // Starts at the parent, so the node's own clipping does not count. The point is tested in each
    // clipping ancestor's own space.
    for (const Node* p = node->getParent(); p; p = p->getParent()) {
        if (!p->isClippingToBounds()) continue;
        Vec2 local = p->convertToNodeSpace(world);
        if (!Rect(Vec2::ZERO, p->getContentSize()).containsPoint(local)) return false;
    }
    return true;
}

// Children with a negative z come before the node, the rest after it. With children at -1, 0 and 2
// the order is -1, the node, 0, 2.
void visitInDrawOrder(Node* node, const std::function<void(Node*)>& fn) {
    std::vector<Node*> children = node->getChildrenInDrawOrder();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) visitInDrawOrder(children[i], fn);
    fn(node);
    for (; i < children.size(); ++i) visitInDrawOrder(children[i], fn);
}

// --- Geometry ---

void Node::setPosition(const Vec2& p) {
    // Just stored: transforms are computed from the fields at each call, so there is no cache to
    // refresh.
    _position = p;
}
void Node::setAnchorPoint(const Vec2& a) {
    _anchorPoint = a;
}
void Node::setContentSize(const Size& s) {
    _contentSize = s;
}
void Node::setRotation(float degrees) {
    _rotation = degrees;
}
void Node::setScale(float s) {
    setScaleX(s);
    setScaleY(s);
}
void Node::setScale(float sx, float sy) {
    setScaleX(sx);
    setScaleY(sy);
}
void Node::setScaleX(float s) {
    _scaleX = s;
}
void Node::setScaleY(float s) {
    _scaleY = s;
}

// The anchor is a fraction of the size: (0.5, 0.5) on 100 by 40 gives (50, 20).
Vec2 Node::getAnchorPointInPoints() const {
    return {_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height};
}

AffineTransform Node::getNodeToParentTransform() const {
    // Translate to the position, rotate clockwise, scale, then move the anchor to the origin.
    float rad = _rotation * static_cast<float>(M_PI) / 180.0f;
    float c = std::cos(rad), s = std::sin(rad);
    Vec2 ap = getAnchorPointInPoints();
    AffineTransform t;
    t.a = c * _scaleX;
    t.b = -s * _scaleX;
    t.c = s * _scaleY;
    t.d = c * _scaleY;
    // Chosen so that the anchor lands on the position. With anchor point (50, 20), position (200,
    // 100), scale 2 and no rotation, tx is 100 and ty is 60, and (50, 20) maps to (200, 100).
    t.tx = _position.x - (t.a * ap.x + t.c * ap.y);
    t.ty = _position.y - (t.b * ap.x + t.d * ap.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // The parent goes on the left, so a point passes through the child's transform first and the
    // root's last.
    for (const Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const {
    return getWorldToNodeTransform().apply(world);
}

Vec2 Node::convertToWorldSpace(const Vec2& local) const {
    return getNodeToWorldTransform().apply(local);
}

// In the parent's space. All four corners are needed because rotation can make any of them the
// outermost: 100 by 40 turned by 90 degrees gives a box of 40 by 100.
Rect Node::getBoundingBox() const {
    AffineTransform t = getNodeToParentTransform();
    Vec2 corners[4] = {t.apply({0, 0}), t.apply({_contentSize.width, 0}), t.apply({0, _contentSize.height}),
                       t.apply({_contentSize.width, _contentSize.height})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// --- Look ---

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->_parent)
        if (!n->_visible) return false;
    return true;
}

uint8_t Node::getDisplayedOpacity() const {
    float o = _opacity / 255.0f;
    // Stops at the first ancestor that does not cascade, so those above it do not count either. An
    // opacity of 128 under a cascading parent at 128 shows as 64.
    for (const Node* p = _parent; p && p->_cascadeOpacity; p = p->_parent) o *= p->_opacity / 255.0f;
    return static_cast<uint8_t>(std::lround(o * 255.0f));
}

// --- Running state ---

template <class Fn>
void Node::walkChildren(Fn&& fn) {
    if (_children.empty()) return;
    // Lives on the stack and links to the walk it is nested in, so childrenWillChange can reach
    // every walk under way on this node.
    ChildWalk walk{_walks, {}};
    _walks = &walk;
    // Unlinks the walk on every way out, an exception included. The node has to outlive the walk.
    struct Done {
        Node* node;
        ChildWalk* walk;
        ~Done() { node->_walks = walk->outer; }
    } done{this, &walk};
    for (size_t i = 0;; ++i) {
        // Chosen anew each round: the live list while nothing has changed, the old copy
        // afterwards. The index stays valid, no child is skipped or repeated, and children added
        // during the walk are not visited.
        const std::vector<Node*>& list = walk.changed ? walk.before : _children;
        if (i >= list.size()) break;
        fn(list[i]);
    }
}

void Node::childrenWillChange() {
    // A removed child in a copy stays alive until the end of the frame (see detachChild); the
    // walks skip it by its _parent and _running.
    for (ChildWalk* w = _walks; w; w = w->outer) {
        // One copy is enough, since the walk no longer reads the live list after it.
        if (w->changed) continue;
        w->before = _children;
        w->changed = true;
    }
}

void Node::onEnter() {
    // Set before the walk, so a child added by a hook enters through addChildInternal; the walk
    // does not visit it.
    _running = true;
    if (_physicsBody) PhysicsWorld::nodeEntered(this);
    Director* director = Director::getInstance();
    director->getScheduler()->resumeTarget(this);
    director->getActionManager()->resumeTarget(this);
    walkChildren([this](Node* c) {
        // Leaves out a child that an earlier sibling's hook removed or that has already entered.
        if (c->_parent == this && !c->_running) c->onEnter();
    });
}

// Children exit before their parent stops running.
void Node::onExit() {
    walkChildren([](Node* c) {
        if (c->_running) c->onExit();
    });
    _running = false;
    if (_physicsWorld) _physicsWorld->nodeLeft(this);
    Director* director = Director::getInstance();
    // Paused and not removed, so a node taken out without cleanup carries on when it enters again.
    director->getScheduler()->pauseTarget(this);
    director->getActionManager()->pauseTarget(this);
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    // Listeners stay: they are ignored while the node is out of the scene and go with the node.
    walkChildren([](Node* c) { c->cleanup(); });
}

// --- Actions ---

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // Added paused when the node is not running; onEnter resumes it.
    actionManager()->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() {
    actionManager()->removeAllActionsFromTarget(this);
}

size_t Node::getNumberOfRunningActions() const {
    return actionManager()->getNumberOfRunningActionsInTarget(this);
}

// --- Timers ---

void Node::scheduleUpdate() {
    // The function holds a plain pointer to this node, which is why the destructor must unschedule
    // it.
    scheduler()->scheduleUpdate(this, 0, !_running, [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() {
    scheduler()->unscheduleUpdate(this);
}

void Node::schedule(std::function<void(float)> fn, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    // The key and this node together name the timer for unschedule and isScheduled.
    scheduler()->schedule(std::move(fn), this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key) {
    scheduler()->scheduleOnce(std::move(fn), this, delay, !_running, key);
}

void Node::unschedule(const std::string& key) {
    scheduler()->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return scheduler()->isScheduled(key, this);
}

void Node::unscheduleAllCallbacks() {
    scheduler()->unscheduleAllForTarget(this);
}

size_t Node::getNumberOfScheduledTimers() const {
    return scheduler()->timerCount(this);
}

// --- Physics ---

void Node::setPhysicsBody(PhysicsBody* body) {
    // Setting the same body again must not detach and release it. Null takes the body away.
    if (body == _physicsBody) return;
    // Leaves the world while the old body is still attached, as in the destructor.
    if (_physicsWorld) _physicsWorld->nodeLeft(this);
    if (_physicsBody) {
        _physicsBody->detachFromNode();
        _physicsBody->release();
    }
    _physicsBody = body;
    if (body) {
        body->retain();
        body->attachToNode(this);
        // A node not yet running joins the physics world in onEnter instead.
        if (_running) PhysicsWorld::nodeEntered(this);
    }
}

}  // namespace engine
