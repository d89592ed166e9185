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

class Journal {
  public:
    explicit Journal(std::size_t capacity = 20000);

    // Stamps the entry with "seq" (1, 2, ...) and "t" (milliseconds since the server started).
    std::uint64_t add(nlohmann::json entry);

    // {"entries": [...], "next": seq to ask from next time, "dropped": entries lost to the cap}
    nlohmann::json query(std::uint64_t since, std::size_t limit, const std::string& kind) const;

    // First entry with seq >= since that matches, waiting up to timeout for it to arrive.
    std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& match,
                                          std::uint64_t since, std::chrono::milliseconds timeout);

    std::uint64_t lastSeq() const;
    void clear();
    void shutdown();  // wakes every waiter

  private:
    const std::size_t capacity_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<nlohmann::json> entries_;
    std::uint64_t nextSeq_ = 1;
    std::uint64_t dropped_ = 0;
    bool stopping_ = false;
};

}  // namespace devserver
