#include "engine/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <box2d/b2_collision.h>
#include <box2d/b2_polygon_shape.h>

#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

namespace {
uint64_t g_nextShapeId = 1;
// Bumped by every change of a category or contact-test mask: pairs whose masks spared them the
// overlap test must then be settled before the next step decides what has begun.
uint64_t g_maskChanges = 0;

bool wantsContact(const PhysicsBody* a, const PhysicsBody* b) {
    return (a->getCategoryBitmask() & b->getContactTestBitmask()) != 0 ||
           (b->getCategoryBitmask() & a->getContactTestBitmask()) != 0;
}

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

b2AABB grown(const b2AABB& box, float by) {
    b2AABB out;
    out.lowerBound = box.lowerBound - b2Vec2(by, by);
    out.upperBound = box.upperBound + b2Vec2(by, by);
    return out;
}

bool finite(const b2AABB& box) {
    return std::isfinite(box.lowerBound.x) && std::isfinite(box.lowerBound.y) &&
           std::isfinite(box.upperBound.x) && std::isfinite(box.upperBound.y);
}

// The overlap test counts boxes closer than their two polygon radii as touching.
constexpr float kRadii = 2 * b2_polygonRadius;
// Boxes apart by more than kRadii + kSlack along some axis, or overlapping by more than kSlack
// along every axis, get the overlap test's answer without running it: the rounding of box
// corners within kRange of the origin is far below kSlack, so the test cannot say otherwise.
constexpr float kSlack = 1.0f / 16;
constexpr float kRange = 4096;
// How far a box reaches beyond its corners for the broad phase: the polygon radius, the
// extension a fresh broad-phase tree gave its boxes (pairs within it were tested), and more
// than the rounding of an approximate placement.
constexpr float kReach = 0.25f;
// The broad phase keeps each box this much bigger (in points), so a box that moves a little
// keeps its place in the sorted list.
constexpr float kFat = 4;
}  // namespace

PhysicsBody* PhysicsBody::createBox(const Size& size, const PhysicsMaterial&, const Vec2& offset) {
    auto* body = new PhysicsBody();
    auto* shape = new PhysicsShape();
    shape->_body = body;
    shape->_size = size;
    shape->_offset = offset;
    shape->_id = g_nextShapeId++;
    body->_shapes.push_back(shape);
    body->autorelease();
    return body;
}

PhysicsBody::~PhysicsBody() {
    for (PhysicsShape* s : _shapes) {
        s->_body = nullptr;
        s->release();
    }
}

void PhysicsBody::setCategoryBitmask(int mask) {
    if (mask == _category) return;
    _category = mask;
    ++g_maskChanges;
}

void PhysicsBody::setContactTestBitmask(int mask) {
    if (mask == _contactTest) return;
    _contactTest = mask;
    ++g_maskChanges;
}

// The world's state, kept between steps so that a running match allocates nothing per frame.
//
// Each shape of a body in the world has a proxy, created when its node enters and gone when it
// leaves. A step places every proxy at its node's world transform; a proxy whose transform is
// the same bit for bit as at the last step has not moved, and a pair of proxies that have not
// moved keeps what the last step found. Pairs with a moved proxy are found again through the
// broad phase, a list of the proxies' fattened boxes sorted by their left edge: a box that moves
// within its fat box keeps its place, and a step in which little moved asks only about the
// moved boxes, while one in which everything moved (the target turning with its stuck knives)
// sweeps the list once.
//
// The overlap test itself is Box2D's (the polygons, transforms and candidate boxes a fresh
// broad phase used), but a pair that is clearly apart or clearly overlapping is settled by a
// box-against-box separating-axis check first, which needs no trigonometry: the proxy's axes
// come straight from its world transform, and its exact Box2D transform is only made when a
// pair is too close to call.
//
// Overlaps are kept as vectors of pairs sorted by shape ids (older shape first). A pair whose
// masks keep it from being reported is not tested: it is kept as a candidate ("deferred") and
// tested only when someone asks for the overlapping pairs, or when a mask change means it may
// now be reported, since its state at the last step then tells a begin from an old overlap.
//
// A proxy whose node leaves keeps its last placement until the next step, so that the pairs
// found before it left can still be tested, and a node put back before the next step keeps its
// overlaps (its new proxy finds them again, and they are not new).
struct PhysicsWorld::Impl {
    enum class State : uint8_t { Free, Live, Leaving };

    // What the broad phase and the clear-case check read of a proxy, packed in one cache line per
    // proxy (indexed like the proxies).
    struct Hot {
        b2Vec2 centre, axis;   // the approximate placement: centre and unit x axis
        float hw = 0, hh = 0;  // half size, as the polygon has it
        float ex = 0, ey = 0;  // half size of its world box
        uint64_t id = 0;
        PhysicsBody* body = nullptr;  // only read while Live: the body may be gone once Leaving
        int32_t rank = 0;             // its place among the live proxies by shape id (equal ids share one)
        State state = State::Free;
        bool moved = false;   // placed for the first time, or moved, at this step
        bool approx = false;  // the approximate placement can settle clear cases
        bool wild = false;    // its box is not finite: paired with every other proxy
    };

    struct Proxy {
        bool placed = false;         // has a placement from a step
        bool listed = false;         // in the broad phase's list
        mutable bool exact = false;  // the exact placement below is up to date
        int32_t next = -1;           // the node's next shape, or the next free slot
        Node* node = nullptr;        // only read while Live, like the shape
        PhysicsShape* shape = nullptr;
        b2Vec2 offset;
        // What the placement was computed from, so an unmoved node costs no more than this.
        AffineTransform world;
        Vec2 anchor;
        b2AABB fat;  // its entry in the broad phase
        // The exact placement, made when a pair is too close to call.
        mutable b2Transform xf;
        mutable b2AABB box;    // the polygon's box
        mutable b2AABB fat01;  // that box grown by the extension of a fresh broad-phase tree
        b2PolygonShape polygon;
    };

    struct Pair {
        uint64_t a, b;  // shape ids, a < b
        int32_t sa, sb;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
        bool sameShapes(const Pair& o) const { return a == o.a && b == o.b; }
    };

    // The broad phase's list: the proxies' fat boxes, sorted by their left edge.
    struct Entry {
        float minX, maxX, minY, maxY;
        int32_t slot;
        bool moved;
    };

    // A memo of node-to-parent transforms by what they are made of (the inputs that
    // Node::getNodeToParentTransform reads): the ancestors shared by many bodies, and nodes that
    // did not change since the last step, cost no trigonometry.
    struct CachedTransform {
        const Node* node = nullptr;
        uint64_t step = 0;  // last used
        float rotation, scaleX, scaleY;
        Vec2 anchor, position;
        Size size;
        AffineTransform t;
    };
    static constexpr size_t kCacheSize = 1024;  // a power of two
    static constexpr size_t kCacheProbes = 8;

    std::vector<Hot> hot;
    std::vector<Proxy> proxies;
    int32_t freeSlots = -1;
    std::vector<int32_t> leaving;  // slots to free once the next step has used them
    std::vector<Entry> entries;
    bool entriesStale = false;  // a proxy joined, left or moved out of its fat box
    bool ranksStale = false;    // a proxy joined or left
    float widest = 0;           // the widest fat box in the list
    uint64_t steps = 0;
    uint64_t maskChangesSeen = 0;
    std::vector<CachedTransform> cache = std::vector<CachedTransform>(kCacheSize);

    std::vector<Pair> pairs;     // overlapping after the last step
    std::vector<Pair> deferred;  // candidates after the last step whose masks spared the test
    // Scratch, kept for its capacity.
    std::vector<int32_t> moved, wild, byId, counts;
    std::vector<Pair> found, foundDeferred, dropped, sortScratch, begun;
    std::vector<RefPtr<PhysicsShape>> keep;
    std::vector<RefPtr<EventListenerPhysicsContact>> listeners;

    mutable bool touchingStale = false;
    mutable std::set<std::pair<uint64_t, uint64_t>> touching;

    const Hot& hotAt(int32_t slot) const { return hot[static_cast<size_t>(slot)]; }
    Hot& hotAt(int32_t slot) { return hot[static_cast<size_t>(slot)]; }
    const Proxy& at(int32_t slot) const { return proxies[static_cast<size_t>(slot)]; }
    Proxy& at(int32_t slot) { return proxies[static_cast<size_t>(slot)]; }

    // --- Membership ---

    int32_t allocate() {
        if (freeSlots < 0) {
            hot.emplace_back();
            proxies.emplace_back();
            return static_cast<int32_t>(proxies.size() - 1);
        }
        int32_t slot = freeSlots;
        freeSlots = at(slot).next;
        return slot;
    }

    void add(Node* node) {
        PhysicsBody* body = node->getPhysicsBody();
        int32_t* link = &node->_physicsSlot;
        for (PhysicsShape* shape : body->getShapes()) {
            int32_t slot = allocate();
            Hot& h = hotAt(slot);
            Proxy& p = at(slot);
            h.state = State::Live;
            h.moved = h.approx = h.wild = false;
            h.id = shape->getId();
            h.body = body;
            h.hw = std::max(shape->getSize().width * 0.5f, 0.01f);
            h.hh = std::max(shape->getSize().height * 0.5f, 0.01f);
            p.placed = p.listed = p.exact = false;
            p.node = node;
            p.shape = shape;
            p.offset.Set(shape->getOffset().x, shape->getOffset().y);
            p.polygon.SetAsBox(h.hw, h.hh, p.offset, 0);
            *link = slot;
            link = &p.next;
        }
        *link = -1;
        ranksStale = true;
    }

    void remove(Node* node) {
        for (int32_t slot = node->_physicsSlot; slot >= 0; slot = at(slot).next) {
            hotAt(slot).state = State::Leaving;
            leaving.push_back(slot);
            entriesStale = ranksStale = true;
        }
        node->_physicsSlot = -1;
    }

    void freeLeaving() {
        for (int32_t slot : leaving) {
            Hot& h = hotAt(slot);
            Proxy& p = at(slot);
            h.state = State::Free;
            h.body = nullptr;
            p.node = nullptr;
            p.shape = nullptr;
            p.next = freeSlots;
            freeSlots = slot;
        }
        leaving.clear();
    }

    // --- Placement ---

    AffineTransform toParent(const Node* node) {
        auto h = static_cast<size_t>((reinterpret_cast<uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15ull >> 54);
        CachedTransform* spare = nullptr;
        for (size_t i = 0; i < kCacheProbes; ++i) {
            CachedTransform& e = cache[(h + i) & (kCacheSize - 1)];
            if (e.node == node) {
                spare = &e;
                break;
            }
            if (!spare && e.step != steps) spare = &e;
        }
        if (!spare) return node->getNodeToParentTransform();
        CachedTransform& e = *spare;
        if (e.node == node && e.step == steps) return e.t;  // already checked at this step
        e.step = steps;
        float rotation = node->getRotation(), scaleX = node->getScaleX(), scaleY = node->getScaleY();
        const Vec2& anchor = node->getAnchorPoint();
        const Vec2& position = node->getPosition();
        const Size& size = node->getContentSize();
        if (e.node == node && sameBits(e.rotation, rotation) && sameBits(e.scaleX, scaleX) &&
            sameBits(e.scaleY, scaleY) && sameBits(e.anchor, anchor) && sameBits(e.position, position) &&
            sameBits(e.size, size))
            return e.t;
        e.node = node;
        e.rotation = rotation;
        e.scaleX = scaleX;
        e.scaleY = scaleY;
        e.anchor = anchor;
        e.position = position;
        e.size = size;
        e.t = node->getNodeToParentTransform();
        return e.t;
    }

    // The same product, in the same order, as Node::getNodeToWorldTransform.
    AffineTransform toWorld(const Node* node) {
        AffineTransform t = toParent(node);
        for (const Node* p = node->getParent(); p; p = p->getParent()) t = toParent(p) * t;
        return t;
    }

    // The transform and box a fresh broad phase gave the proxy: origin at the node's anchor in
    // world space, turned as the world transform turns the node's x axis.
    static void makeExact(const Proxy& p) {
        if (p.exact) return;
        Vec2 origin = p.world.apply(p.anchor);
        p.xf.Set(b2Vec2(origin.x, origin.y), p.world.angle());
        p.polygon.ComputeAABB(&p.box, p.xf, 0);
        p.fat01 = grown(p.box, b2_aabbExtension);
        p.exact = true;
    }

    static void placeApprox(Hot& h, const Proxy& p) {
        Vec2 origin = p.world.apply(p.anchor);
        float len2 = p.world.a * p.world.a + p.world.b * p.world.b;
        h.approx = false;
        if (!(len2 >= 1e-12f) || !std::isfinite(len2)) return;
        float len = std::sqrt(len2);
        h.axis.Set(p.world.a / len, p.world.b / len);
        h.centre.Set(origin.x + h.axis.x * p.offset.x - h.axis.y * p.offset.y,
                     origin.y + h.axis.y * p.offset.x + h.axis.x * p.offset.y);
        h.ex = h.hw * std::fabs(h.axis.x) + h.hh * std::fabs(h.axis.y);
        h.ey = h.hw * std::fabs(h.axis.y) + h.hh * std::fabs(h.axis.x);
        // Every value the corners are made from stays within kRange.
        h.approx = std::fabs(origin.x) <= kRange && std::fabs(origin.y) <= kRange &&
                   std::fabs(p.offset.x) + h.hw <= kRange && std::fabs(p.offset.y) + h.hh <= kRange &&
                   std::fabs(h.centre.x) + h.ex <= kRange && std::fabs(h.centre.y) + h.ey <= kRange;
    }

    // The box the broad phase must cover for this proxy.
    static b2AABB reach(const Hot& h, const Proxy& p) {
        if (!h.approx) return p.fat01;
        b2AABB out;
        out.lowerBound.Set(h.centre.x - h.ex - kReach, h.centre.y - h.ey - kReach);
        out.upperBound.Set(h.centre.x + h.ex + kReach, h.centre.y + h.ey + kReach);
        return out;
    }

    void place() {
        moved.clear();
        wild.clear();
        for (size_t i = 0; i < proxies.size(); ++i) {
            auto slot = static_cast<int32_t>(i);
            Hot& h = hot[i];
            if (h.state != State::Live) continue;
            Proxy& p = proxies[i];
            AffineTransform world = toWorld(p.node);
            Vec2 anchor = p.node->getAnchorPointInPoints();
            if (p.placed && sameBits(world, p.world) && sameBits(anchor, p.anchor)) {
                h.moved = false;
                if (h.wild) wild.push_back(slot);
                continue;
            }
            p.world = world;
            p.anchor = anchor;
            p.exact = false;
            placeApprox(h, p);
            if (!h.approx) makeExact(p);
            b2AABB need = reach(h, p);
            bool wasWild = h.wild;
            h.wild = !finite(need);
            if (h.wild) {
                wild.push_back(slot);
            } else if (!p.placed || wasWild || !p.fat.Contains(need)) {
                p.fat = grown(need, kFat);
                entriesStale = true;
            }
            if (h.wild != wasWild) entriesStale = true;
            p.placed = true;
            h.moved = true;
            moved.push_back(slot);
        }
    }

    // Numbers the live proxies by shape id, so that pairs sort by bucket rather than by compare.
    void rankProxies() {
        if (!ranksStale) return;
        byId.clear();
        for (size_t i = 0; i < hot.size(); ++i)
            if (hot[i].state == State::Live) byId.push_back(static_cast<int32_t>(i));
        std::sort(byId.begin(), byId.end(),
                  [this](int32_t x, int32_t y) { return hotAt(x).id < hotAt(y).id; });
        int32_t rank = -1;
        uint64_t last = 0;
        for (int32_t slot : byId) {
            Hot& h = hotAt(slot);
            if (rank < 0 || h.id != last) ++rank;
            h.rank = rank;
            last = h.id;
        }
        ranksStale = false;
    }

    // Brings the broad phase's list up to date: drops proxies that left or went wild, adds those
    // placed for the first time, takes the boxes and moved marks, and sorts by left edge. The
    // list was sorted at the last step, so the insertion sort does little when little moved.
    void refreshEntries() {
        if (!entriesStale && moved.empty()) return;
        size_t kept = 0;
        for (const Entry& e : entries) {
            const Hot& h = hotAt(e.slot);
            Proxy& p = at(e.slot);
            if (h.state != State::Live || h.wild) {
                p.listed = false;
                continue;
            }
            entries[kept++] = {p.fat.lowerBound.x,
                               p.fat.upperBound.x,
                               p.fat.lowerBound.y,
                               p.fat.upperBound.y,
                               e.slot,
                               h.moved};
        }
        entries.resize(kept);
        if (entriesStale) {
            for (int32_t s : moved) {
                Proxy& p = at(s);
                if (p.listed || hotAt(s).wild) continue;
                p.listed = true;
                entries.push_back({p.fat.lowerBound.x, p.fat.upperBound.x, p.fat.lowerBound.y,
                                   p.fat.upperBound.y, s, true});
            }
            for (size_t i = 1; i < entries.size(); ++i) {
                Entry e = entries[i];
                size_t j = i;
                for (; j > 0 && entries[j - 1].minX > e.minX; --j) entries[j] = entries[j - 1];
                entries[j] = e;
            }
        }
        widest = 0;
        for (const Entry& e : entries) widest = std::max(widest, e.maxX - e.minX);
        entriesStale = false;
    }

    // --- The overlap test ---

    enum class Verdict { Apart, Overlapping, Unsure };

    // A separating-axis check of the two boxes on their own four axes, with kSlack to spare.
    static Verdict clearCase(const Hot& a, const Hot& b) {
        b2Vec2 d = b.centre - a.centre;
        if (std::fabs(d.x) > a.ex + b.ex + kRadii + kSlack || std::fabs(d.y) > a.ey + b.ey + kRadii + kSlack)
            return Verdict::Apart;
        b2Vec2 au = a.axis, av(-a.axis.y, a.axis.x), bu = b.axis, bv(-b.axis.y, b.axis.x);
        float r11 = std::fabs(b2Dot(au, bu)), r12 = std::fabs(b2Dot(au, bv));
        float r21 = std::fabs(b2Dot(av, bu)), r22 = std::fabs(b2Dot(av, bv));
        float g1 = std::fabs(b2Dot(d, au)) - (a.hw + b.hw * r11 + b.hh * r12);
        float g2 = std::fabs(b2Dot(d, av)) - (a.hh + b.hw * r21 + b.hh * r22);
        float g3 = std::fabs(b2Dot(d, bu)) - (b.hw + a.hw * r11 + a.hh * r21);
        float g4 = std::fabs(b2Dot(d, bv)) - (b.hh + a.hw * r12 + a.hh * r22);
        float gap = std::max(std::max(g1, g2), std::max(g3, g4));
        if (gap > kRadii + kSlack) return Verdict::Apart;
        if (gap < -kSlack) return Verdict::Overlapping;
        return Verdict::Unsure;
    }

    Verdict clearCase(int32_t older, int32_t newer) const {
        const Hot& a = hotAt(older);
        const Hot& b = hotAt(newer);
        return a.approx && b.approx ? clearCase(a, b) : Verdict::Unsure;
    }

    // What a fresh broad phase and Box2D's overlap test made of the pair: a candidate when the
    // older shape's box meets the other's grown box, then the polygons tested.
    bool testedTouch(int32_t older, int32_t newer) const {
        const Proxy& a = at(older);
        const Proxy& b = at(newer);
        makeExact(a);
        makeExact(b);
        if (!b2TestOverlap(b.fat01, a.box)) return false;
        return b2TestOverlap(&a.polygon, 0, &b.polygon, 0, a.xf, b.xf);
    }

    bool touches(const Pair& q) const {
        Verdict v = clearCase(q.sa, q.sb);
        return v == Verdict::Unsure ? testedTouch(q.sa, q.sb) : v == Verdict::Overlapping;
    }

    // --- Pairs ---

    // Both proxies are still in the world and did not move: the pair stands as it was.
    bool stands(const Pair& q) const {
        const Hot& a = hotAt(q.sa);
        const Hot& b = hotAt(q.sb);
        return a.state == State::Live && b.state == State::Live && !a.moved && !b.moved;
    }

    // Sorts pairs of live proxies by shape ids: into buckets by the older shape's rank, then by
    // the newer shape within each (a bucket holds the few shapes one shape touches).
    void sortPairs(std::vector<Pair>& list) {
        if (list.size() < 64) {
            std::sort(list.begin(), list.end());
            return;
        }
        counts.assign(byId.size() + 1, 0);
        for (const Pair& q : list) ++counts[static_cast<size_t>(hotAt(q.sa).rank) + 1];
        for (size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
        sortScratch.resize(list.size());
        for (const Pair& q : list)
            sortScratch[static_cast<size_t>(counts[static_cast<size_t>(hotAt(q.sa).rank)]++)] = q;
        // counts[r] is now where bucket r ends.
        size_t start = 0;
        for (size_t r = 0; r < counts.size() && start < sortScratch.size(); ++r) {
            auto end = static_cast<size_t>(counts[r]);
            for (size_t i = start + 1; i < end; ++i) {
                Pair q = sortScratch[i];
                size_t j = i;
                for (; j > start && sortScratch[j - 1].b > q.b; --j) sortScratch[j] = sortScratch[j - 1];
                sortScratch[j] = q;
            }
            start = std::max(start, end);
        }
        list.swap(sortScratch);
    }

    // A mask changed since the last step: candidates spared the test then may be reported now,
    // so find which of them overlapped (at the placements of that step, still held).
    void settleDeferred() {
        found.clear();
        for (const Pair& q : deferred)
            if (touches(q)) found.push_back(q);
        deferred.clear();
        mergeInto(pairs, found);
    }

    // A candidate pair with at least one moved proxy, met once.
    void consider(int32_t s, int32_t o) {
        const Hot& p = hotAt(s);
        const Hot& q = hotAt(o);
        if (p.body == q.body) return;  // also one proxy met twice
        bool pOlder = p.id < q.id;
        int32_t older = pOlder ? s : o, newer = pOlder ? o : s;
        Verdict v = clearCase(older, newer);
        if (v == Verdict::Apart) return;
        Pair pair{hotAt(older).id, hotAt(newer).id, older, newer};
        if (!wantsContact(p.body, q.body))
            foundDeferred.push_back(pair);  // to be tested if anyone asks
        else if (v == Verdict::Overlapping || testedTouch(older, newer))
            found.push_back(pair);
    }

    static bool meets(const Entry& e, const b2AABB& box) {
        return e.minX <= box.upperBound.x && e.maxX >= box.lowerBound.x && e.minY <= box.upperBound.y &&
               e.maxY >= box.lowerBound.y;
    }

    // Every pair of listed proxies whose fat boxes meet and one of which moved.
    void sweep() {
        const size_t n = entries.size();
        for (size_t i = 0; i < n; ++i) {
            const Entry& e = entries[i];
            for (size_t j = i + 1; j < n && entries[j].minX <= e.maxX; ++j) {
                const Entry& f = entries[j];
                if ((!e.moved && !f.moved) || f.minY > e.maxY || f.maxY < e.minY) continue;
                consider(e.slot, f.slot);
            }
        }
    }

    // The same pairs, found from the moved proxies only: a box that meets this one starts at
    // most `widest` to its left.
    void queryMoved() {
        for (int32_t s : moved) {
            if (hotAt(s).wild) continue;
            const b2AABB& fat = at(s).fat;
            float from = fat.lowerBound.x - widest;
            auto it = std::lower_bound(entries.begin(), entries.end(), from,
                                       [](const Entry& e, float x) { return e.minX < x; });
            for (; it != entries.end() && it->minX <= fat.upperBound.x; ++it) {
                if (it->slot == s || !meets(*it, fat)) continue;
                if (it->moved && hotAt(it->slot).id < hotAt(s).id) continue;  // its own query meets the pair
                consider(s, it->slot);
            }
        }
    }

    // Wild proxies (a box with no finite bounds) meet every other proxy.
    void pairWild() {
        for (int32_t w : wild) {
            const Hot& p = hotAt(w);
            for (size_t i = 0; i < hot.size(); ++i) {
                const Hot& q = hot[i];
                auto o = static_cast<int32_t>(i);
                if (o == w || q.state != State::Live || (!p.moved && !q.moved)) continue;
                if (q.wild && q.id < p.id) continue;
                consider(w, o);
            }
        }
    }

    // Keeps the pairs that stand, in order, and moves the others to `gone` (when given).
    void keepStanding(std::vector<Pair>& list, std::vector<Pair>* gone) {
        size_t kept = 0;
        for (const Pair& q : list) {
            if (stands(q))
                list[kept++] = q;
            else if (gone)
                gone->push_back(q);
        }
        list.resize(kept);
    }

    // Merges the sorted `add` into the sorted `list`, from the back, in place.
    static void mergeInto(std::vector<Pair>& list, const std::vector<Pair>& add) {
        if (add.empty()) return;
        size_t i = list.size(), j = add.size();
        list.resize(i + j);
        for (size_t w = i + j; j > 0;) {
            if (i > 0 && add[j - 1] < list[i - 1])
                list[--w] = list[--i];
            else
                list[--w] = add[--j];
        }
    }

    // The pairs of this step: those that stand, and those of moved proxies found again.
    void findPairs() {
        found.clear();
        foundDeferred.clear();
        dropped.clear();
        begun.clear();
        if (moved.empty() && leaving.empty()) return;  // every pair stands
        keepStanding(pairs, &dropped);
        keepStanding(deferred, nullptr);
        if (moved.empty()) return;
        if (moved.size() * 4 < entries.size())
            queryMoved();
        else
            sweep();
        pairWild();
        sortPairs(found);
        sortPairs(foundDeferred);

        // Begun: found now, not overlapping after the last step (then it would be among the
        // pairs that no longer stand). Both lists are sorted.
        auto old = dropped.begin();
        for (const Pair& q : found) {
            while (old != dropped.end() && *old < q) ++old;
            if (old == dropped.end() || !old->sameShapes(q)) begun.push_back(q);
        }
        mergeInto(pairs, found);
        mergeInto(deferred, foundDeferred);
    }

    // --- Reports ---

    // The shapes and listeners are held in locals for the report (the members only lend their
    // capacity), so a handler that steps the world again cannot pull them from under it.
    void report() {
        std::vector<RefPtr<PhysicsShape>> shapes;
        shapes.swap(keep);
        for (const Pair& q : begun) {
            shapes.emplace_back(at(q.sa).shape);
            shapes.emplace_back(at(q.sb).shape);
        }
        std::vector<RefPtr<EventListenerPhysicsContact>> active;
        active.swap(listeners);
        for (auto* l : Director::getInstance()->getEventDispatcher()->activeContactListeners())
            active.emplace_back(l);
        for (size_t k = 0; k + 1 < shapes.size(); k += 2) {
            PhysicsShape* a = shapes[k].get();
            PhysicsShape* b = shapes[k + 1].get();
            PhysicsContact contact;
            contact._a = a;
            contact._b = b;
            for (auto& l : active) {
                if (!a->getBody() || !a->getBody()->getNode() || !b->getBody() || !b->getBody()->getNode())
                    break;
                if (l->isRegistered() && l->onContactBegin) l->onContactBegin(contact);
            }
        }
        active.clear();
        listeners.swap(active);
        shapes.clear();
        keep.swap(shapes);
    }

    const std::set<std::pair<uint64_t, uint64_t>>& overlapping() const {
        if (!touchingStale) return touching;
        touching.clear();
        for (const Pair& q : pairs) touching.emplace(q.a, q.b);
        for (const Pair& q : deferred)
            if (touches(q)) touching.emplace(q.a, q.b);
        touchingStale = false;
        return touching;
    }
};

PhysicsWorld::PhysicsWorld(Scene*) : _impl(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
    for (size_t i = 0; i < _impl->proxies.size(); ++i) {
        if (_impl->hot[i].state != Impl::State::Live) continue;
        Node* node = _impl->proxies[i].node;
        node->_physicsWorld = nullptr;
        node->_physicsSlot = -1;
    }
}

void PhysicsWorld::nodeEntered(Node* node) {
    if (node->_physicsWorld || !node->getPhysicsBody()) return;
    Scene* scene = node->getScene();
    PhysicsWorld* world = scene ? scene->getPhysicsWorld() : nullptr;
    if (!world) return;
    world->_impl->add(node);
    node->_physicsWorld = world;
}

void PhysicsWorld::nodeLeft(Node* node) {
    _impl->remove(node);
    node->_physicsWorld = nullptr;
}

const std::set<std::pair<uint64_t, uint64_t>>& PhysicsWorld::overlappingPairs() const {
    return _impl->overlapping();
}

void PhysicsWorld::step() {
    Impl& w = *_impl;
    ++w.steps;
    if (w.maskChangesSeen != g_maskChanges) {
        w.settleDeferred();
        w.maskChangesSeen = g_maskChanges;
    }
    w.place();
    w.rankProxies();
    w.refreshEntries();
    w.findPairs();
    w.freeLeaving();
    w.touchingStale = true;
    // A handler may remove bodies; later pairs whose shape lost its node are skipped.
    if (!w.begun.empty()) w.report();
}

}  // namespace engine
