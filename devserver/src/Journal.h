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
    void shutdown();  // wakes every waiter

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
    std::uint64_t addLocked(Kept kept);  // returns the entry's seq; call with the lock held
    const nlohmann::json& built(Kept& kept) const;
    void trimLocked();

    const std::size_t maxEntries_;
    const std::size_t maxBytes_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    mutable std::deque<Kept> entries_;  // deferred entries are built by readers
    mutable std::size_t bytes_ = 0;
    std::uint64_t nextSeq_ = 1;
    std::uint64_t dropped_ = 0;
    bool stopping_ = false;
};

}  // namespace devserver
