/*
 * Keeps a bounded, numbered log of JSON entries that some threads append to while others query it
 * or wait for a match. Writers touch only the queue under queueMutex_, so a long scan does not
 * hold them up. Scans take mutex_, move the queue into entries_, drop the oldest entries over the
 * caps and then look. Where both locks are held, mutex_ is taken first. A deferred entry is built
 * by the first scan that reaches it, with mutex_ held.
 */
#include "Journal.h"

#include <utility>

namespace devserver {

namespace {

// Rough heap cost of a JSON value beside its string bytes.
constexpr std::size_t kValueCost = 16;
constexpr std::size_t kMemberCost = 64;  // a map node and its key's string

}  // namespace

Journal::Journal(std::size_t maxEntries, std::size_t maxBytes)
    : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

// Recursive estimate: {"kind":"x"} costs 16 for the object, 64 + 4 for the key and 16 + 1 for the
// value, 101 in all.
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
    Kept k{std::move(entry), nullptr, 0, 0, 0};
    // push adds "seq" and "t" after this estimate, so their cost is counted ahead: 101 becomes
    // 229.
    k.bytes = estimateBytes(k.entry) + 2 * kMemberCost;  // and the stamps
    return push(std::move(k));
}

std::uint64_t Journal::addDeferred(std::function<nlohmann::json()> build, std::size_t estimate) {
    // The caller's estimate stands in the byte count until built() measures the real entry.
    return push({nlohmann::json(), std::move(build), 0, 0, estimate});
}

std::uint64_t Journal::push(Kept k) {
    bool wake;
    std::uint64_t seq;
    {
        std::lock_guard lock(queueMutex_);
        // Numbering and queueing under one lock keeps the queue in seq order, which the scans rely
        // on.
        seq = k.seq = nextSeq_++;
        k.t = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                  .count();
        // A deferred entry gets its stamps in built(), since building replaces the whole value; t
        // still tells when it was pushed.
        if (!k.build) {
            k.entry["seq"] = k.seq;
            k.entry["t"] = k.t;
        }
        queueBytes_ += k.bytes;
        queue_.push_back(std::move(k));
        // Nobody may read for a long time: the caps hold for the queue alone too. What they push
        // out of it would go at the next move anyway, after every older entry.
        while (!queue_.empty() &&
               (queue_.size() > maxEntries_ || (queue_.size() > 1 && queueBytes_ > maxBytes_))) {
            queueBytes_ -= queue_.front().bytes;
            queue_.pop_front();
            ++queueDropped_;
        }
        wake = waiters_ > 0;
    }
    if (wake) arrived_.notify_all();
    return seq;
}

// Needs mutex_ held. Every seq below the returned value is by then in entries_ or already dropped.
std::uint64_t Journal::drainLocked() const {
    std::deque<Kept> moved;
    std::uint64_t upTo;
    {
        std::lock_guard lock(queueMutex_);
        // A swap keeps queueMutex_ held only briefly, whatever the queue's length.
        moved.swap(queue_);
        bytes_ += std::exchange(queueBytes_, 0);
        dropped_ += std::exchange(queueDropped_, 0);
        upTo = nextSeq_;
    }
    if (entries_.empty()) {
        entries_.swap(moved);
    } else {
        for (auto& k : moved) entries_.push_back(std::move(k));
    }
    trimLocked();
    return upTo;
}

// The newest entry stays even if it alone exceeds maxBytes_: with a cap of 100, sizes 60 and 150
// leave the 150.
void Journal::trimLocked() const {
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
        // The total may now pass maxBytes_; trimming waits for the next drain, because the caller
        // is still iterating over entries_.
        bytes_ = bytes_ - k.bytes + real;
        k.bytes = real;
    }
    return k.entry;
}

nlohmann::json Journal::query(std::uint64_t since, std::size_t limit, const std::string& kind) const {
    std::lock_guard lock(mutex_);
    const std::uint64_t upTo = drainLocked();
    nlohmann::json list = nlohmann::json::array();
    std::uint64_t next = since;
    for (auto& k : entries_) {
        if (k.seq < since) continue;
        if (list.size() >= limit) break;
        // Moves past entries of another kind too, so the next call does not rescan them. With seqs
        // 5, 6, 7 and a limit of 2, next ends at 7.
        next = k.seq + 1;
        const nlohmann::json& e = built(k);
        if (!kind.empty() && e.value("kind", "") != kind) continue;
        list.push_back(e);
    }
    if (list.size() < limit) next = std::max(next, upTo);
    return {{"entries", std::move(list)}, {"next", next}, {"dropped", dropped_}};
}

std::optional<nlohmann::json> Journal::waitFor(const std::function<bool(const nlohmann::json&)>& match,
                                               std::uint64_t since, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::uint64_t scanned = since;  // every entry below it has been looked at
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            const std::uint64_t upTo = drainLocked();
            for (auto& k : entries_) {
                if (k.seq < scanned) continue;
                // The entry is copied out while mutex_ is still held, as a later trim could
                // destroy it.
                if (const nlohmann::json& e = built(k); match(e)) return e;
            }
            scanned = std::max(scanned, upTo);
        }
        // Sleeps until an entry arrives after the ones just looked at, or a shutdown; a wake-up
        // at the deadline still gets its last look.
        std::unique_lock lock(queueMutex_);
        if (stopping_ || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        ++waiters_;
        // The predicate also catches an entry pushed between the scan and this lock: after
        // scanning up to 8, a push of seq 8 makes nextSeq_ 9.
        arrived_.wait_until(lock, deadline, [&] { return stopping_ || nextSeq_ > scanned; });
        --waiters_;
    }
}

std::uint64_t Journal::lastSeq() const {
    std::lock_guard lock(queueMutex_);
    return nextSeq_ - 1;
}

std::size_t Journal::bytes() const {
    std::lock_guard lock(mutex_);
    drainLocked();
    return bytes_;
}

void Journal::clear() {
    std::lock_guard lock(mutex_);
    // Draining first discards queued entries and their drop count as well. Numbering goes on, so
    // readers' since values stay usable.
    drainLocked();
    entries_.clear();
    bytes_ = 0;
    dropped_ = 0;
}

void Journal::shutdown() {
    {
        std::lock_guard lock(queueMutex_);
        // Set under queueMutex_ so a waiter cannot miss it between testing the predicate and going
        // to sleep.
        stopping_ = true;
    }
    arrived_.notify_all();
}

}  // namespace devserver
