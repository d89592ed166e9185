#include <atomic>
#include <thread>
#include <vector>

#include "EngineTest.h"
#include "engine/Scheduler.h"

using namespace engine;

namespace {

// A node with member-function timers, as screens use them.
class Ticker : public Node {
  public:
    static Ticker* create() {
        auto* t = new Ticker();
        t->init();
        t->autorelease();
        return t;
    }
    int ticks = 0, onceCalls = 0, selfStops = 0;
    void tick(float) { ++ticks; }
    void once(float) { ++onceCalls; }
    void stopsItself(float) {
        ++selfStops;
        unschedule(&Ticker::stopsItself);
    }
};

class SchedulerTest : public EngineTest {
  protected:
    Ticker* node = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        node = Ticker::create();
        scene->addChild(node);
    }
};

TEST_F(SchedulerTest, RepeatingTimerTicksOncePerIntervalWithoutDrift) {
    node->schedule(&Ticker::tick, 1.0f);
    env.stepSeconds(10.0);
    EXPECT_EQ(node->ticks, 10);
    env.step(1, 5.0f);  // a long frame fires once, it does not catch up
    EXPECT_EQ(node->ticks, 11);
}

TEST_F(SchedulerTest, SchedulingAnExistingKeyAgainKeepsOneTimer) {
    node->schedule(&Ticker::tick, 1.0f);
    env.stepSeconds(0.5);
    node->schedule(&Ticker::tick, 1.0f);  // a second request while the first is open
    EXPECT_EQ(node->getNumberOfScheduledTimers(), 1u);
    env.stepSeconds(0.5);
    EXPECT_EQ(node->ticks, 1) << "the elapsed time is kept, so the watchdog keeps counting";
    env.stepSeconds(3.0);
    EXPECT_EQ(node->ticks, 4);

    // One-shots of one key fold into one call.
    node->scheduleOnce(&Ticker::once, 0.1f);
    node->scheduleOnce(&Ticker::once, 0.1f);
    env.stepSeconds(0.5);
    EXPECT_EQ(node->onceCalls, 1);
}

TEST_F(SchedulerTest, ATimerMayUnscheduleItselfAndSchedulingInsideACallbackIsSafe) {
    node->schedule(&Ticker::stopsItself, 0.1f);
    env.stepSeconds(1.0);
    EXPECT_EQ(node->selfStops, 1);
    EXPECT_FALSE(node->isScheduled(&Ticker::stopsItself));

    int chained = 0;
    node->scheduleOnce(
        [&](float) {
            ++chained;
            node->scheduleOnce([&](float) { ++chained; }, 0, "second");
        },
        0, "first");
    env.step();
    EXPECT_EQ(chained, 1) << "a timer scheduled inside a callback waits for the next frame";
    env.step();
    EXPECT_EQ(chained, 2);
}

TEST_F(SchedulerTest, ZeroDelayOneShotFiresOnTheNextFrame) {
    // Scheduled from inside a frame (the per-frame update), it must not fire in that frame.
    int fired = 0;
    uint64_t scheduledIn = 0, firedIn = 0;
    node->scheduleOnce(
        [&](float) {
            scheduledIn = Director::getInstance()->getFrameCount();
            node->scheduleOnce(
                [&](float) {
                    ++fired;
                    firedIn = Director::getInstance()->getFrameCount();
                },
                0, "zero");
        },
        0, "outer");
    EXPECT_EQ(node->getNumberOfScheduledTimers(), 1u);
    env.step(3);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedIn, scheduledIn + 1);
}

TEST_F(SchedulerTest, NonNodeTargetsRunEveryFrameAndTimersPauseOutsideTheScene) {
    struct Worker : Ref {};
    RefPtr<Worker> worker(new Worker());
    worker->release();
    int pumps = 0;
    Scheduler* s = Director::getInstance()->getScheduler();
    s->schedule([&](float) { ++pumps; }, worker.get(), 0, Scheduler::kRepeatForever, 0, false, "pump");
    env.step(5);
    EXPECT_EQ(pumps, 5);
    s->unschedule("pump", worker.get());
    env.step(2);
    EXPECT_EQ(pumps, 5);

    // A node's timers wait while it is not in the running scene, then go on.
    RefPtr<Ticker> loose(Ticker::create());
    loose->schedule(&Ticker::tick, 0.5f);
    env.stepSeconds(2.0);
    EXPECT_EQ(loose->ticks, 0);
    scene->addChild(loose.get());
    env.stepSeconds(1.0);
    EXPECT_EQ(loose->ticks, 2);
    loose->setVisible(false);  // hidden nodes keep their timers
    env.stepSeconds(1.0);
    EXPECT_EQ(loose->ticks, 4);
}

TEST_F(SchedulerTest, FunctionsPostedFromAnotherThreadRunOnTheMainThreadInOrder) {
    std::vector<int> seen;
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> wrongThread{false};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            Director::getInstance()->getScheduler()->performFunctionInMainThread([&, i] {
                if (std::this_thread::get_id() != mainThread) wrongThread = true;
                seen.push_back(i);
            });
    });
    worker.join();
    EXPECT_TRUE(seen.empty()) << "nothing runs before the frame";
    env.step();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    EXPECT_FALSE(wrongThread);
}

TEST_F(SchedulerTest, PostingWhileTheMainThreadStepsIsSafe) {
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    int ran = 0;
    std::thread worker([&] {
        while (!stop) {
            Director::getInstance()->getScheduler()->performFunctionInMainThread([&] { ++ran; });
            ++posted;
        }
    });
    for (int i = 0; i < 200; ++i) env.step();
    stop = true;
    worker.join();
    env.step();
    EXPECT_EQ(ran, posted.load());
}

}  // namespace
