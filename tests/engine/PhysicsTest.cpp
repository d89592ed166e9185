#include <utility>
#include <vector>

#include "EngineTest.h"
#include "engine/Action.h"
#include "engine/Physics.h"

using namespace engine;

namespace {

class PhysicsTest : public EngineTest {
  protected:
    Node* holder = nullptr;
    std::vector<std::pair<int, int>> begins;  // body tags, in report order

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
            return true;
        };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, scene);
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

}  // namespace
