#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <box2d/b2_collision.h>
#include <box2d/b2_dynamic_tree.h>
#include <box2d/b2_polygon_shape.h>

#include "EngineTest.h"
#include "engine/Action.h"
#include "engine/Physics.h"

using namespace engine;

namespace {

using IdPair = std::pair<uint64_t, uint64_t>;

// The contact pass as it was when it rebuilt everything every frame, kept as the reference for
// the kept one: it walks the scene, places every body of a running node at its world
// transform, builds a fresh broad-phase tree and tests each candidate pair's polygons.
class RebuildingPass {
  public:
    struct Result {
        std::set<IdPair> touching;
        std::vector<IdPair> begun;  // reportable new overlaps, in report order
    };

    Result step(Scene* scene) {
        struct Placed {
            PhysicsShape* shape;
            PhysicsBody* body;
            b2PolygonShape polygon;
            b2Transform xf;
            b2AABB box;
        };
        std::vector<Placed> placed;
        visitInDrawOrder(scene, [&](Node* node) {
            PhysicsBody* body = node->getPhysicsBody();
            if (!body || !node->isRunning()) return;
            AffineTransform world = node->getNodeToWorldTransform();
            Vec2 origin = world.apply(node->getAnchorPointInPoints());
            for (PhysicsShape* shape : body->getShapes()) {
                Placed p{shape, body, {}, {}, {}};
                float hw = std::max(shape->getSize().width * 0.5f, 0.01f);
                float hh = std::max(shape->getSize().height * 0.5f, 0.01f);
                p.polygon.SetAsBox(hw, hh, b2Vec2(shape->getOffset().x, shape->getOffset().y), 0);
                p.xf.Set(b2Vec2(origin.x, origin.y), world.angle());
                p.polygon.ComputeAABB(&p.box, p.xf, 0);
                placed.push_back(p);
            }
        });
        std::sort(placed.begin(), placed.end(),
                  [](const Placed& a, const Placed& b) { return a.shape->getId() < b.shape->getId(); });
        b2DynamicTree tree;
        for (size_t i = 0; i < placed.size(); ++i)
            tree.CreateProxy(placed[i].box, reinterpret_cast<void*>(i));
        struct Query {
            const b2DynamicTree* tree;
            size_t self;
            std::vector<size_t> hits;
            bool QueryCallback(int32 proxy) {
                auto other = reinterpret_cast<size_t>(tree->GetUserData(proxy));
                if (other > self) hits.push_back(other);
                return true;
            }
        };
        Result r;
        for (size_t i = 0; i < placed.size(); ++i) {
            Query q{&tree, i, {}};
            tree.Query(&q, placed[i].box);
            std::sort(q.hits.begin(), q.hits.end());
            for (size_t j : q.hits) {
                const Placed& a = placed[i];
                const Placed& b = placed[j];
                if (a.body == b.body) continue;
                if (!b2TestOverlap(&a.polygon, 0, &b.polygon, 0, a.xf, b.xf)) continue;
                IdPair key(a.shape->getId(), b.shape->getId());
                r.touching.insert(key);
                bool wants = (a.body->getCategoryBitmask() & b.body->getContactTestBitmask()) != 0 ||
                             (b.body->getCategoryBitmask() & a.body->getContactTestBitmask()) != 0;
                if (!_touching.count(key) && wants) r.begun.push_back(key);
            }
        }
        _touching = r.touching;
        return r;
    }

  private:
    std::set<IdPair> _touching;
};

class PhysicsTest : public EngineTest {
  protected:
    Node* holder = nullptr;
    std::vector<std::pair<int, int>> begins;  // body tags, in report order
    std::vector<IdPair> shapeBegins;          // shape ids, in report order

    void SetUp() override {
        EngineTest::SetUp();
        holder = Node::create();
        holder->setContentSize(Size(400, 400));
        holder->setAnchorPoint(Vec2(0.5f, 0.5f));
        holder->setPosition(360, 706);
        scene->addChild(holder);
        auto* l = EventListenerPhysicsContact::create();
        l->onContactBegin = [this](PhysicsContact& c) {
            begins.emplace_back(c.getShapeA()->getBody()->getTag(), c.getShapeB()->getBody()->getTag());
            shapeBegins.emplace_back(c.getShapeA()->getId(), c.getShapeB()->getId());
            return true;
        };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, scene);
    }

    // Steps frame by frame beside the rebuilding pass; move(frame) makes each frame's change and
    // says whether to go on. Returns how many begins there were.
    template <class Move>
    size_t stepBesideReference(Move move) {
        PhysicsWorld* world = scene->getPhysicsWorld();
        RebuildingPass reference;
        env.step();
        reference.step(scene);
        size_t met = 0;
        for (int frame = 0; move(frame); ++frame) {
            shapeBegins.clear();
            env.step();
            RebuildingPass::Result expected = reference.step(scene);
            EXPECT_EQ(shapeBegins, expected.begun) << "frame " << frame;
            EXPECT_EQ(world->overlappingPairs(), expected.touching) << "frame " << frame;
            if (shapeBegins != expected.begun || world->overlappingPairs() != expected.touching) break;
            met += shapeBegins.size();
        }
        return met;
    }

    // A node with one box body, centred at its anchor.
    Node* box(int tag, Size size, Vec2 at, float rotation = 0, Node* parent = nullptr, int contactTest = 1) {
        Node* n = Node::create();
        n->setContentSize(size);
        n->setAnchorPoint(Vec2(0.5f, 0.5f));
        n->setPosition(at);
        n->setRotation(rotation);
        PhysicsBody* body = PhysicsBody::createBox(size);
        body->setDynamic(false);
        body->setContactTestBitmask(contactTest);
        body->setTag(tag);
        n->setPhysicsBody(body);
        (parent ? parent : holder)->addChild(n);
        return n;
    }
};

TEST_F(PhysicsTest, ABeginIsReportedOncePerNewOverlap) {
    box(1, Size(40, 200), Vec2(200, 300));
    Node* b = box(2, Size(40, 200), Vec2(200, 600));  // far apart
    env.step(3);
    EXPECT_TRUE(begins.empty()) << "never while separated";
    b->setPosition(200, 350);
    env.step(5);
    EXPECT_EQ(begins, (std::vector<std::pair<int, int>>{{1, 2}}));
    b->setPosition(200, 600);
    env.step();
    b->setPosition(200, 350);
    env.step();
    EXPECT_EQ(begins.size(), 2u) << "a pair that separates and meets again is reported again";
}

TEST_F(PhysicsTest, RotatedBoxesAreTestedExactlyNotByTheirBounds) {
    // A bar along the diagonal; the small box sits inside the bar's bounding box but off the bar.
    box(1, Size(10, 200), Vec2(200, 200), 45);
    Node* probe = box(2, Size(10, 10), Vec2(250, 150));
    env.step(2);
    EXPECT_TRUE(begins.empty());
    probe->setPosition(250, 250);  // on the diagonal that a clockwise 45 degree turn gives
    env.step();
    EXPECT_EQ(begins.size(), 1u);
}

TEST_F(PhysicsTest, BoxesFollowAMovingRotatingParentAndHiddenNodesCollide) {
    // A stuck knife rides the turning target; a knife waiting below is hit when it comes round.
    Node* stuck = box(1, Size(40, 160), Vec2(200, 80));  // hangs from the holder's bottom
    stuck->setVisible(false);
    Node* ready = Node::create();
    ready->setContentSize(Size(40, 160));
    ready->setAnchorPoint(Vec2(0.5f, 0.5f));
    ready->setPosition(360, 706 + 280);  // above the holder, on the canvas
    PhysicsBody* body = PhysicsBody::createBox(Size(40, 160));
    body->setContactTestBitmask(1);
    body->setTag(2);
    ready->setPhysicsBody(body);
    scene->addChild(ready);
    holder->runAction(RotateBy::create(1.0f, 180));
    env.step(30);
    EXPECT_TRUE(begins.empty());
    env.step(40);
    EXPECT_EQ(begins, (std::vector<std::pair<int, int>>{{1, 2}}));

    // The shake moves the holder; bodies follow the world transform.
    begins.clear();
    holder->setRotation(0);
    env.step();
    EXPECT_TRUE(begins.empty());
    holder->setPositionY(706 + 400);
    env.step();
    EXPECT_EQ(begins.size(), 1u);
}

TEST_F(PhysicsTest, ReattachingABodyToAnOverlappingNodeReportsAgain) {
    Node* a = box(1, Size(40, 200), Vec2(200, 200));
    box(2, Size(40, 200), Vec2(200, 250));
    env.step(2);
    ASSERT_EQ(begins.size(), 1u);
    PhysicsBody* again = PhysicsBody::createBox(Size(40, 120), PhysicsMaterial(), Vec2(0, -40));
    again->setContactTestBitmask(1);
    again->setTag(1);
    a->setPhysicsBody(again);
    env.step();
    EXPECT_EQ(begins.size(), 2u);
    a->setPhysicsBody(nullptr);
    env.step();
    EXPECT_EQ(begins.size(), 2u);
}

TEST_F(PhysicsTest, ContactTestMasksDecideAndBeginsComeInShapeOrder) {
    box(1, Size(20, 20), Vec2(100, 100), 0, nullptr, 0);
    box(2, Size(20, 20), Vec2(105, 100), 0, nullptr, 0);
    env.step();
    EXPECT_TRUE(begins.empty()) << "no contact-test bits on either side";

    box(3, Size(20, 20), Vec2(300, 100));
    box(4, Size(20, 20), Vec2(300, 105));
    box(5, Size(20, 20), Vec2(305, 100));
    env.step();
    EXPECT_EQ(begins, (std::vector<std::pair<int, int>>{{3, 4}, {3, 5}, {4, 5}}));
}

TEST_F(PhysicsTest, ABoxIsCentredOnTheAnchorPlusItsOffset) {
    // A tip with anchor (0, 0): its box is centred on its lower-left corner.
    Node* tip = Node::create();
    tip->setContentSize(Size(40, 70));
    tip->setAnchorPoint(Vec2::ZERO);
    tip->setPosition(100, 100);
    PhysicsBody* body = PhysicsBody::createBox(Size(40, 70));
    body->setContactTestBitmask(1);
    body->setTag(1);
    tip->setPhysicsBody(body);
    holder->addChild(tip);
    Node* probe = box(2, Size(2, 2), Vec2(80, 70));  // inside [80, 120] x [65, 135]
    env.step();
    EXPECT_EQ(begins.size(), 1u);
    probe->setPosition(130, 130);  // inside the tip's picture, outside its box
    env.step();
    probe->setPosition(130, 131);
    env.step();
    EXPECT_EQ(begins.size(), 1u);
}

TEST_F(PhysicsTest, AMoverMeetsWhatItReachesAtAnyPace) {
    // A box passes down through another, from a jump across the canvas in one frame to a crawl
    // far inside any slack, starting near or far; with masks that report the pair and with
    // masks that never do (it must still show among the overlapping pairs). A crowd of still
    // boxes elsewhere makes the world keep its list of near pairs, which the crawler must leave
    // in time.
    struct Case {
        float from, step;
    } cases[] = {{3000, 3000}, {200, 100}, {30, 10}, {6, 0.25f}, {60, 0.25f}, {1, 1.0f / 64}};
    for (int contactTest : {1, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.step << " reported " << contactTest);
            holder->removeAllChildren();
            for (int i = 0; i < 24; ++i)
                box(10 + i, Size(30, 30), Vec2(20 + 16.0f * static_cast<float>(i), 390));
            box(1, Size(40, 40), Vec2(100, 100), 0, nullptr, contactTest);
            Node* mover = box(2, Size(40, 40), Vec2(100, 140 + c.from), 0, nullptr, contactTest);
            env.step();
            size_t met = stepBesideReference([&](int frame) {
                float y = 140 + c.from - c.step * static_cast<float>(frame);
                mover->setPositionY(y);
                return y > 60 - c.from;
            });
            EXPECT_EQ(met, static_cast<size_t>(contactTest));
        }
    }
}

TEST_F(PhysicsTest, ABarTurningInPlaceSweepsIntoItsNeighbour) {
    // A bar turns about its own centre, which stays put; its end comes round to a box 90 above.
    for (int i = 0; i < 24; ++i) box(10 + i, Size(30, 30), Vec2(20 + 16.0f * static_cast<float>(i), 30));
    Node* bar = box(1, Size(200, 10), Vec2(200, 200));
    box(2, Size(10, 10), Vec2(200, 290));
    size_t met = stepBesideReference([&](int frame) {
        bar->setRotation(2.0f * static_cast<float>(frame));
        return frame < 180;
    });
    EXPECT_EQ(met, 2u) << "once for each end";
}

TEST_F(PhysicsTest, TwoCreepingBoxesMeetHalfWay) {
    // Two boxes close on each other, each creeping too slowly to be much noticed on its own,
    // from gaps a little wider than the pairs the world watches; a crowd of still boxes
    // elsewhere keeps the world from starting its list afresh.
    struct Case {
        float gap, step;
    } cases[] = {{16.5f, 0.25f}, {20, 0.25f}, {28, 0.25f}, {30, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gap " << c.gap << " step " << c.step);
        holder->removeAllChildren();
        for (int i = 0; i < 24; ++i) box(10 + i, Size(30, 30), Vec2(20 + 16.0f * static_cast<float>(i), 390));
        Node* left = box(1, Size(40, 40), Vec2(100, 100));
        Node* right = box(2, Size(40, 40), Vec2(140 + c.gap, 100));
        env.step();
        size_t met = stepBesideReference([&](int frame) {
            float moved = c.step * static_cast<float>(frame);
            left->setPositionX(100 + moved);
            right->setPositionX(140 + c.gap - moved);
            return moved < c.gap;
        });
        EXPECT_EQ(met, 1u);
    }
}

TEST_F(PhysicsTest, ANodeTakenOutAndPutBackKeepsOrRestartsItsOverlaps) {
    PhysicsWorld* world = scene->getPhysicsWorld();
    Node* a = box(1, Size(40, 40), Vec2(100, 100));
    Node* b = box(2, Size(40, 40), Vec2(120, 100));
    env.step(2);
    ASSERT_EQ(begins.size(), 1u);
    RefPtr<Node> keep(b);

    b->removeFromParent();  // and back before the step: the overlap goes on
    holder->addChild(b);
    env.step();
    EXPECT_EQ(begins.size(), 1u);
    EXPECT_EQ(world->overlappingPairs().size(), 1u);

    b->removeFromParent();  // out for a step, while nothing else moves
    env.step();
    EXPECT_TRUE(world->overlappingPairs().empty());
    holder->addChild(b);
    env.step();
    EXPECT_EQ(begins.size(), 2u) << "back in the scene, the overlap is new";

    a->removeFromParent();  // its parent goes: so do its shapes
    holder->removeFromParent();
    env.step();
    EXPECT_TRUE(world->overlappingPairs().empty());
}

TEST_F(PhysicsTest, ABodySwappedOnANodeIsANewShape) {
    PhysicsWorld* world = scene->getPhysicsWorld();
    box(1, Size(40, 40), Vec2(100, 100));
    Node* b = box(2, Size(40, 40), Vec2(120, 100));
    env.step();
    ASSERT_EQ(shapeBegins.size(), 1u);
    uint64_t first = shapeBegins[0].second;
    PhysicsBody* other = PhysicsBody::createBox(Size(40, 40));
    other->setContactTestBitmask(1);
    other->setTag(3);
    b->setPhysicsBody(other);
    env.step();
    ASSERT_EQ(shapeBegins.size(), 2u);
    EXPECT_EQ(shapeBegins[1].second, other->getFirstShape()->getId());
    EXPECT_EQ(world->overlappingPairs(),
              (std::set<IdPair>{{shapeBegins[0].first, other->getFirstShape()->getId()}}))
        << "the old shape " << first << " is gone";
    b->setPhysicsBody(nullptr);
    env.step();
    EXPECT_TRUE(world->overlappingPairs().empty());
}

TEST_F(PhysicsTest, ATurningParentCarriesItsChildrenAndTheirChildren) {
    // A knife on the rim with a tip box hanging from it; the tip comes round to a box beside
    // the holder. Scaling the holder moves its children but does not grow their boxes.
    Node* knife = box(1, Size(20, 20), Vec2(200, 380));
    Node* tip = box(2, Size(20, 20), Vec2(10, 40), 0, knife);  // 30 further out than the knife
    box(3, Size(10, 10), Vec2(360 + 215, 706), 0, scene);      // only the tip reaches it
    env.step();
    ASSERT_TRUE(begins.empty());
    for (int i = 0; i < 90 && begins.empty(); ++i) {  // clockwise, a degree a frame
        holder->setRotation(holder->getRotation() + 1);
        env.step();
    }
    EXPECT_EQ(begins, (std::vector<std::pair<int, int>>{{2, 3}})) << "the tip, not the knife";
    EXPECT_NEAR(holder->getRotation(), 90, 6);
    holder->setScale(0.5f);  // knife and tip come closer; their boxes stay the same size
    env.step();
    holder->setScale(1);
    env.step();
    EXPECT_EQ(begins, (std::vector<std::pair<int, int>>{{2, 3}, {1, 2}, {2, 3}}));
    tip->setPosition(10, 10);  // the tip moves in, over the knife and off the box beside
    env.step();
    EXPECT_EQ(scene->getPhysicsWorld()->overlappingPairs(),
              (std::set<IdPair>{{knife->getPhysicsBody()->getFirstShape()->getId(),
                                 tip->getPhysicsBody()->getFirstShape()->getId()}}));
}

TEST_F(PhysicsTest, AHandlerThatRemovesBothBodiesOfALaterPairStopsItsReport) {
    box(1, Size(40, 40), Vec2(100, 100));
    Node* b = box(2, Size(40, 40), Vec2(110, 100));
    Node* c = box(3, Size(40, 40), Vec2(120, 100));
    auto* remover = EventListenerPhysicsContact::create();
    std::vector<std::pair<int, int>> seen;
    remover->onContactBegin = [&](PhysicsContact& contact) {
        seen.emplace_back(contact.getShapeA()->getBody()->getTag(), contact.getShapeB()->getBody()->getTag());
        b->setPhysicsBody(nullptr);
        c->setPhysicsBody(nullptr);
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(remover, -1);
    env.step();
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 2}})) << "(1, 3) and (2, 3) are skipped";
    EXPECT_EQ(begins, seen) << "by every listener";
    env.step();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(scene->getPhysicsWorld()->overlappingPairs().empty());
}

TEST_F(PhysicsTest, AMaskTurnedOnDuringAnOverlapWaitsForTheNextMeeting) {
    PhysicsWorld* world = scene->getPhysicsWorld();
    Node* a = box(1, Size(40, 40), Vec2(100, 100), 0, nullptr, 0);
    Node* b = box(2, Size(40, 40), Vec2(120, 100), 0, nullptr, 0);
    env.step();
    EXPECT_TRUE(begins.empty());
    EXPECT_EQ(world->overlappingPairs().size(), 1u) << "overlapping, though not reported";
    a->getPhysicsBody()->setContactTestBitmask(1);
    env.step(2);
    EXPECT_TRUE(begins.empty()) << "the overlap is not new";
    b->setPositionX(300);
    env.step();
    b->setPositionX(120);
    env.step();
    EXPECT_EQ(begins, (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST_F(PhysicsTest, ANewRunningSceneStartsWithNoShapesOfTheOldOne) {
    // A node kept from the old scene joins the new one; the old scene's world is gone with it.
    box(1, Size(40, 40), Vec2(100, 100));
    RefPtr<Node> kept(box(2, Size(40, 40), Vec2(120, 100)));
    env.step();
    ASSERT_EQ(begins.size(), 1u);
    Director::destroyInstance();
    GLView* view = GLView::create("test");
    view->setDesignResolutionSize(720, 1280, ResolutionPolicy::ExactFit);
    Director::getInstance()->setOpenGLView(view);
    Scene* next = Scene::createWithPhysics();
    Director::getInstance()->runWithScene(next);
    std::vector<int> tags;
    auto* l = EventListenerPhysicsContact::create();
    l->onContactBegin = [&](PhysicsContact& c) {
        tags.push_back(c.getShapeA()->getBody()->getTag());
        tags.push_back(c.getShapeB()->getBody()->getTag());
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, next);
    ASSERT_EQ(kept->getParent(), nullptr);
    next->addChild(kept.get());
    env.step();
    EXPECT_TRUE(tags.empty()) << "alone in the new scene";
    EXPECT_TRUE(next->getPhysicsWorld()->overlappingPairs().empty());
    Node* other = Node::create();
    other->setContentSize(Size(40, 40));
    other->setPosition(kept->getPosition());
    PhysicsBody* body = PhysicsBody::createBox(Size(40, 40));
    body->setContactTestBitmask(1);
    body->setTag(3);
    other->setPhysicsBody(body);
    next->addChild(other);
    env.step();
    EXPECT_EQ(tags, (std::vector<int>{2, 3}));
    kept->removeFromParent();
    env.step();
    EXPECT_TRUE(next->getPhysicsWorld()->overlappingPairs().empty());
}

// Random scenes stepped side by side with the rebuilding pass: the same overlapping pairs after
// every step and the same begins in the same order. A ring of knives (some with tip boxes) rides
// a holder that turns slowly, fast or not at all, shakes and sometimes scales; the knives are
// also placed one by one as the match places them; loose boxes jitter, jump, turn, leave and
// come back (at once or steps later), swap bodies and masks, and are laid edge to edge.
TEST_F(PhysicsTest, KeptPassMatchesTheRebuildingPassOnRandomScenes) {
    PhysicsWorld* world = scene->getPhysicsWorld();
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        holder->removeAllChildren();
        holder->setRotation(0);
        holder->setScale(1);
        env.step();
        std::mt19937 rng(seed);
        auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        auto chance = [&](float p) { return uniform(0, 1) < p; };
        auto newBody = [&](Size size, Vec2 offset, int tag) {
            PhysicsBody* body = PhysicsBody::createBox(size, PhysicsMaterial(), offset);
            body->setContactTestBitmask(chance(0.15f) ? 0 : 1);
            if (chance(0.1f)) body->setCategoryBitmask(0);
            body->setTag(tag);
            return body;
        };

        std::vector<Node*> knives, loose;
        for (int i = 0; i < 30; ++i) {
            Node* k = Node::create();
            k->setContentSize(Size(56, 240));
            k->setAnchorPoint(Vec2(0.5f, 1 - 99.0f / 240));
            float a = 12.0f * static_cast<float>(i) + uniform(-3, 3);
            float rad = a * 3.14159265f / 180;
            k->setPosition(200 + 200 * std::sin(rad), 200 + 200 * std::cos(rad));
            k->setRotation(a + 180);
            k->setPhysicsBody(newBody(Size(20, 160), Vec2(0, -40), i));
            if (i % 3 == 0) {
                Node* tip = Node::create();
                tip->setContentSize(Size(56, 70));
                tip->setAnchorPoint(Vec2::ZERO);
                tip->setPhysicsBody(newBody(Size(56, 70), Vec2::ZERO, 100 + i));
                k->addChild(tip);
            }
            holder->addChild(k);
            knives.push_back(k);
        }
        for (int i = 0; i < 14; ++i) {
            Node* n = Node::create();
            n->setContentSize(Size(uniform(2, 80), uniform(2, 80)));
            n->setAnchorPoint(Vec2(uniform(0, 1), uniform(0, 1)));
            n->setPosition(uniform(0, 720), uniform(300, 1100));
            n->setRotation(chance(0.5f) ? 0 : uniform(0, 360));
            n->setPhysicsBody(
                newBody(n->getContentSize(), Vec2(uniform(-10, 10), uniform(-10, 10)), 200 + i));
            scene->addChild(n);
            loose.push_back(n);
        }

        RebuildingPass reference;
        std::vector<std::pair<RefPtr<Node>, int>> away;  // taken out, back after some steps
        float turn = 0;
        for (int frame = 0; frame < 160; ++frame) {
            if (frame % 40 == 0) turn = std::vector<float>{0, 3, 44, 0.01f}[static_cast<size_t>(frame / 40)];
            holder->setRotation(std::fmod(holder->getRotation() + turn, 360.0f));
            if (chance(0.2f)) holder->setPositionY(706 + uniform(-20, 20));
            if (chance(0.03f)) holder->setScale(chance(0.5f) ? 1 : uniform(0.8f, 1.2f));
            if (chance(0.2f)) {  // the knives placed one by one round the centre, as the match does
                float base = uniform(0, 360);
                for (size_t i = 0; i < knives.size(); ++i) {
                    float a = base + 12.0f * static_cast<float>(i);
                    float rad = -a * 0.017453292f;
                    knives[i]->setPosition(200 - 200 * std::sin(-rad), 200 + 200 * std::cos(-rad));
                    knives[i]->setRotation(a + 180);
                }
            }
            for (int op = 0, ops = static_cast<int>(rng() % 5); op < ops; ++op) {
                Node* n = loose[static_cast<size_t>(rng() % loose.size())];
                float r = uniform(0, 1);
                if (r < 0.3f) {
                    n->setPosition(n->getPosition() + Vec2(uniform(-0.5f, 0.5f), uniform(-0.5f, 0.5f)));
                } else if (r < 0.45f) {
                    n->setPosition(uniform(0, 720), uniform(300, 1100));  // far, in one frame
                } else if (r < 0.55f) {
                    n->setRotation(uniform(0, 360));
                } else if (r < 0.62f && n->getParent()) {
                    RefPtr<Node> keep(n);
                    Node* parent = n->getParent();
                    n->removeFromParent();
                    parent->addChild(n);  // out and back before the step
                } else if (r < 0.68f && n->getParent()) {
                    away.emplace_back(RefPtr<Node>(n), frame + 1 + static_cast<int>(rng() % 5));
                    n->removeFromParent();
                } else if (r < 0.74f) {
                    n->setPhysicsBody(chance(0.2f) ? nullptr
                                                   : newBody(n->getContentSize(), Vec2::ZERO, n->getTag()));
                } else if (r < 0.82f && n->getPhysicsBody()) {
                    PhysicsBody* b = n->getPhysicsBody();
                    if (chance(0.5f))
                        b->setContactTestBitmask(b->getContactTestBitmask() ? 0 : 1);
                    else
                        b->setCategoryBitmask(b->getCategoryBitmask() ? 0 : -1);
                } else if (r < 0.9f) {  // edge to edge with another loose box, or nearly
                    Node* m = loose[static_cast<size_t>(rng() % loose.size())];
                    if (m == n || !m->getPhysicsBody() || !n->getPhysicsBody()) continue;
                    n->setRotation(0);
                    m->setRotation(0);
                    float w = (n->getPhysicsBody()->getFirstShape()->getSize().width +
                               m->getPhysicsBody()->getFirstShape()->getSize().width) /
                              2;
                    Vec2 nBox =
                        n->getPhysicsBody()->getFirstShape()->getOffset() - n->getAnchorPointInPoints();
                    Vec2 mBox =
                        m->getPhysicsBody()->getFirstShape()->getOffset() - m->getAnchorPointInPoints();
                    float gap = std::vector<float>{0, 0.005f, 0.02f, 0.03f, -0.01f, 0.1f}[rng() % 6];
                    n->setPosition(m->getPosition() + mBox - nBox + Vec2(w + gap, uniform(-5, 5)));
                }
            }
            for (auto it = away.begin(); it != away.end();) {
                if (it->second > frame) {
                    ++it;
                    continue;
                }
                scene->addChild(it->first.get());
                it = away.erase(it);
            }

            shapeBegins.clear();
            env.step();
            RebuildingPass::Result expected = reference.step(scene);
            ASSERT_EQ(world->overlappingPairs(), expected.touching) << "frame " << frame;
            ASSERT_EQ(shapeBegins, expected.begun) << "frame " << frame;
        }
        for (auto& [n, at] : away) scene->addChild(n.get());
        for (Node* n : loose) n->removeFromParent();
    }
}

}  // namespace
