#include "engine/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

// All distances are in points.
// The overlap test counts boxes closer than their two polygon radii as touching.
constexpr float kRadii = 2 * b2_polygonRadius;
// Boxes apart by more than kRadii + kSlack, or overlapping by more than kSlack on every axis,
// get the overlap test's answer without running it: rounding the corners of boxes within kRange
// of the origin costs far less than kSlack, so the test cannot say otherwise.
constexpr float kSlack = 1.0f / 16;
constexpr float kRange = 4096;
// How far a box's approximate world box may be from its exact one, plus the polygon radius and
// the extension a fresh broad-phase tree gave its boxes (a pair within it was tested).
constexpr float kReach = 0.25f;
// Pairs closer than this are watched; a box that strays more than kFreeAt from the way the
// others move may meet a pair that is not, so from then on it is checked against every box.
constexpr float kSkin = 16;
constexpr float kFreeAt = (kSkin - kRadii - kSlack) / 2;
// Added to the stray of a box that moved, for the rounding of the sums that measure it.
constexpr float kRound = 1.0f / 64;
// Boxes that move together, as the common motion of a step, stray less than this.
constexpr float kTogether = 1.0f / 8;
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
// Each shape of a body in the world has a proxy, made when its node enters and gone when it
// leaves. A step places every proxy at its node's world transform; a proxy whose transform is
// the same bit for bit as at the last step has not moved, and a pair of proxies that have not
// moved keeps what the last step found.
//
// The broad phase is a watch list: every pair closer than kSkin, sorted by shape ids (older
// shape first), with what is known of it (apart, touching, or untested because its masks can
// never report it). It is built by sweeping the boxes sorted by their left edge, and then kept:
// each step finds the motion most proxies share (none, or the target turning with its stuck
// knives) and adds to each proxy how far it strayed from it. Two proxies that strayed less than
// kSkin between them since the build cannot have met a pair that is not watched; a proxy that
// strayed further (the knife in flight, a box left behind by a turning target) or joined since
// is "free" and checked against every other proxy each step, until enough are free that the list
// is built again. A watched pair keeps its state while the two strayed less than its margin
// (how far it was from a change); pairs too close to call are tested whenever one moves.
//
// The overlap test itself is Box2D's (the polygons, transforms and candidate boxes a fresh
// broad phase used), but a clear case (apart by more than kRadii + kSlack, or overlapping by more
// than kSlack on every axis of a separating-axis check) is settled from the proxy's approximate
// placement: its centre and axes, taken straight from the world transform without
// trigonometry. Only a close call makes the exact transform and runs the test.
//
// A proxy whose node leaves keeps its last placement until the next step, so that the pairs
// found before it left can still be tested, and a node put back before the next step keeps its
// overlaps (its new proxy finds them again, and they are not new).
struct PhysicsWorld::Impl {
    enum class State : uint8_t { Free, Live, Leaving };
    enum class Contact : uint8_t { Apart, Touching, Untested };

    // What the broad phase and the clear cases read of a proxy (indexed like the proxies).
    struct Hot {
        b2Vec2 centre{0, 0}, axis{1, 0};          // the approximate placement: centre and unit x axis
        b2Vec2 lastCentre{0, 0}, lastAxis{1, 0};  // the same at the step before
        float hw = 0, hh = 0;                     // half size, as the polygon has it
        float ex = 0, ey = 0;                     // half size of its world box
        float radius = 0;                         // half diagonal
        uint64_t id = 0;
        PhysicsBody* body = nullptr;  // only read while Live: the body may be gone once Leaving
        int32_t rank = 0;             // its place among the live proxies by shape id (equal ids share one)
        State state = State::Free;
        bool moved = false;      // placed for the first time, or moved, at this step
        bool approx = false;     // the approximate placement can settle clear cases
        bool wasApprox = false;  // and could at the step before
        bool fresh = false;      // placed for the first time at this step
        bool free = false;       // checked against every other proxy (see above)
    };

    struct Proxy {
        bool placed = false;         // has a placement from a step
        mutable bool exact = false;  // the exact placement below is up to date
        int32_t next = -1;           // the node's next shape, or the next free slot
        Node* node = nullptr;        // only read while Live, like the shape
        PhysicsShape* shape = nullptr;
        std::vector<int32_t> chain;  // links from the node up to the scene
        b2Vec2 offset{0, 0};
        // What the placement was computed from, so an unmoved node costs no more than this.
        AffineTransform world;
        Vec2 anchor;
        // The exact placement, made when a pair is too close to call.
        mutable b2Transform xf;
        mutable b2AABB box;    // the polygon's box
        mutable b2AABB fat01;  // that box grown by the extension of a fresh broad-phase tree
        b2PolygonShape polygon;
    };

    struct Pair {
        uint64_t a = 0, b = 0;  // shape ids, a < b
        int32_t sa = 0, sb = 0;
        // The state stands while the two strays add up to less: their strays when it was found
        // plus how far it was from changing (-inf: it has to be found again when one moves).
        float limit = -std::numeric_limits<float>::infinity();
        Contact state = Contact::Apart;  // as found then
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
        bool sameShapes(const Pair& o) const { return a == o.a && b == o.b; }
    };

    // The sweep's list: boxes grown by half the skin, sorted by their left edge.
    struct Entry {
        float minX, maxX, minY, maxY;
        int32_t slot;
    };

    // A rigid motion of one step: x -> R(c, s)(x - from) + to, or none.
    struct Motion {
        bool none = true;
        float c = 1, s = 0;
        b2Vec2 from{0, 0}, to{0, 0};
    };

    // The nodes from each proxy's node up to the scene. A node's chain cannot change while its
    // shapes are in the world (taking a node or an ancestor out makes it leave), so each proxy
    // keeps its chain as indices into this table, which holds every node once with the inputs
    // of its node-to-parent transform (what Node::getNodeToParentTransform reads) and that
    // transform: each node is checked once per step, and a proxy none of whose nodes changed
    // costs nothing more.
    struct Link {
        const Node* node = nullptr;
        int32_t refs = 0;  // proxies whose chain holds it (none: the link is free)
        int32_t nextFree = -1;
        bool changed = false;  // its inputs changed at this step
        float rotation = 0, scaleX = 0, scaleY = 0;
        Vec2 anchor, position;
        Size size;
        AffineTransform t;
    };

    std::vector<Hot> hot;
    std::vector<Proxy> proxies;
    // Per slot, for the watch list's review: kMoved or kGone, and the stray from the common
    // motion since the watch list was built.
    static constexpr uint8_t kMoved = 1, kGone = 2;
    std::vector<uint8_t> marks;
    std::vector<float> strays;
    int32_t freeSlots = -1;
    std::vector<int32_t> leaving;  // slots to free once the next step has used them
    bool ranksStale = false;       // a proxy joined or left
    uint64_t maskChangesSeen = 0;
    std::vector<Link> links;
    int32_t freeLinks = -1;
    // Node to link, open addressing with linear probing; -1 is empty. Its size is a power of two
    // kept at least twice the number of links.
    std::vector<int32_t> linkOf = std::vector<int32_t>(64, -1);
    size_t linkCount = 0;

    std::vector<Pair> pairs;  // the watch list
    // Scratch, kept for its capacity.
    std::vector<int32_t> moved, loose, byId, counts;
    std::vector<Entry> entries;
    std::vector<Pair> found, dropped, sortScratch, begun, begunLoose;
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
            marks.push_back(kGone);
            strays.push_back(0);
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
            h.moved = h.approx = h.wasApprox = h.fresh = h.free = false;
            strays[static_cast<size_t>(slot)] = 0;
            h.id = shape->getId();
            h.body = body;
            h.hw = std::max(shape->getSize().width * 0.5f, 0.01f);
            h.hh = std::max(shape->getSize().height * 0.5f, 0.01f);
            h.radius = std::sqrt(h.hw * h.hw + h.hh * h.hh);
            p.placed = p.exact = false;
            p.node = node;
            p.shape = shape;
            p.chain.clear();
            for (const Node* n = node; n; n = n->getParent()) p.chain.push_back(holdLink(n));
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
            marks[static_cast<size_t>(slot)] = kGone;
            for (int32_t l : at(slot).chain) dropLink(l);
            leaving.push_back(slot);
            ranksStale = true;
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

    size_t home(const Node* node) const {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15ull) &
               (linkOf.size() - 1);
    }

    // The node's link, made if it has none; one more proxy holds it.
    int32_t holdLink(const Node* node) {
        size_t i = home(node);
        for (; linkOf[i] >= 0; i = (i + 1) & (linkOf.size() - 1)) {
            Link& l = links[static_cast<size_t>(linkOf[i])];
            if (l.node == node) {
                ++l.refs;
                return linkOf[i];
            }
        }
        int32_t index = freeLinks;
        if (index >= 0) {
            freeLinks = links[static_cast<size_t>(index)].nextFree;
        } else {
            index = static_cast<int32_t>(links.size());
            links.emplace_back();
        }
        Link& l = links[static_cast<size_t>(index)];
        l = Link();
        l.node = node;
        l.refs = 1;
        l.changed = true;
        l.t = node->getNodeToParentTransform();
        readInputs(l);
        linkOf[i] = index;
        if (++linkCount * 2 > linkOf.size()) rehash(linkOf.size() * 2);
        return index;
    }

    void dropLink(int32_t index) {
        Link& l = links[static_cast<size_t>(index)];
        if (--l.refs > 0) return;
        // Take it out of the table, moving later entries of its run back (linear probing).
        const size_t mask = linkOf.size() - 1;
        size_t i = home(l.node);
        while (linkOf[i] != index) i = (i + 1) & mask;
        for (size_t j = (i + 1) & mask; linkOf[j] >= 0; j = (j + 1) & mask) {
            size_t h = home(links[static_cast<size_t>(linkOf[j])].node);
            // Entry j may fill the hole at i when its home is not in (i, j].
            if (((j - h) & mask) >= ((j - i) & mask)) {
                linkOf[i] = linkOf[j];
                i = j;
            }
        }
        linkOf[i] = -1;
        --linkCount;
        l.node = nullptr;
        l.nextFree = freeLinks;
        freeLinks = index;
    }

    void rehash(size_t size) {
        linkOf.assign(size, -1);
        for (size_t k = 0; k < links.size(); ++k) {
            if (links[k].refs <= 0) continue;
            size_t i = home(links[k].node);
            while (linkOf[i] >= 0) i = (i + 1) & (size - 1);
            linkOf[i] = static_cast<int32_t>(k);
        }
    }

    static void readInputs(Link& l) {
        l.rotation = l.node->getRotation();
        l.scaleX = l.node->getScaleX();
        l.scaleY = l.node->getScaleY();
        l.anchor = l.node->getAnchorPoint();
        l.position = l.node->getPosition();
        l.size = l.node->getContentSize();
    }

    // Checks every node once: a node whose inputs changed gets its transform again.
    void checkLinks() {
        for (Link& l : links) {
            if (l.refs <= 0) continue;
            const Node* n = l.node;
            l.changed = !sameBits(l.rotation, n->getRotation()) || !sameBits(l.scaleX, n->getScaleX()) ||
                        !sameBits(l.scaleY, n->getScaleY()) || !sameBits(l.anchor, n->getAnchorPoint()) ||
                        !sameBits(l.position, n->getPosition()) || !sameBits(l.size, n->getContentSize());
            if (!l.changed) continue;
            readInputs(l);
            l.t = n->getNodeToParentTransform();
        }
    }

    // The same product, in the same order, as Node::getNodeToWorldTransform.
    AffineTransform toWorld(const Proxy& p) const {
        AffineTransform t = links[static_cast<size_t>(p.chain[0])].t;
        for (size_t k = 1; k < p.chain.size(); ++k) t = links[static_cast<size_t>(p.chain[k])].t * t;
        return t;
    }

    bool chainChanged(const Proxy& p) const {
        for (int32_t l : p.chain)
            if (links[static_cast<size_t>(l)].changed) return true;
        return false;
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

    void place() {
        moved.clear();
        for (size_t i = 0; i < proxies.size(); ++i) {
            Hot& h = hot[i];
            marks[i] = h.state == State::Live ? 0 : kGone;
            if (h.state != State::Live) continue;
            Proxy& p = proxies[i];
            h.lastCentre = h.centre;
            h.lastAxis = h.axis;
            h.wasApprox = h.approx;
            h.fresh = !p.placed;
            h.moved = false;
            if (p.placed && !chainChanged(p)) continue;
            AffineTransform world = toWorld(p);
            Vec2 anchor = p.node->getAnchorPointInPoints();
            if (p.placed && sameBits(world, p.world) && sameBits(anchor, p.anchor)) continue;
            p.world = world;
            p.anchor = anchor;
            p.exact = false;
            placeApprox(h, p);
            if (!h.approx) makeExact(p);
            p.placed = true;
            h.moved = true;
            marks[i] = kMoved;
            moved.push_back(static_cast<int32_t>(i));
        }
    }

    // --- Stray from the common motion ---

    static Motion motionOf(const Hot& h) {
        Motion m;
        m.none = false;
        m.c = b2Dot(h.lastAxis, h.axis);
        m.s = b2Cross(h.lastAxis, h.axis);
        m.from = h.lastCentre;
        m.to = h.centre;
        return m;
    }

    // How far the proxy's box strayed in this step from where the motion would have taken it.
    static float strayFrom(const Motion& m, const Hot& h) {
        if (m.none && !h.moved) return 0;
        b2Vec2 there = h.lastCentre;
        float mc = 1, ms = 0;
        if (!m.none) {
            b2Vec2 d = h.lastCentre - m.from;
            there.Set(m.c * d.x - m.s * d.y + m.to.x, m.s * d.x + m.c * d.y + m.to.y);
            mc = m.c;
            ms = m.s;
        }
        float c = b2Dot(h.lastAxis, h.axis), s = b2Cross(h.lastAxis, h.axis);
        return (h.centre - there).Length() + std::sqrt((c - mc) * (c - mc) + (s - ms) * (s - ms)) * h.radius;
    }

    // Whether the proxy's stray can be measured at this step (it was approximately placed both
    // now and at the step before, and did not just join).
    static bool measurable(const Hot& h) {
        return h.state == State::Live && h.approx && h.wasApprox && !h.fresh;
    }

    // How many measurable proxies moved with m, counting up to `enough` (it only picks the
    // common motion, so near enough is fine).
    size_t together(const Motion& m, size_t enough) const {
        size_t n = 0;
        for (const Hot& h : hot) {
            if (!measurable(h) || strayFrom(m, h) >= kTogether) continue;
            if (++n >= enough) break;
        }
        return n;
    }

    // Finds the motion most proxies share (none, or that of one of up to three moved proxies),
    // adds each proxy's stray from it, and lists the free proxies. Returns how many are free.
    size_t stray() {
        size_t measured = 0;
        for (const Hot& h : hot) measured += measurable(h);
        const size_t most = measured / 2 + 1;
        Motion best;
        size_t bestCount = together(best, most);
        for (size_t i = 0, tries = 0; i < moved.size() && tries < 3 && bestCount < most; ++i) {
            const Hot& h = hotAt(moved[i]);
            if (!measurable(h) || strayFrom(best, h) < kTogether) continue;
            Motion m = motionOf(h);
            size_t count = together(m, most);
            ++tries;
            if (count > bestCount) {
                best = m;
                bestCount = count;
            }
        }
        loose.clear();
        for (size_t i = 0; i < hot.size(); ++i) {
            Hot& h = hot[i];
            if (h.state != State::Live) continue;
            if (!measurable(h)) {
                h.free = true;
            } else if (float d = strayFrom(best, h); d > 0) {
                strays[i] += d + kRound;
                if (strays[i] >= kFreeAt) h.free = true;
            }
            if (h.free) loose.push_back(static_cast<int32_t>(i));
        }
        return loose.size();
    }

    // --- The overlap test ---

    // A lower bound on the distance between the two boxes when positive; when negative, minus
    // no more than how deep they overlap (a separating-axis check on the world axes and the
    // boxes' own).
    static float gapOf(const Hot& a, const Hot& b) {
        b2Vec2 d = b.centre - a.centre;
        float gap = std::max(std::fabs(d.x) - (a.ex + b.ex), std::fabs(d.y) - (a.ey + b.ey));
        if (gap > kSkin) return gap;
        b2Vec2 au = a.axis, av(-a.axis.y, a.axis.x), bu = b.axis, bv(-b.axis.y, b.axis.x);
        float r11 = std::fabs(b2Dot(au, bu)), r12 = std::fabs(b2Dot(au, bv));
        float r21 = std::fabs(b2Dot(av, bu)), r22 = std::fabs(b2Dot(av, bv));
        float g1 = std::fabs(b2Dot(d, au)) - (a.hw + b.hw * r11 + b.hh * r12);
        float g2 = std::fabs(b2Dot(d, av)) - (a.hh + b.hw * r21 + b.hh * r22);
        float g3 = std::fabs(b2Dot(d, bu)) - (b.hw + a.hw * r11 + a.hh * r21);
        float g4 = std::fabs(b2Dot(d, bv)) - (b.hh + a.hw * r12 + a.hh * r22);
        return std::max(std::max(gap, std::max(g1, g2)), std::max(g3, g4));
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

    // The box the exact box of a proxy surely lies in, grown by the tree's extension.
    b2AABB reach(int32_t slot) const {
        const Hot& h = hotAt(slot);
        if (!h.approx) {
            makeExact(at(slot));
            return at(slot).fat01;
        }
        b2AABB out;
        out.lowerBound.Set(h.centre.x - h.ex - kReach, h.centre.y - h.ey - kReach);
        out.upperBound.Set(h.centre.x + h.ex + kReach, h.centre.y + h.ey + kReach);
        return out;
    }

    // Finds the pair's state at this step's placement and how far it is from changing; returns
    // the gap (see gapOf), or 0 when it cannot be bounded.
    float evaluate(Pair& q) const {
        const Hot& a = hotAt(q.sa);
        const Hot& b = hotAt(q.sb);
        const float strayed = strays[static_cast<size_t>(q.sa)] + strays[static_cast<size_t>(q.sb)];
        q.limit = -std::numeric_limits<float>::infinity();
        float gap = 0;
        if (a.approx && b.approx) {
            gap = gapOf(a, b);
            if (gap > kRadii + kSlack) {
                q.state = Contact::Apart;
                q.limit = strayed + gap - (kRadii + kSlack);
                return gap;
            }
            if (gap < -kSlack) {
                q.state = Contact::Touching;
                q.limit = strayed - gap - kSlack;
                return gap;
            }
        } else if (!b2TestOverlap(reach(q.sa), reach(q.sb))) {
            q.state = Contact::Apart;
            return std::numeric_limits<float>::infinity();
        }
        q.state = testedTouch(q.sa, q.sb) ? Contact::Touching : Contact::Apart;
        return gap;
    }

    bool touchesNow(const Pair& q) const {
        Pair copy = q;
        return evaluate(copy), copy.state == Contact::Touching;
    }

    // Surely apart at this step's placement, without the exact test.
    bool surelyApart(int32_t s, int32_t o) const {
        const Hot& a = hotAt(s);
        const Hot& b = hotAt(o);
        if (a.approx && b.approx) return gapOf(a, b) > kRadii + kSlack;
        return !b2TestOverlap(reach(s), reach(o));
    }

    // --- Pairs ---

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

    // Sorts pairs of live proxies by shape ids: into buckets by the older shape's rank, then by
    // the newer shape within each (a bucket holds the few shapes one shape is near).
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

    // The pairs of `list` that are touching now and were not in `was` (both sorted), to `out`.
    static void newlyTouching(const std::vector<Pair>& list, const std::vector<Pair>& was,
                              std::vector<Pair>& out) {
        auto old = was.begin();
        for (const Pair& q : list) {
            if (q.state != Contact::Touching) continue;
            while (old != was.end() && *old < q) ++old;
            bool before = false;
            for (auto it = old; it != was.end() && it->sameShapes(q); ++it)
                before |= it->state == Contact::Touching;
            if (!before) out.push_back(q);
        }
    }

    Pair pairOf(int32_t s, int32_t o) const {
        bool sOlder = hotAt(s).id < hotAt(o).id;
        Pair q;
        q.sa = sOlder ? s : o;
        q.sb = sOlder ? o : s;
        q.a = hotAt(q.sa).id;
        q.b = hotAt(q.sb).id;
        return q;
    }

    // A candidate that is not watched: watched if it touches, is too close to call or is
    // untested; a free proxy meets the others again at the next step anyway.
    void meet(int32_t s, int32_t o, float skin) {
        const Hot& p = hotAt(s);
        const Hot& q = hotAt(o);
        if (p.body == q.body) return;  // also one proxy met twice
        Pair pair = pairOf(s, o);
        bool reportable = wantsContact(p.body, q.body);
        float gap = reportable ? evaluate(pair) : (p.approx && q.approx ? gapOf(p, q) : 0);
        if (!reportable) {
            if (gap > kRadii + kSlack && (gap >= skin || p.free || q.free)) return;
            pair.state = Contact::Untested;
        } else if (pair.state == Contact::Apart && (gap >= skin || p.free || q.free)) {
            return;
        }
        found.push_back(pair);
    }

    bool watched(int32_t s, int32_t o) const {
        Pair key = pairOf(s, o);
        auto it = std::lower_bound(pairs.begin(), pairs.end(), key);
        for (; it != pairs.end() && it->sameShapes(key); ++it)
            if (it->sa == key.sa && it->sb == key.sb) return true;
        return false;
    }

    // Free proxies against every other live proxy, where one of the two moved.
    void meetFree(bool skipWatched) {
        for (int32_t f : loose) {
            const Hot& p = hotAt(f);
            for (size_t i = 0; i < hot.size(); ++i) {
                const Hot& q = hot[i];
                auto o = static_cast<int32_t>(i);
                if (o == f || q.state != State::Live || (!p.moved && !q.moved)) continue;
                if (q.free && q.id < p.id) continue;  // that one's turn
                if (p.body == q.body || surelyApart(f, o)) continue;
                if (skipWatched && watched(f, o)) continue;
                meet(f, o, 0);
            }
        }
    }

    // A mask changed since the last step: pairs untested then may be reported now, so find their
    // state at the placements of that step, still held.
    void settle() {
        for (Pair& q : pairs)
            if (q.state == Contact::Untested) evaluate(q);
    }

    // Builds the watch list afresh: strays back to zero, and only the proxies that cannot be
    // approximately placed stay free.
    void rebuild() {
        entries.clear();
        loose.clear();
        for (size_t i = 0; i < hot.size(); ++i) {
            Hot& h = hot[i];
            if (h.state != State::Live) continue;
            strays[i] = 0;
            h.free = !h.approx;
            auto slot = static_cast<int32_t>(i);
            if (h.free) {
                loose.push_back(slot);
                continue;
            }
            float rx = h.ex + kSkin / 2, ry = h.ey + kSkin / 2;
            entries.push_back({h.centre.x - rx, h.centre.x + rx, h.centre.y - ry, h.centre.y + ry, slot});
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& x, const Entry& y) { return x.minX < y.minX; });
        found.clear();
        const size_t n = entries.size();
        for (size_t i = 0; i < n; ++i) {
            const Entry& e = entries[i];
            for (size_t j = i + 1; j < n && entries[j].minX <= e.maxX; ++j) {
                const Entry& f = entries[j];
                if (f.minY > e.maxY || f.maxY < e.minY) continue;
                meet(e.slot, f.slot, kSkin);
            }
        }
        for (int32_t f : loose) {  // every pair with a free proxy, moved or not
            const Hot& p = hotAt(f);
            for (size_t i = 0; i < hot.size(); ++i) {
                auto o = static_cast<int32_t>(i);
                const Hot& q = hot[i];
                if (o == f || q.state != State::Live || (q.free && q.id < p.id)) continue;
                if (p.body == q.body || surelyApart(f, o)) continue;
                meet(f, o, 0);
            }
        }
        sortPairs(found);
        newlyTouching(found, pairs, begun);
        pairs.swap(found);
    }

    // Goes through the watch list: pairs of a proxy that left go; pairs whose two proxies did not
    // move, or strayed less than the margin, stand; the others are found again.
    void review() {
        dropped.clear();
        size_t kept = 0;
        for (size_t i = 0; i < pairs.size(); ++i) {
            const Pair& q = pairs[i];
            const auto sa = static_cast<size_t>(q.sa), sb = static_cast<size_t>(q.sb);
            const uint8_t mark = marks[sa] | marks[sb];
            bool stands = mark == 0 || (!(mark & kGone) && q.state != Contact::Untested &&
                                        strays[sa] + strays[sb] < q.limit);
            if (stands) {
                if (kept != i) pairs[kept] = q;
                ++kept;
                continue;
            }
            if (mark & kGone) {
                if (q.state == Contact::Touching) dropped.push_back(q);
                continue;
            }
            Pair again = q;
            const Hot& a = hot[sa];
            const Hot& b = hot[sb];
            if (wantsContact(a.body, b.body)) {
                bool was = again.state == Contact::Touching;
                evaluate(again);
                if (again.state == Contact::Apart && (a.free || b.free)) continue;  // met again if near
                if (again.state == Contact::Touching && !was) begun.push_back(again);
            } else {
                if ((a.free || b.free) && surelyApart(again.sa, again.sb)) continue;
                again.state = Contact::Untested;
            }
            pairs[kept++] = again;
        }
        pairs.resize(kept);
    }

    void findPairs() {
        begun.clear();
        if (moved.empty() && leaving.empty()) return;  // every pair stands
        size_t free = stray();
        size_t live = byId.size();
        if (free > 8 + live / 16) {
            rebuild();
            return;
        }
        review();
        found.clear();
        meetFree(true);
        if (found.empty()) return;
        sortPairs(found);
        begunLoose.clear();
        newlyTouching(found, dropped, begunLoose);
        mergeInto(pairs, found);
        mergeInto(begun, begunLoose);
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
        Director::getInstance()->getEventDispatcher()->appendActiveContactListeners(active);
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
        for (const Pair& q : pairs)
            if (q.state == Contact::Touching || (q.state == Contact::Untested && touchesNow(q)))
                touching.emplace(q.a, q.b);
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
    if (w.maskChangesSeen != g_maskChanges) {
        w.settle();
        w.maskChangesSeen = g_maskChanges;
    }
    w.checkLinks();
    w.place();
    w.rankProxies();
    w.findPairs();
    w.freeLeaving();
    w.touchingStale = true;
    // A handler may remove bodies; later pairs whose shape lost its node are skipped.
    if (!w.begun.empty()) w.report();
}

}  // namespace engine
