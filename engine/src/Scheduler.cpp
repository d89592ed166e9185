#include "engine/Scheduler.h"

#include <cmath>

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
    return _paused.count(target) != 0;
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
    std::vector<std::shared_ptr<Update>> batch;
    batch.reserve(_updates.size());
    for (auto& [k, u] : _updates) batch.push_back(u);
    for (auto& u : batch) {
        if (u->cancelled || u->createdFrame == _frame || _paused.count(u->target)) continue;
        keepUntilEndOfFrame(u->target);
        Callback cb = u->callback;  // the callback may unschedule (and so destroy) this entry
        cb(dt);
    }
}

void Scheduler::runTimers(float dt) {
    std::vector<std::shared_ptr<Timer>> batch;
    batch.reserve(_timerOrder.size());
    for (auto& [order, t] : _timerOrder) batch.push_back(t);
    for (auto& t : batch) {
        if (t->cancelled || t->createdFrame == _frame || _paused.count(t->target)) continue;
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
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(_postedMutex);
        batch.swap(_posted);
    }
    for (auto& fn : batch) fn();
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
