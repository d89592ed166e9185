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
        Kept k{std::move(entry), nullptr, 0, 0, 0};
        k.bytes = estimateBytes(k.entry) + 2 * kMemberCost;  // and the stamps
        seq = addLocked(std::move(k));
    }
    changed_.notify_all();
    return seq;
}

std::uint64_t Journal::addDeferred(std::function<nlohmann::json()> build, std::size_t estimate) {
    std::uint64_t seq;
    {
        std::lock_guard lock(mutex_);
        seq = addLocked({nlohmann::json(), std::move(build), 0, 0, estimate});
    }
    changed_.notify_all();
    return seq;
}

std::uint64_t Journal::addLocked(Kept k) {
    k.seq = nextSeq_++;
    k.t = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
              .count();
    if (!k.build) {
        k.entry["seq"] = k.seq;
        k.entry["t"] = k.t;
    }
    const std::uint64_t seq = k.seq;
    bytes_ += k.bytes;
    entries_.push_back(std::move(k));
    trimLocked();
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

const nlohmann::json& Journal::built(Kept& k) const {
    if (k.build) {
        k.entry = k.build();
        k.build = nullptr;
        k.entry["seq"] = k.seq;
        k.entry["t"] = k.t;
        const std::size_t real = estimateBytes(k.entry);
        bytes_ = bytes_ - k.bytes + real;
        k.bytes = real;
    }
    return k.entry;
}

nlohmann::json Journal::query(std::uint64_t since, std::size_t limit, const std::string& kind) const {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    std::uint64_t next = since;
    for (auto& k : entries_) {
        if (k.seq < since) continue;
        if (list.size() >= limit) break;
        next = k.seq + 1;
        const nlohmann::json& e = built(k);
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
        for (auto& k : entries_) {
            if (k.seq < scanned) continue;
            if (const nlohmann::json& e = built(k); match(e)) return e;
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
