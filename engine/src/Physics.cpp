#include "engine/Physics.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_collision.h>
#include <box2d/b2_dynamic_tree.h>
#include <box2d/b2_polygon_shape.h>

#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

namespace {
uint64_t g_nextShapeId = 1;

struct Placed {
    PhysicsShape* shape;
    PhysicsBody* body;
    b2PolygonShape polygon;
    b2Transform transform;
    b2AABB box;
};

bool wantsContact(const PhysicsBody* a, const PhysicsBody* b) {
    return (a->getCategoryBitmask() & b->getContactTestBitmask()) != 0 ||
           (b->getCategoryBitmask() & a->getContactTestBitmask()) != 0;
}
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

PhysicsWorld::PhysicsWorld(Scene* scene) : _scene(scene) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::step() {
    // 1. Place every shape of every body in the scene at its node's world transform.
    std::vector<Placed> placed;
    visitInDrawOrder(_scene, [&](Node* node) {
        PhysicsBody* body = node->getPhysicsBody();
        if (!body || !node->isRunning()) return;
        AffineTransform world = node->getNodeToWorldTransform();
        Vec2 origin = world.apply(node->getAnchorPointInPoints());
        float angle = world.angle();
        for (PhysicsShape* shape : body->getShapes()) {
            Placed p{shape, body, {}, {}, {}};
            float hw = std::max(shape->getSize().width * 0.5f, 0.01f);
            float hh = std::max(shape->getSize().height * 0.5f, 0.01f);
            p.polygon.SetAsBox(hw, hh, b2Vec2(shape->getOffset().x, shape->getOffset().y), 0);
            p.transform.Set(b2Vec2(origin.x, origin.y), angle);
            p.polygon.ComputeAABB(&p.box, p.transform, 0);
            placed.push_back(p);
        }
    });
    std::sort(placed.begin(), placed.end(),
              [](const Placed& a, const Placed& b) { return a.shape->getId() < b.shape->getId(); });

    // 2. Broad phase, then the exact overlap test of rotated boxes.
    b2DynamicTree tree;
    for (size_t i = 0; i < placed.size(); ++i) tree.CreateProxy(placed[i].box, reinterpret_cast<void*>(i));
    std::set<std::pair<uint64_t, uint64_t>> now;
    std::vector<std::pair<size_t, size_t>> begun;
    struct Query {
        const std::vector<Placed>* placed;
        const b2DynamicTree* tree;
        size_t self;
        std::vector<size_t> hits;
        bool QueryCallback(int32 proxy) {
            auto other = reinterpret_cast<size_t>(tree->GetUserData(proxy));
            if (other > self) hits.push_back(other);
            return true;
        }
    };
    for (size_t i = 0; i < placed.size(); ++i) {
        Query q{&placed, &tree, i, {}};
        tree.Query(&q, placed[i].box);
        std::sort(q.hits.begin(), q.hits.end());
        for (size_t j : q.hits) {
            const Placed& a = placed[i];
            const Placed& b = placed[j];
            if (a.body == b.body) continue;
            if (!b2TestOverlap(&a.polygon, 0, &b.polygon, 0, a.transform, b.transform)) continue;
            auto key = std::make_pair(a.shape->getId(), b.shape->getId());
            now.insert(key);
            if (!_touching.count(key) && wantsContact(a.body, b.body)) begun.emplace_back(i, j);
        }
    }
    _touching.swap(now);

    // 3. Report the new overlaps. A handler may remove bodies; later pairs whose shape lost its
    //    node are skipped.
    if (begun.empty()) return;
    std::vector<RefPtr<PhysicsShape>> keep;
    for (auto& [i, j] : begun) {
        keep.emplace_back(placed[i].shape);
        keep.emplace_back(placed[j].shape);
    }
    std::vector<RefPtr<EventListenerPhysicsContact>> listeners;
    for (auto* l : Director::getInstance()->getEventDispatcher()->activeContactListeners())
        listeners.emplace_back(l);
    for (auto& [i, j] : begun) {
        PhysicsShape* a = placed[i].shape;
        PhysicsShape* b = placed[j].shape;
        PhysicsContact contact;
        contact._a = a;
        contact._b = b;
        for (auto& l : listeners) {
            if (!a->getBody() || !a->getBody()->getNode() || !b->getBody() || !b->getBody()->getNode()) break;
            if (l->isRegistered() && l->onContactBegin) l->onContactBegin(contact);
        }
    }
}

}  // namespace engine
