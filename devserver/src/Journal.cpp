#include "Journal.h"

namespace devserver {

Journal::Journal(std::size_t capacity) : capacity_(capacity) {}

std::uint64_t Journal::add(nlohmann::json entry) {
    std::uint64_t seq;
    {
        std::lock_guard lock(mutex_);
        seq = nextSeq_++;
        entry["seq"] = seq;
        entry["t"] =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                .count();
        entries_.push_back(std::move(entry));
        while (entries_.size() > capacity_) {
            entries_.pop_front();
            ++dropped_;
        }
    }
    changed_.notify_all();
    return seq;
}

nlohmann::json Journal::query(std::uint64_t since, std::size_t limit, const std::string& kind) const {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    std::uint64_t next = since;
    for (const auto& e : entries_) {
        const std::uint64_t seq = e["seq"].get<std::uint64_t>();
        if (seq < since) continue;
        if (list.size() >= limit) break;
        next = seq + 1;
        if (!kind.empty() && e.value("kind", "") != kind) continue;
        list.push_back(e);
    }
    if (list.size() < limit) next = std::max(next, nextSeq_);
    return {{"entries", std::move(list)}, {"next", next}, {"dropped", dropped_}};
}

std::optional<nlohmann::json> Journal::waitFor(const std::function<bool(const nlohmann::json&)>& match,
                                               std::uint64_t since, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    std::uint64_t scanned = since;
    for (;;) {
        for (const auto& e : entries_) {
            const std::uint64_t seq = e["seq"].get<std::uint64_t>();
            if (seq < scanned) continue;
            if (match(e)) return e;
        }
        scanned = std::max(scanned, nextSeq_);
        if (stopping_) return std::nullopt;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look at what arrived with the wake-up that raced the deadline.
            for (const auto& e : entries_) {
                if (e["seq"].get<std::uint64_t>() >= scanned && match(e)) return e;
            }
            return std::nullopt;
        }
    }
}

std::uint64_t Journal::lastSeq() const {
    std::lock_guard lock(mutex_);
    return nextSeq_ - 1;
}

void Journal::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    dropped_ = 0;
}

void Journal::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

}  // namespace devserver
