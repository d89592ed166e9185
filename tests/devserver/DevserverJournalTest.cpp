// The journal under threads: adders that never wait for readers, readers that see every entry
// added before them in seq order, waiters that wake, and a shutdown with a full queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "Journal.h"

using devserver::Journal;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Long enough that a wake-up that never comes shows as a hung test, not as a slow pass.
constexpr auto kForever = std::chrono::minutes(10);

TEST(DevserverJournalThreads, ATailingReaderSeesEveryEntryOnceInSeqOrder) {
    Journal journal;
    constexpr int kThreads = 4, kEach = 3000;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t) {
        adders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (t % 2 == 0)
                    journal.add({{"kind", "web"}, {"thread", t}, {"i", i}});
                else
                    journal.addDeferred(
                        [t, i] {
                            return json{{"kind", "match"}, {"thread", t}, {"i", i}};
                        },
                        100);
            }
            --running;
        });
    }
    // Reads from where the last read ended, as a tool tailing the journal does, until the adders
    // are done and one more read has come back; every other read takes all there is.
    std::vector<json> seen;
    std::uint64_t next = 0;
    int reads = 0;
    for (bool last = false; !last;) {
        last = running == 0;
        const json page = journal.query(next, ++reads % 2 ? 500 : 1000000, "");
        for (const json& e : page.at("entries")) seen.push_back(e);
        next = page.at("next").get<std::uint64_t>();
    }
    for (auto& a : adders) a.join();
    const json rest = journal.query(next, 1000000, "");
    for (const json& e : rest.at("entries")) seen.push_back(e);

    ASSERT_EQ(static_cast<std::size_t>(kThreads * kEach), seen.size());
    std::map<int, int> nextOf;
    for (std::size_t k = 0; k < seen.size(); ++k) {
        ASSERT_EQ(k + 1, seen[k].at("seq").get<std::size_t>());
        const int t = seen[k].at("thread"), i = seen[k].at("i");
        ASSERT_EQ(nextOf[t]++, i) << "thread " << t;  // each thread's entries in its own order
    }
    EXPECT_EQ(0, journal.query(0, 1, "").at("dropped"));
}

TEST(DevserverJournalThreads, WaitersWakeForAnEntryFromAnotherThreadAndForAShutdown) {
    Journal journal;
    journal.add({{"kind", "web"}, {"n", 0}});
    std::optional<json> hit;
    std::thread waiter(
        [&] { hit = journal.waitFor([](const json& e) { return e.value("n", 0) == 50; }, 0, kForever); });
    for (int n = 1; n <= 50; ++n) {
        journal.addDeferred([n] { return json{{"kind", "match"}, {"n", n}}; }, 100);
        if (n % 10 == 0) std::this_thread::sleep_for(1ms);  // some arrive while it sleeps
    }
    waiter.join();
    ASSERT_TRUE(hit);
    EXPECT_EQ(51, hit->at("seq"));

    // Whether it is asleep yet or not, a shutdown ends a wait for what never comes.
    std::optional<json> none = json();
    std::thread loser([&] { none = journal.waitFor([](const json&) { return false; }, 0, kForever); });
    journal.add({{"kind", "web"}, {"n", 51}});
    journal.shutdown();
    loser.join();
    EXPECT_FALSE(none);
}

TEST(DevserverJournalThreads, ShutdownWithAFullQueueLosesNothingWithinTheCaps) {
    constexpr int kCap = 100;
    Journal journal(kCap);
    for (int i = 0; i < 50; ++i) journal.add({{"i", i}});
    journal.query(0, 10, "");  // these 50 now sit in the journal proper, built
    // Three caps' worth with nobody reading: the queue fills and keeps only the newest.
    for (int i = 50; i < 350; ++i) journal.addDeferred([i] { return json{{"i", i}}; }, 100);
    journal.shutdown();

    const json all = journal.query(0, 1000, "");
    ASSERT_EQ(static_cast<std::size_t>(kCap), all.at("entries").size());
    for (int k = 0; k < kCap; ++k) {
        EXPECT_EQ(250 + k, all["entries"][k].at("i"));
        EXPECT_EQ(251 + k, all["entries"][k].at("seq"));
    }
    EXPECT_EQ(250, all.at("dropped"));
    EXPECT_EQ(350u, journal.lastSeq());
    // Adding and reading go on after a shutdown; a wait looks once and does not sleep.
    journal.add({{"i", 350}});
    EXPECT_TRUE(journal.waitFor([](const json& e) { return e.value("i", 0) == 350; }, 0, kForever));
    EXPECT_FALSE(journal.waitFor([](const json&) { return false; }, 0, kForever));
}

}  // namespace
