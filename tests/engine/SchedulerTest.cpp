#include <atomic>
#include <random>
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

TEST_F(SchedulerTest, EachOfThousandsOfNodesTicksExactlyWhileItIsInTheScene) {
    // A big screen takes thousands of nodes in and out of the scene at once; each keeps its own
    // paused state however the others come and go.
    constexpr size_t kNodes = 3000;
    std::vector<RefPtr<Ticker>> nodes;
    std::vector<bool> inScene(kNodes, true);
    std::vector<int> expected(kNodes, 0);
    for (size_t i = 0; i < kNodes; ++i) {
        nodes.emplace_back(Ticker::create());
        nodes[i]->schedule(&Ticker::tick, 0);
        scene->addChild(nodes[i].get());
    }
    Scheduler* s = Director::getInstance()->getScheduler();
    int ownerless = 0;  // a timer without a target pauses and resumes on its own
    s->schedule([&](float) { ++ownerless; }, nullptr, 0, Scheduler::kRepeatForever, 0, false, "ownerless");
    env.step();
    for (size_t i = 0; i < kNodes; ++i) expected[i] = nodes[i]->ticks;
    int expectedOwnerless = ownerless;

    std::mt19937 random(12);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // Most rounds move a few nodes; some move most of them, as a list being emptied and refilled.
        unsigned share = round % 5 == 4 ? 90 : 10;
        for (size_t i = 0; i < kNodes; ++i) {
            if (random() % 100 >= share) continue;
            if (inScene[i])
                nodes[i]->removeFromParentAndCleanup(false);  // timers kept, and paused
            else
                scene->addChild(nodes[i].get());
            inScene[i] = !inScene[i];
        }
        bool ownerlessPaused = round % 3 == 1;
        if (ownerlessPaused)
            s->pauseTarget(nullptr);
        else
            s->resumeTarget(nullptr);
        env.step();
        size_t wrong = 0;
        for (size_t i = 0; i < kNodes; ++i) {
            if (inScene[i]) ++expected[i];
            if (nodes[i]->ticks != expected[i] || s->isTargetPaused(nodes[i].get()) == inScene[i]) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << "nodes whose timers did not follow their place in the scene";
        if (!ownerlessPaused) ++expectedOwnerless;
        EXPECT_EQ(ownerless, expectedOwnerless);
        EXPECT_EQ(s->isTargetPaused(nullptr), ownerlessPaused);
    }
    s->unschedule("ownerless", nullptr);
}

TEST_F(SchedulerTest, PausedTargetsStayExactUnderHeavyChurn) {
    // The scheduler only compares targets, so addresses in a buffer stand for them; chosen at
    // random, they crowd parts of the table as real heaps do. Against a plain set: thousands of
    // targets paused, then all but a few resumed, and again, so the table grows and shrinks.
    constexpr size_t kTargets = 1 << 16;
    std::vector<uint64_t> arena(2 * kTargets);
    auto target = [&](size_t k) { return reinterpret_cast<Ref*>(&arena[2 * k]); };
    Scheduler* s = Director::getInstance()->getScheduler();
    std::vector<size_t> paused;               // the reference: which targets are paused
    std::vector<long> indexOf(kTargets, -1);  // where each one sits in it
    std::mt19937 random(7);
    auto pause = [&](size_t k) {
        s->pauseTarget(target(k));
        if (indexOf[k] >= 0) return;
        indexOf[k] = static_cast<long>(paused.size());
        paused.push_back(k);
    };
    auto resume = [&](size_t k) {
        s->resumeTarget(target(k));
        if (indexOf[k] < 0) return;
        size_t last = paused.back();
        paused[static_cast<size_t>(indexOf[k])] = last;
        indexOf[last] = indexOf[k];
        paused.pop_back();
        indexOf[k] = -1;
    };
    for (int phase = 0; phase < 8; ++phase) {
        SCOPED_TRACE(phase);
        size_t goal = phase % 2 == 0 ? 6000 : 10;
        for (int op = 0; op < 30000; ++op) {
            bool growing = paused.size() < goal;
            if (random() % 4 < (growing ? 3u : 1u)) {
                pause(random() % kTargets);
            } else if (!paused.empty() && random() % 4 != 0) {
                resume(paused[random() % paused.size()]);
            } else {
                resume(random() % kTargets);  // mostly one that is not paused
            }
        }
        size_t wrong = 0;
        for (size_t k = 0; k < kTargets; ++k)
            if (s->isTargetPaused(target(k)) != (indexOf[k] >= 0)) ++wrong;
        EXPECT_EQ(wrong, 0u) << "of " << paused.size() << " paused targets";
        EXPECT_FALSE(s->isTargetPaused(nullptr));
    }
    for (size_t k : std::vector<size_t>(paused)) resume(k);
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
