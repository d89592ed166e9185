#include "engine/Scheduler.h"

#include <cmath>

#include "Scratch.h"

#include "engine/Ref.h"

namespace engine {

namespace {
// Float durations such as 0.1f summed frame by frame land a hair short of the exact value.
constexpr double kTimeEpsilon = 1e-6;

// Keeps a callback's target alive until the end of the frame, so a callback may remove or
// release the object it belongs to.
void keepUntilEndOfFrame(Ref* target) {
    if (!target) return;
    target->retain();
    target->autorelease();
}
}  // namespace

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::schedule(Callback callback, Ref* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    if (paused) _paused.insert(target);
    auto firstDue = [&] {
        if (repeat == 0) return static_cast<double>(std::max(0.0f, delay));
        return static_cast<double>(delay > 0 ? delay : std::max(0.0f, interval));
    };
    auto found = _timers.find({target, key});
    if (found != _timers.end()) {
        Timer& t = *found->second;
        t.callback = std::move(callback);
        t.interval = std::max(0.0f, interval);
        t.repeat = repeat;
        t.due = t.fired == 0 ? firstDue() : t.interval;
        return;
    }
    auto t = std::make_shared<Timer>();
    t->callback = std::move(callback);
    t->target = target;
    t->key = key;
    t->interval = std::max(0.0f, interval);
    t->repeat = repeat;
    t->due = firstDue();
    t->createdFrame = _frame;
    t->order = _nextOrder++;
    _timers.emplace(TimerKey{target, key}, t);
    _timerOrder.emplace(t->order, t);
}

void Scheduler::unschedule(const std::string& key, Ref* target) {
    auto found = _timers.find({target, key});
    if (found == _timers.end()) return;
    found->second->cancelled = true;
    _timerOrder.erase(found->second->order);
    _timers.erase(found);
}

void Scheduler::unscheduleAllForTarget(Ref* target) {
    for (auto it = _timers.begin(); it != _timers.end();) {
        if (it->first.first == target) {
            it->second->cancelled = true;
            _timerOrder.erase(it->second->order);
            it = _timers.erase(it);
        } else {
            ++it;
        }
    }
    unscheduleUpdate(target);
}

bool Scheduler::isScheduled(const std::string& key, const Ref* target) const {
    return _timers.count({target, key}) != 0;
}

size_t Scheduler::timerCount(const Ref* target) const {
    size_t n = 0;
    for (const auto& [k, t] : _timers)
        if (k.first == target) ++n;
    return n;
}

void Scheduler::scheduleUpdate(Ref* target, int priority, bool paused, Callback callback) {
    if (paused) _paused.insert(target);
    if (_updateByTarget.count(target)) return;
    auto u = std::make_shared<Update>();
    u->callback = std::move(callback);
    u->target = target;
    u->priority = priority;
    u->order = _nextOrder++;
    u->createdFrame = _frame;
    _updateByTarget[target] = u;
    _updates.emplace(std::make_pair(priority, u->order), u);
}

void Scheduler::unscheduleUpdate(Ref* target) {
    auto found = _updateByTarget.find(target);
    if (found == _updateByTarget.end()) return;
    found->second->cancelled = true;
    _updates.erase({found->second->priority, found->second->order});
    _updateByTarget.erase(found);
}

bool Scheduler::hasUpdate(const Ref* target) const {
    return _updateByTarget.count(target) != 0;
}

void Scheduler::pauseTarget(Ref* target) {
    _paused.insert(target);
}
void Scheduler::resumeTarget(Ref* target) {
    _paused.erase(target);
}
bool Scheduler::isTargetPaused(const Ref* target) const {
    return _paused.contains(target);
}

// --- TargetSet ---

namespace {
constexpr size_t kMinSlots = 64;
}  // namespace

size_t Scheduler::TargetSet::homeOf(const Ref* target) const {
    // A subtree's nodes were mostly allocated one after another and enter or leave the scene in
    // that order, so targets of one 4 KiB page keep their order in a run of slots (a sweep through
    // the table rather than a cache miss per node); the pages themselves are scattered by
    // Fibonacci hashing, so no alignment of the allocator crowds a few slots.
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(target));
    uint64_t page = ((bits >> 12) * 0x9E3779B97F4A7C15ull) >> _shift;
    uint64_t inPage = (bits >> 4) & 255;
    return static_cast<size_t>((page + inPage) & (_slots.size() - 1));
}

size_t Scheduler::TargetSet::slotOf(const Ref* target) const {
    size_t mask = _slots.size() - 1;
    size_t i = homeOf(target);
    while (_slots[i] && _slots[i] != target) i = (i + 1) & mask;
    return i;
}

bool Scheduler::TargetSet::contains(const Ref* target) const {
    if (!target) return _hasNull;
    if (_count == 0) return false;
    return _slots[slotOf(target)] == target;
}

void Scheduler::TargetSet::insert(const Ref* target) {
    if (!target) {
        _hasNull = true;
        return;
    }
    if (_slots.empty()) rehash(kMinSlots);
    size_t i = slotOf(target);
    if (_slots[i]) return;
    _slots[i] = target;
    // At most half full, so probe runs stay short and a free slot always ends them.
    if (++_count * 2 > _slots.size()) rehash(_slots.size() * 2);
}

void Scheduler::TargetSet::erase(const Ref* target) {
    if (!target) {
        _hasNull = false;
        return;
    }
    if (_count == 0) return;
    size_t mask = _slots.size() - 1;
    size_t hole = slotOf(target);
    if (!_slots[hole]) return;
    // Backward-shift deletion: move up each later entry of the run whose home slot does not lie
    // between the hole and it, so every entry stays reachable from its home without markers.
    for (size_t j = (hole + 1) & mask; _slots[j]; j = (j + 1) & mask) {
        size_t home = homeOf(_slots[j]);
        bool staysPut = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (staysPut) continue;
        _slots[hole] = _slots[j];
        hole = j;
    }
    _slots[hole] = nullptr;
    --_count;
    // A screen of thousands of nodes grows the table; give the room back once they are gone.
    if (_slots.size() > kMinSlots && _count * 8 < _slots.size()) rehash(_slots.size() / 2);
}

void Scheduler::TargetSet::clear() {
    _slots.clear();
    _slots.shrink_to_fit();
    _shift = 64;
    _count = 0;
    _hasNull = false;
}

void Scheduler::TargetSet::rehash(size_t capacity) {
    std::vector<const Ref*> old;
    old.swap(_slots);
    _slots.assign(capacity, nullptr);
    unsigned log2 = 0;
    while ((size_t{1} << log2) < capacity) ++log2;
    _shift = 64 - log2;
    for (const Ref* target : old)
        if (target) _slots[slotOf(target)] = target;
}

void Scheduler::performFunctionInMainThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(_postedMutex);
    _posted.push_back(std::move(fn));
}

size_t Scheduler::postedCount() const {
    std::lock_guard<std::mutex> lock(_postedMutex);
    return _posted.size();
}

void Scheduler::runUpdates(float dt) {
    Scratch batch(_updateBatch);
    for (auto& [k, u] : _updates) batch->push_back(u);
    for (auto& u : *batch) {
        if (u->cancelled || u->createdFrame == _frame || _paused.contains(u->target)) continue;
        keepUntilEndOfFrame(u->target);
        Callback cb = u->callback;  // the callback may unschedule (and so destroy) this entry
        cb(dt);
    }
}

void Scheduler::runTimers(float dt) {
    Scratch batch(_timerBatch);
    for (auto& [order, t] : _timerOrder) batch->push_back(t);
    for (auto& t : *batch) {
        if (t->cancelled || t->createdFrame == _frame || _paused.contains(t->target)) continue;
        t->elapsed += dt;
        if (t->elapsed + kTimeEpsilon < t->due) continue;
        fire(t, dt);
    }
}

void Scheduler::fire(const std::shared_ptr<Timer>& t, float dt) {
    bool last = t->repeat != kRepeatForever && t->fired >= t->repeat;
    t->elapsed = std::max(0.0, t->elapsed - t->due);
    if (t->interval > 0 && t->elapsed >= t->interval) t->elapsed = std::fmod(t->elapsed, t->interval);
    if (t->interval == 0) t->elapsed = 0;
    t->due = t->interval;
    ++t->fired;
    Callback cb = t->callback;
    if (last) unschedule(t->key, t->target);  // before the call, so it may schedule the key anew
    keepUntilEndOfFrame(t->target);
    cb(dt);
}

void Scheduler::runPosted() {
    // A job posted while these run waits for the next frame, and so does one a job's own
    // runPosted would take. The batch is a member so that a frame allocates nothing for it.
    if (_runningPosted) return;
    {
        std::lock_guard<std::mutex> lock(_postedMutex);
        if (_posted.empty()) return;
        _postedBatch.swap(_posted);
    }
    _runningPosted = true;
    for (auto& fn : _postedBatch) fn();
    _postedBatch.clear();
    _runningPosted = false;
}

void Scheduler::removeAll() {
    for (auto& [k, t] : _timers) t->cancelled = true;
    for (auto& [k, u] : _updates) u->cancelled = true;
    _timers.clear();
    _timerOrder.clear();
    _updates.clear();
    _updateByTarget.clear();
    _paused.clear();
    std::lock_guard<std::mutex> lock(_postedMutex);
    _posted.clear();
}

}  // namespace engine
