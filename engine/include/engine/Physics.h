// Contacts between boxes that follow their nodes. Nothing moves by physics: at each frame's
// physics step every body takes its node's world position and rotation, the boxes are tested
// for overlap (rotated boxes, Box2D's overlap test), and every pair
// that has begun to overlap since the last step is reported once to the contact listeners.
// A pair that separates and overlaps again is reported again; so is a newly attached shape
// that already overlaps. Hidden nodes still collide. Several begins in one step come in the
// order of the shapes' creation (the older shape of each pair, then the other).
//
// A body's origin is its node's anchor point (the node's position in its parent). A box is
// centred at its offset from that origin, in the node's unrotated frame; the node's scale is
// not applied.
//
// A pair is reported when (A.category & B.contactTest) or (B.category & A.contactTest) is not
// zero; shapes of the same body are never paired.
//
// A body takes part while its node is in the running scene (attached to a node that is running,
// or a running node given a body); it leaves when the node leaves the scene, the node gets another
// body or none, or the node goes. A node taken out and put back before the next step keeps its
// overlaps: nothing is reported again for pairs that still overlap.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Node;
class PhysicsBody;
class Scene;

struct PhysicsMaterial {
    float density = 0.1f, restitution = 0.5f, friction = 0.5f;
};

class PhysicsShape : public Ref {
  public:
    PhysicsBody* getBody() const { return _body; }
    const Size& getSize() const { return _size; }
    const Vec2& getOffset() const { return _offset; }
    uint64_t getId() const { return _id; }

  private:
    friend class PhysicsBody;
    PhysicsShape() = default;
    PhysicsBody* _body = nullptr;
    Size _size;
    Vec2 _offset;
    uint64_t _id = 0;
};

class PhysicsBody : public Ref {
  public:
    // One box of this size centred at offset from the body's origin.
    static PhysicsBody* createBox(const Size& size, const PhysicsMaterial& material = PhysicsMaterial(),
                                  const Vec2& offset = Vec2::ZERO);
    ~PhysicsBody() override;

    Node* getNode() const { return _node; }
    const std::vector<PhysicsShape*>& getShapes() const { return _shapes; }
    PhysicsShape* getFirstShape() const { return _shapes.empty() ? nullptr : _shapes.front(); }

    // Kept as state: no body is ever moved by the simulation.
    void setDynamic(bool dynamic) { _dynamic = dynamic; }
    bool isDynamic() const { return _dynamic; }
    void setGravityEnable(bool enable) { _gravity = enable; }
    bool isGravityEnabled() const { return _gravity; }

    // A change takes effect at the next step: a pair that already overlaps and only now may be
    // reported is not reported until it separates and meets again.
    void setCategoryBitmask(int mask);
    int getCategoryBitmask() const { return _category; }
    void setCollisionBitmask(int mask) { _collision = mask; }
    int getCollisionBitmask() const { return _collision; }
    void setContactTestBitmask(int mask);
    int getContactTestBitmask() const { return _contactTest; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

    // Called by Node::setPhysicsBody.
    void attachToNode(Node* node) { _node = node; }
    void detachFromNode() { _node = nullptr; }

  private:
    PhysicsBody() = default;
    Node* _node = nullptr;
    std::vector<PhysicsShape*> _shapes;
    bool _dynamic = true, _gravity = true;
    int _category = -1;  // all bits
    int _collision = -1;
    int _contactTest = 0;
    int _tag = 0;
};

class PhysicsContact {
  public:
    PhysicsShape* getShapeA() const { return _a; }
    PhysicsShape* getShapeB() const { return _b; }

  private:
    friend class PhysicsWorld;
    PhysicsShape* _a = nullptr;
    PhysicsShape* _b = nullptr;
};

class PhysicsWorld {
  public:
    explicit PhysicsWorld(Scene* scene);
    ~PhysicsWorld();

    void setGravity(const Vec2& g) { _gravity = g; }
    const Vec2& getGravity() const { return _gravity; }
    void setDebugDrawMask(int mask) { _debugDrawMask = mask; }

    // Places the bodies, finds new overlaps and reports them (the physics phase of a frame).
    void step();
    // Pairs of shape ids (the older first) overlapping after the last step, whether or not their
    // masks let them be reported. Built when asked for; meant for tests and tools.
    const std::set<std::pair<uint64_t, uint64_t>>& overlappingPairs() const;

  private:
    friend class Node;
    struct Impl;

    // A running node with a body has entered the tree of a scene with a world: its shapes join
    // that world. Does nothing for a node already in a world or one outside a physics scene.
    static void nodeEntered(Node* node);
    // The node leaves, gets another body or goes: its shapes leave this world.
    void nodeLeft(Node* node);

    Vec2 _gravity{0, -98};
    int _debugDrawMask = 0;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
