// Timers, per-frame updates and the one thread-safe queue of functions posted to the main thread.
//
// Rules the game relies on:
// - One timer per (target, key). Scheduling an existing key again updates its interval, repeat
//   count and delay in place; it never adds a second timer and keeps the time already elapsed.
//   This holds for one-shot timers too, so two one-shots of the same key fold into one call.
// - A repeating timer fires at most once per frame, when the time since it last fired (or since
//   it was scheduled) reaches its interval. The remainder carries over, so ticks do not drift at
//   a steady frame rate; a very long frame loses ticks rather than firing a burst.
// - A timer scheduled during a frame is first advanced in the next frame: a one-shot of delay 0
//   fires on the next frame, never inside the call that scheduled it.
// - A callback may unschedule itself or schedule anything; its target is kept alive until the
//   end of the frame.
// - Timers of a paused target (a node that is not in the running scene) do not advance.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Ref;

class Scheduler {
  public:
    using Callback = std::function<void(float)>;
    static constexpr unsigned kRepeatForever = std::numeric_limits<unsigned>::max();

    Scheduler();
    ~Scheduler();

    // Fires every interval seconds (interval 0: every frame); repeat extra times after the first
    // (kRepeatForever: until unscheduled); the first fire comes after delay when delay > 0.
    void schedule(Callback callback, Ref* target, float interval, unsigned repeat, float delay, bool paused,
                  const std::string& key);
    void scheduleOnce(Callback callback, Ref* target, float delay, bool paused, const std::string& key) {
        schedule(std::move(callback), target, 0, 0, delay, paused, key);
    }
    void unschedule(const std::string& key, Ref* target);
    void unscheduleAllForTarget(Ref* target);
    bool isScheduled(const std::string& key, const Ref* target) const;
    size_t timerCount(const Ref* target) const;

    // Per-frame update, lower priority first, then in order of scheduling.
    void scheduleUpdate(Ref* target, int priority, bool paused, Callback callback);
    void unscheduleUpdate(Ref* target);
    bool hasUpdate(const Ref* target) const;

    void pauseTarget(Ref* target);
    void resumeTarget(Ref* target);
    bool isTargetPaused(const Ref* target) const;

    // Thread safe: run fn on the main thread, in posting order, in the next frame.
    void performFunctionInMainThread(std::function<void()> fn);
    size_t postedCount() const;

    // Frame phases, called by the director in its fixed order.
    void beginFrame(uint64_t frameNumber) { _frame = frameNumber; }
    void runUpdates(float dt);
    void runTimers(float dt);
    void runPosted();

    void removeAll();

  private:
    struct Timer {
        Callback callback;
        Ref* target = nullptr;
        std::string key;
        double interval = 0, due = 0, elapsed = 0;
        unsigned repeat = 0, fired = 0;
        uint64_t createdFrame = 0;
        uint64_t order = 0;
        bool cancelled = false;
    };
    struct Update {
        Callback callback;
        Ref* target = nullptr;
        int priority = 0;
        uint64_t order = 0;
        uint64_t createdFrame = 0;
        bool cancelled = false;
    };
    using TimerKey = std::pair<const Ref*, std::string>;
    struct TimerKeyHash {
        size_t operator()(const TimerKey& k) const {
            return std::hash<const void*>()(k.first) ^ (std::hash<std::string>()(k.second) << 1);
        }
    };

    // The paused targets. Every node of a subtree is paused when it leaves the running scene and
    // resumed when it enters it (and when it is destroyed), so a screen of thousands of nodes
    // asks this set thousands of times: an open-addressing table of pointers, with no allocation
    // per entry and, at its load, about one probe per question. It shrinks again as targets go.
    class TargetSet {
      public:
        bool contains(const Ref* target) const;
        void insert(const Ref* target);
        void erase(const Ref* target);
        void clear();

      private:
        size_t homeOf(const Ref* target) const;
        // The slot holding target, or the empty slot where it would go.
        size_t slotOf(const Ref* target) const;
        void rehash(size_t capacity);

        std::vector<const Ref*> _slots;  // null: empty; the size is 0 or a power of two
        unsigned _shift = 64;            // 64 - log2(capacity)
        size_t _count = 0;               // non-null targets held
        bool _hasNull = false;           // a null target (a timer without an owner) is paused
    };

    void fire(const std::shared_ptr<Timer>& timer, float dt);

    std::unordered_map<TimerKey, std::shared_ptr<Timer>, TimerKeyHash> _timers;
    std::map<uint64_t, std::shared_ptr<Timer>> _timerOrder;
    std::multimap<std::pair<int, uint64_t>, std::shared_ptr<Update>> _updates;
    std::unordered_map<const Ref*, std::shared_ptr<Update>> _updateByTarget;
    TargetSet _paused;
    uint64_t _nextOrder = 1;
    uint64_t _frame = 0;

    mutable std::mutex _postedMutex;
    std::deque<std::function<void()>> _posted;
    // The passes' snapshots, kept for their capacity.
    std::vector<std::shared_ptr<Update>> _updateBatch;
    std::vector<std::shared_ptr<Timer>> _timerBatch;
    std::deque<std::function<void()>> _postedBatch;
    bool _runningPosted = false;
};

}  // namespace engine
