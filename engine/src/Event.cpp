/*
 * Delivers touches and keys to registered listeners and gathers the active contact listeners. A
 * touch is offered to listeners in priority order when it begins; those whose onTouchBegan returns
 * true claim it, and only claimers hear of its moves and its end. Claims are kept in _touches
 * under the touch id until the touch ends or is cancelled. Callbacks may add or remove listeners,
 * so each dispatch walks its own copy of references and checks again before each call.
 */
#include "engine/Event.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* l = new EventListenerKeyboard();
    l->autorelease();
    return l;
}

EventListenerPhysicsContact* EventListenerPhysicsContact::create() {
    auto* l = new EventListenerPhysicsContact();
    l->autorelease();
    return l;
}

EventDispatcher::EventDispatcher() = default;
EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    // A listener can be registered only once at a time; it must be removed before it can move to
    // another node or priority.
    if (!listener || !node || listener->_registered) return;
    // The dispatcher's own reference, given back when the listener is removed.
    listener->retain();
    listener->_registered = true;
    listener->_node = node;
    listener->_fixedPriority = 0;
    listener->_order = _nextOrder++;
    _listeners.push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    // Zero is refused because scene graph listeners carry that value; fixed ones must sort clearly
    // before or after them.
    if (!listener || listener->_registered || fixedPriority == 0) return;
    listener->retain();
    listener->_registered = true;
    listener->_node = nullptr;
    listener->_fixedPriority = fixedPriority;
    listener->_order = _nextOrder++;
    _listeners.push_back(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it == _listeners.end()) return;
    _listeners.erase(it);
    // The flags are cleared before the release, which may destroy the listener. A dispatch that
    // still holds a copy sees it as unregistered and skips it.
    listener->_registered = false;
    listener->_node = nullptr;
    listener->release();
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    // Collected first, because removeEventListener() erases from the list being walked.
    std::vector<EventListener*> doomed;
    for (EventListener* l : _listeners)
        if (l->_node == node) doomed.push_back(l);
    for (EventListener* l : doomed) removeEventListener(l);
    if (recursive)
        for (Node* child : node->getChildren()) removeEventListenersForTarget(child, true);
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<EventListener*> all;
    // Swapped out first, so a release that calls back into the dispatcher finds an empty list and
    // can't disturb this loop.
    all.swap(_listeners);
    for (EventListener* l : all) {
        l->_registered = false;
        l->_node = nullptr;
        l->release();
    }
    _touches.clear();
}

std::vector<EventListenerTouchOneByOne*> EventDispatcher::touchListenersInOrder() const {
    Scene* scene = Director::getInstance()->getRunningScene();
    std::unordered_map<const Node*, size_t> drawIndex;
    if (scene) {
        size_t i = 0;
        // Numbers the nodes as they are drawn. A node outside the running scene gets no number,
        // and its listeners are left out below.
        visitInDrawOrder(scene, [&](Node* n) { drawIndex[n] = i++; });
    }
    struct Entry {
        EventListenerTouchOneByOne* listener;
        int group;      // 0: negative fixed priority, 1: scene graph, 2: positive fixed priority
        long long key;  // order within the group
        uint64_t order;
    };
    std::vector<Entry> entries;
    for (EventListener* l : _listeners) {
        if (l->_kind != EventListener::Kind::TouchOneByOne || !l->_enabled) continue;
        auto* t = static_cast<EventListenerTouchOneByOne*>(l);
        if (l->_node) {
            auto found = drawIndex.find(l->_node);
            if (found == drawIndex.end() || !l->_node->isRunning() || !l->_node->isVisibleInTree()) continue;
            // Front first: the later a node is drawn, the earlier it is asked.
            entries.push_back({t, 1, -static_cast<long long>(found->second), l->_order});
        } else {
            entries.push_back({t, l->_fixedPriority < 0 ? 0 : 2, l->_fixedPriority, l->_order});
        }
    }
    // For example, fixed priorities -5 and 3 and nodes drawn at 0 and 2 are asked in the order -5,
    // node 2 (key -2), node 0, then 3. Equal keys fall back to registration order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.key != b.key) return a.key < b.key;
        return a.order < b.order;
    });
    std::vector<EventListenerTouchOneByOne*> out;
    out.reserve(entries.size());
    for (const Entry& e : entries) out.push_back(e.listener);
    return out;
}

void EventDispatcher::dispatchTouch(TouchPhase phase, int touchId, const Vec2& location) {
    Event event(Event::Type::Touch);
    if (phase == TouchPhase::Began) {
        // The id is still in use, so its old claimers get a cancel before the new touch replaces
        // theirs.
        if (_touches.count(touchId)) dispatchTouch(TouchPhase::Cancelled, touchId, location);
        ActiveTouch& active = _touches[touchId];
        active.touch._id = touchId;
        active.touch._location = active.touch._previous = active.touch._start = location;
        // References keep the listeners alive even if a callback removes them.
        std::vector<RefPtr<EventListenerTouchOneByOne>> order;
        for (auto* l : touchListenersInOrder()) order.emplace_back(l);
        for (auto& l : order) {
            if (!l->isRegistered() || !l->isEnabled() || !l->onTouchBegan) continue;
            // A listener may remove others (or close a screen); skip those that went away.
            if (l->getAssociatedNode() && !l->getAssociatedNode()->isRunning()) continue;
            if (!l->onTouchBegan(&_touches[touchId].touch, &event)) continue;
            // Looked up again because the callback may have cleared the touches, for example
            // through removeAllEventListeners(); then there is nothing left to claim.
            auto it = _touches.find(touchId);
            if (it == _touches.end()) return;
            it->second.claimed.push_back(l);
            // Only a listener that claimed the touch can end the search here. Without swallowing,
            // the next ones are asked too, so one touch can have several claimers.
            if (l->isSwallowTouches() || event.isStopped()) break;
        }
        auto it = _touches.find(touchId);
        // With no claimer the entry is dropped, and later events for this id are ignored.
        if (it != _touches.end() && it->second.claimed.empty()) _touches.erase(it);
        return;
    }

    auto it = _touches.find(touchId);
    if (it == _touches.end()) return;
    it->second.touch._previous = it->second.touch._location;
    it->second.touch._location = location;
    // Copied, because the entry may be erased just below or by a callback.
    Touch touch = it->second.touch;
    std::vector<RefPtr<EventListenerTouchOneByOne>> claimed = it->second.claimed;
    // The entry goes before the callbacks run, so a callback that begins a touch with the same id
    // starts clean.
    if (phase != TouchPhase::Moved) _touches.erase(it);
    for (auto& l : claimed) {
        if (!l->isRegistered()) continue;
        if (phase == TouchPhase::Moved) {
            // Still claimed? A scrolling parent may have taken the touch meanwhile.
            auto now = _touches.find(touchId);
            // A callback ended the touch during this move, so the remaining claimers have nothing
            // to follow.
            if (now == _touches.end()) break;
            auto& list = now->second.claimed;
            if (std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == l.get(); }) ==
                list.end())
                continue;
            if (l->onTouchMoved) l->onTouchMoved(&touch, &event);
        } else if (phase == TouchPhase::Ended) {
            if (l->onTouchEnded) l->onTouchEnded(&touch, &event);
        } else {
            if (l->onTouchCancelled) l->onTouchCancelled(&touch, &event);
        }
    }
}

void EventDispatcher::cancelTouchFor(EventListener* listener, int touchId) {
    auto it = _touches.find(touchId);
    if (it == _touches.end()) return;
    auto& list = it->second.claimed;
    auto found = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == listener; });
    if (found == list.end()) return;
    // Keeps the listener alive through its callback. Its claim is erased first, so it hears no
    // more of this touch, while other claimers keep theirs.
    RefPtr<EventListenerTouchOneByOne> l = *found;
    list.erase(found);
    Touch touch = it->second.touch;
    Event event(Event::Type::Touch);
    if (l->onTouchCancelled) l->onTouchCancelled(&touch, &event);
}

void EventDispatcher::transferTouch(EventListener* from, EventListenerTouchOneByOne* to, int touchId) {
    auto it = _touches.find(touchId);
    if (it == _touches.end() || !to) return;
    auto& list = it->second.claimed;
    // The new claimer is added before the old one is cancelled, so it is already in place when
    // that callback runs. It gets no onTouchBegan, and if a move is being dispatched, a newly
    // added claimer starts with the next event.
    if (std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == to; }) == list.end())
        list.emplace_back(to);
    cancelTouchFor(from, touchId);
}

void EventDispatcher::dispatchKey(KeyCode keyCode, bool pressed) {
    Event event(Event::Type::Keyboard);
    std::vector<RefPtr<EventListenerKeyboard>> targets;
    // Keys go out in registration order; fixed priority plays no part here.
    for (EventListener* l : _listeners) {
        if (l->_kind != EventListener::Kind::Keyboard || !l->_enabled) continue;
        // A listener tied to a node hears keys only while that node is running; one without a node
        // has no such limit.
        if (l->_node && !l->_node->isRunning()) continue;
        targets.emplace_back(static_cast<EventListenerKeyboard*>(l));
    }
    for (auto& l : targets) {
        if (!l->isRegistered()) continue;
        auto& handler = pressed ? l->onKeyPressed : l->onKeyReleased;
        if (handler) handler(keyCode, &event);
        if (event.isStopped()) break;
    }
}

namespace {
bool activeContactListener(const EventListener* l) {
    if (l->getKind() != EventListener::Kind::PhysicsContact || !l->isEnabled()) return false;
    return !l->getAssociatedNode() || l->getAssociatedNode()->isRunning();
}
}  // namespace

// Appends to out without clearing it, and the references keep the listeners alive for as long as
// the caller holds them.
void EventDispatcher::appendActiveContactListeners(
    std::vector<RefPtr<EventListenerPhysicsContact>>& out) const {
    for (EventListener* l : _listeners)
        if (activeContactListener(l)) out.emplace_back(static_cast<EventListenerPhysicsContact*>(l));
}

}  // namespace engine
