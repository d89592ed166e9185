// Every decoded request and every record in both directions, in arrival order, for tests to read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace devserver {

// The journal keeps at most maxEntries entries and about maxBytes bytes of them (an estimate of
// their size in memory); past either cap the oldest entries go, and "dropped" counts every entry
// lost that way since the last clear. The newest entry always stays, even one bigger than the
// byte cap on its own (a journal of 0 entries keeps none). An entry may be deferred: the match
// loop journals every record and event, and their JSON is built only once someone reads them.
//
// Adding never waits for a reader nor frees what a reader built: an entry gets its seq and stamp
// at once and joins a queue with a lock of its own, held only to push or to take the whole queue.
// Readers, who build entries and copy them under the journal's lock, first move the queue into
// the journal and drop what the caps push out, so a read sees every entry added before it began.
// Seqs follow the order of adding across every thread. Until the next read the queue holds up to
// the caps again beside what the journal keeps.
class Journal {
  public:
    static constexpr std::size_t kDefaultMaxEntries = 20000;
    static constexpr std::size_t kDefaultMaxBytes = 64u << 20;

    explicit Journal(std::size_t maxEntries = kDefaultMaxEntries, std::size_t maxBytes = kDefaultMaxBytes);

    // Stamps the entry with "seq" (1, 2, ...) and "t" (milliseconds since the server started).
    std::uint64_t add(nlohmann::json entry);
    // The same for an entry that build() makes when it is first read (under the journal's lock,
    // so build must not touch the journal); estimate is its size until then.
    std::uint64_t addDeferred(std::function<nlohmann::json()> build, std::size_t estimate);

    // {"entries": [...], "next": seq to ask from next time, "dropped": entries lost to the caps}
    nlohmann::json query(std::uint64_t since, std::size_t limit, const std::string& kind) const;

    // First entry with seq >= since that matches, waiting up to timeout for it to arrive.
    std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& match,
                                          std::uint64_t since, std::chrono::milliseconds timeout);

    std::uint64_t lastSeq() const;
    std::size_t bytes() const;  // the size estimate of what is kept
    void clear();
    void shutdown();  // wakes every waiter; adding and reading go on working

    // The estimate the byte cap counts: string bytes plus a fixed cost per value and member.
    static std::size_t estimateBytes(const nlohmann::json& entry);

  private:
    struct Kept {
        nlohmann::json entry;                   // with "seq" and "t" once built
        std::function<nlohmann::json()> build;  // set until then
        std::uint64_t seq;
        std::int64_t t;
        std::size_t bytes;
    };
    std::uint64_t push(Kept kept);  // stamps, queues and returns the entry's seq
    // Moves the queue into entries_ (call with mutex_ held); returns the seq after the last entry
    // moved, so every entry below it is in entries_ or dropped.
    std::uint64_t drainLocked() const;
    const nlohmann::json& built(Kept& kept) const;
    void trimLocked() const;

    const std::size_t maxEntries_;
    const std::size_t maxBytes_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

    // The queue: taken only to push, to move everything out, or to wait for the next entry.
    mutable std::mutex queueMutex_;
    std::condition_variable arrived_;  // a waiter's wake-up, with queueMutex_
    mutable std::deque<Kept> queue_;   // the newest entries, in seq order, after entries_
    mutable std::size_t queueBytes_ = 0;
    mutable std::uint64_t queueDropped_ = 0;  // lost to the caps before reaching entries_
    std::uint64_t nextSeq_ = 1;
    int waiters_ = 0;
    bool stopping_ = false;

    // The journal proper.
    mutable std::mutex mutex_;
    mutable std::deque<Kept> entries_;  // deferred entries are built by readers
    mutable std::size_t bytes_ = 0;
    mutable std::uint64_t dropped_ = 0;
};

}  // namespace devserver
