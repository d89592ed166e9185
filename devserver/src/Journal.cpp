#include "Journal.h"

namespace devserver {

namespace {

// Rough heap cost of a JSON value beside its string bytes.
constexpr std::size_t kValueCost = 16;
constexpr std::size_t kMemberCost = 64;  // a map node and its key's string

}  // namespace

Journal::Journal(std::size_t maxEntries, std::size_t maxBytes)
    : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

std::size_t Journal::estimateBytes(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::string:
            return kValueCost + j.get_ref<const std::string&>().size();
        case nlohmann::json::value_t::array: {
            std::size_t n = kValueCost;
            for (const auto& v : j) n += estimateBytes(v);
            return n;
        }
        case nlohmann::json::value_t::object: {
            std::size_t n = kValueCost;
            for (const auto& [k, v] : j.items()) n += kMemberCost + k.size() + estimateBytes(v);
            return n;
        }
        default:
            return kValueCost;
    }
}

std::uint64_t Journal::add(nlohmann::json entry) {
    std::uint64_t seq;
    {
        std::lock_guard lock(mutex_);
        seq = nextSeq_++;
        entry["seq"] = seq;
        entry["t"] =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                .count();
        const std::size_t size = estimateBytes(entry);
        bytes_ += size;
        entries_.push_back({std::move(entry), size});
        trimLocked();
    }
    changed_.notify_all();
    return seq;
}

void Journal::trimLocked() {
    while (!entries_.empty() &&
           (entries_.size() > maxEntries_ || (entries_.size() > 1 && bytes_ > maxBytes_))) {
        bytes_ -= entries_.front().bytes;
        entries_.pop_front();
        ++dropped_;
    }
}

nlohmann::json Journal::query(std::uint64_t since, std::size_t limit, const std::string& kind) const {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    std::uint64_t next = since;
    for (const auto& [e, size] : entries_) {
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
    auto look = [&]() -> std::optional<nlohmann::json> {
        for (const auto& [e, size] : entries_) {
            if (e["seq"].get<std::uint64_t>() < scanned) continue;
            if (match(e)) return e;
        }
        return std::nullopt;
    };
    for (;;) {
        if (auto hit = look()) return hit;
        scanned = std::max(scanned, nextSeq_);
        if (stopping_) return std::nullopt;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look at what arrived with the wake-up that raced the deadline.
            return look();
        }
    }
}

std::uint64_t Journal::lastSeq() const {
    std::lock_guard lock(mutex_);
    return nextSeq_ - 1;
}

std::size_t Journal::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

void Journal::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    bytes_ = 0;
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
