/*
 * Checks the timing, order and end values of the engine's actions by running them on a node and
 * stepping the game clock by hand. Each test builds an action, hands it to a node with runAction,
 * advances time through env and then looks at the node or at what a callback recorded. Nothing
 * moves between steps, so results depend only on the frame lengths passed in. A callback writes to
 * locals of its test, which must therefore outlive the action.
 */
#include <vector>

#include "EngineTest.h"
#include "engine/Action.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"

using namespace engine;

namespace {

// The fixture's frame length serves both as the default step and as the allowed lateness of a
// callback.
constexpr float kFrame = engine::testing::EngineFixture::kFrame;

// The pop-and-blink of a round banner: 1.1 s in all.
Action* popAndBlink(std::function<void()> done) {
    // The zero-length fades switch the node off and on without taking time, so only the scales and
    // delays count: 0.2 + 0.2 + 0.1 + 0.1 + 0.1 + 0.2 + 0.2 = 1.1. The call comes last and so
    // marks the end of the whole sequence.
    return Sequence::create(ScaleTo::create(0.2f, 1.3f), DelayTime::create(0.2f), FadeOut::create(0),
                            DelayTime::create(0.1f), FadeIn::create(0), DelayTime::create(0.1f),
                            FadeOut::create(0), DelayTime::create(0.1f), FadeIn::create(0),
                            DelayTime::create(0.2f), ScaleTo::create(0.2f, 1.0f),
                            CallFunc::create(std::move(done)));
}

// Gives each test a fresh node that is already in the scene, because actions on a node outside it
// do not advance.
class ActionTest : public EngineTest {
  protected:
    Node* node = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        node = Node::create();
        scene->addChild(node);
    }
    // Steps fixed frames until the flag is set; returns the game time at that frame.
    double timeUntil(const bool& flag, float dt = kFrame) {
        // The flag is taken by reference, so a callback's write is seen before the next step.
        // After 2000 steps the wait gives up with -1, which fails both time checks of the caller
        // instead of hanging.
        double t = 0;
        for (int i = 0; i < 2000 && !flag; ++i) {
            env.step(1, dt);
            t += dt;
        }
        return flag ? t : -1;
    }
};

TEST_F(ActionTest, SequencesCallBackAtTheirTotalDuration) {
    struct Case {
        const char* name;
        double expected;
        // Builds the action inside the loop, around that round's own flag.
        std::function<Action*(bool&)> make;
    };
    std::vector<Case> cases = {
        {"pop and blink", 1.1, [](bool& f) { return popAndBlink([&f] { f = true; }); }},
        {"win count: delay 0.5, set frame, pop and blink, next game", 1.6,
         [](bool& f) {
             // The call in the middle takes no time, so the total is 0.5 + 1.1 = 1.6. The flag is
             // set by the outer call, after the nested sequence has ended.
             return Sequence::create(DelayTime::create(0.5f), CallFuncN::create([](Node*) {}),
                                     popAndBlink([] {}), CallFunc::create([&f] { f = true; }));
         }},
        {"centre light pulse", 0.2,
         [](bool& f) {
             return Sequence::create(ScaleTo::create(0.1f, 1.2f), ScaleTo::create(0.1f, 1.0f),
                                     CallFunc::create([&f] { f = true; }));
         }},
        {"repeat 3 of a 0.5 s fade pair", 3.0,
         [](bool& f) {
             // Three rounds of 0.5 + 0.5 s make 3.0 s.
             return Sequence::create(
                 Repeat::create(Sequence::create(FadeIn::create(0.5f), FadeOut::create(0.5f)), 3),
                 CallFunc::create([&f] { f = true; }));
         }},
        {"eased wheel spin", 5.0,
         [](bool& f) {
             // 2520 + 135 degrees is seven full turns and three eighths of one. Easing changes the
             // speed along the way, not the 5 s it takes.
             return Sequence::create(EaseSineInOut::create(RotateBy::create(5.0f, 2520 + 45 * 3)),
                                     CallFunc::create([&f] { f = true; }));
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        node->runAction(c.make(done));
        double at = timeUntil(done);
        // A call can only land on a frame, so it may come up to one frame late; the tiny extra
        // absorbs rounding in the summed time.
        EXPECT_NEAR(at, c.expected, kFrame + 1e-6);
        EXPECT_GE(at + 1e-6, c.expected) << "a call must never come early";
        // The flag goes out of scope with this round, so no action that refers to it may stay on
        // the node.
        node->stopAllActions();
    }
}

TEST_F(ActionTest, ZeroDurationActionsCompleteInOneStepAndCallsKeepTheirOrder) {
    std::vector<int> order;
    node->setOpacity(255);
    node->runAction(Sequence::create(FadeOut::create(0), CallFunc::create([&] { order.push_back(1); }),
                                     DelayTime::create(0), CallFunc::create([&] { order.push_back(2); }),
                                     FadeIn::create(0), CallFunc::create([&] { order.push_back(3); })));
    EXPECT_TRUE(order.empty()) << "nothing runs inside runAction";
    // The fade-out would have set 0 had it been applied already.
    EXPECT_EQ(node->getOpacity(), 255);
    env.step();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, DelayZeroThenCallRunsOnTheNextFrameNotAtOnce) {
    int calls = 0;
    node->runAction(Sequence::create(DelayTime::create(0), CallFunc::create([&] { ++calls; })));
    EXPECT_EQ(calls, 0);
    env.step();
    EXPECT_EQ(calls, 1);
}

TEST_F(ActionTest, SequenceHandsLeftoverTimeToTheNextAction) {
    // One long frame covers a move, part of a delay and nothing more.
    node->setPosition(0, 0);
    bool done = false;
    node->runAction(Sequence::create(MoveTo::create(0.1f, Vec2(100, 0)), MoveTo::create(0.2f, Vec2(100, 100)),
                                     CallFunc::create([&] { done = true; })));
    env.step(1, 0.2f);  // the first move ends at 0.1; the second is half done
    // The second move must take its start when its turn comes, at (100, 0). Had it started from
    // (0, 0), x would be 50 here. Half of its 0.2 s has passed, so y is 50.
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);
    EXPECT_NEAR(node->getPositionY(), 50, 1e-3);
    EXPECT_FALSE(done);
    env.step(1, 0.1f);
    EXPECT_TRUE(done);
    EXPECT_NEAR(node->getPositionY(), 100, 1e-3);
}

TEST_F(ActionTest, ActionsOnANodeOutsideTheSceneWaitUntilItIsAdded) {
    // The RefPtr keeps the node alive through the frames in which it has no parent to hold it.
    RefPtr<Node> loose(Node::create());  // built before it is added, as screens are
    bool done = false;
    loose->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] { done = true; })));
    env.stepSeconds(0.5);
    EXPECT_FALSE(done);
    scene->addChild(loose.get());
    env.stepSeconds(0.1);
    EXPECT_TRUE(done);
}

TEST_F(ActionTest, MotionActionsReachTheirTargets) {
    node->setPosition(10, 10);
    node->setRotation(350);
    // Both run side by side for 0.4 s. Halfway, the curve's height is 0.125 * 10 + 0.375 * 100 +
    // 0.375 * 100 = 76.25, well above the 50 checked below.
    node->runAction(Spawn::create(BezierTo::create(0.4f, Vec2(0, 100), Vec2(100, 100), Vec2(100, 0)),
                                  RotateTo::create(0.4f, 10)));
    env.stepSeconds(0.2);
    EXPECT_GT(node->getPositionY(), 50) << "a Bezier arc bulges towards its control points";
    // 0.5 s in all overshoots the 0.4 s, and the node must still stop exactly on its target.
    env.stepSeconds(0.3);
    EXPECT_EQ(node->getPosition(), Vec2(100, 0));
    // The short way is 20 degrees forward, not 340 back, and the result is not wrapped to 10.
    EXPECT_NEAR(node->getRotation(), 370, 1e-3) << "rotate-to takes the short way: 350 -> 370";

    std::vector<float> seen;
    node->runAction(ActionFloat::create(1.2f, 0, 1200, [&](float v) { seen.push_back(v); }));
    env.stepSeconds(1.3);
    ASSERT_FALSE(seen.empty());
    EXPECT_FLOAT_EQ(seen.back(), 1200);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    node->setRotation(0);
    node->runAction(RepeatForever::create(RotateBy::create(1.0f, 360)));
    // At one turn a second this is 900 degrees: two full turns and 180 left over, hence the
    // remainder below.
    env.stepSeconds(2.5);
    EXPECT_NEAR(std::fmod(node->getRotation(), 360.0f), 180, 2.0);
}

TEST_F(ActionTest, AnimationShowsEachFrameForItsDelay) {
    // The frames are registered first because the animation refers to them by name only; they need
    // no texture here.
    for (const char* name : {"a.png", "b.png"})
        SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(nullptr, Rect(0, 0, 10, 10)),
                                                        name);
    Sprite* sprite = Sprite::create();
    scene->addChild(sprite);
    bool removed = false;
    sprite->runAction(
        Sequence::create(Animate::create(Animation::createWithFrameNames({"a.png", "b.png", "a.png"}, 0.25f)),
                         CallFunc::create([&] { removed = true; })));
    env.step();
    EXPECT_EQ(sprite->getSpriteFrameName(), "a.png");
    // Now a little past 0.3 s, inside the second frame's span from 0.25 to 0.5 s. The next 0.5 s
    // leads past the end at 0.75 s.
    env.stepSeconds(0.3);
    EXPECT_EQ(sprite->getSpriteFrameName(), "b.png");
    // The sprite was created without a frame, so this size comes from the frame being shown.
    EXPECT_EQ(sprite->getContentSize(), Size(10, 10));
    env.stepSeconds(0.5);
    EXPECT_TRUE(removed) << "three frames of 0.25 s last 0.75 s";
}

}  // namespace
