// The worker thread: jobs one at a time in submission order, completions only from the pump on
// the main thread, in the same order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/testing/Testing.h"
#include "net/MThread.h"

namespace {

// The worker is one shared instance, so it is reset on both sides of a test; otherwise jobs left
// by one test would count in the next one's pending().
class MThreadTest : public ::testing::Test {
  protected:
    engine::testing::EngineFixture env;
    MThread* worker = MThread::sharedTextureCache();
    std::thread::id mainThread = std::this_thread::get_id();

    void SetUp() override { worker->resetForTests(); }
    void TearDown() override { worker->resetForTests(); }
    // Frames until every job completed (or a generous bound).
    void drain() {
        // Each round runs one frame, in which completions can be delivered, then gives the worker
        // a millisecond. After 2000 rounds it returns even with jobs left, so the tests check the
        // outcome themselves.
        for (int i = 0; i < 2000 && worker->pending() > 0; ++i) {
            env.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// A latch the main thread opens.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock<std::mutex> lock(m);
        // The predicate covers a spurious wakeup and a release() that came before the wait.
        cv.wait(lock, [this] { return open; });
    }
    void release() {
        {
            // Setting the flag under the mutex keeps the notification from falling between a
            // waiter's check and its sleep, where it would be lost.
            std::lock_guard<std::mutex> lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

TEST_F(MThreadTest, JobsRunOneAtATimeAndCompleteInOrderOnTheMainThread) {
    Gate gate;
    std::atomic<bool> firstDone{false}, secondStartedEarly{false};
    std::vector<int> completed;
    std::vector<std::thread::id> completionThreads;
    worker->addImageAsync(
        [&](engine::Ref* r) {
            EXPECT_EQ(r, nullptr);
            completed.push_back(1);
            completionThreads.push_back(std::this_thread::get_id());
        },
        [&](engine::Ref* r) {
            EXPECT_EQ(r, nullptr);
            EXPECT_NE(std::this_thread::get_id(), mainThread);
            // Holds the worker thread inside the first job, so the second can only start early if
            // jobs overlap.
            gate.wait();
            firstDone = true;
        });
    worker->addImageAsync(
        [&](engine::Ref*) {
            completed.push_back(2);
            completionThreads.push_back(std::this_thread::get_id());
        },
        [&](engine::Ref*) {
            if (!firstDone) secondStartedEarly = true;
        });
    EXPECT_TRUE(completed.empty()) << "never inside addImageAsync";
    EXPECT_EQ(worker->pending(), 2);
    // Twenty frames give the pump its chance to deliver something too early while the gate is
    // shut.
    for (int i = 0; i < 20; ++i) env.step();
    EXPECT_TRUE(completed.empty()) << "the first work is still held";
    gate.release();
    drain();
    EXPECT_FALSE(secondStartedEarly);
    EXPECT_EQ(completed, (std::vector<int>{1, 2}));
    for (auto id : completionThreads) EXPECT_EQ(id, mainThread);
}

TEST_F(MThreadTest, AnEmptyWorkStillCompletesAndThePumpStopsWhenIdle) {
    int completions = 0;
    worker->addImageAsync([&](engine::Ref*) { ++completions; }, {});
    drain();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(worker->pending(), 0);
    // The next submission schedules the pump again.
    worker->addImageAsync([&](engine::Ref*) { ++completions; }, [](engine::Ref*) {});
    drain();
    EXPECT_EQ(completions, 2);
}

// Completions 0, 10, up to 190 submit jobs 200 to 390, so 20 follow-ups make 220 jobs. Follow-up
// numbers fail n < kJobs, which ends the chain.
TEST_F(MThreadTest, ManyJobsIncludingSubmissionsFromCompletionsAllCompleteInOrder) {
    constexpr int kJobs = 200;
    std::vector<int> order;
    std::atomic<int> worked{0};
    // A named std::function lets the completion submit again. It is captured by reference and must
    // outlive the jobs, while n is copied because the parameter is gone when the completion runs.
    std::function<void(int)> submit = [&](int n) {
        worker->addImageAsync(
            [&, n](engine::Ref*) {
                order.push_back(n);
                // Every tenth completion submits a follow-up job.
                if (n % 10 == 0 && n < kJobs) submit(kJobs + n);
            },
            [&](engine::Ref*) { worked.fetch_add(1); });
    };
    for (int n = 0; n < kJobs; ++n) submit(n);
    drain();
    ASSERT_EQ(worker->pending(), 0);
    EXPECT_EQ(worked.load(), kJobs + kJobs / 10);
    ASSERT_EQ(order.size(), size_t(kJobs + kJobs / 10));
    // Only the first 200 places are compared; the follow-ups were submitted later and are checked
    // by number alone.
    for (int n = 0; n < kJobs; ++n) EXPECT_EQ(order[n], n);
}

}  // namespace
