// The game's one worker thread, for the match-server sessions, which block in socket calls. Jobs
// run on the worker strictly one at a time, in submission order; each finished job's completion
// runs afterwards on the main thread, in the same order, from a pump the engine's scheduler calls
// every frame while jobs are pending (never inside addImageAsync). A work function must not touch
// engine objects or the scene: what it needs done on the main thread it hands over.
//
// One instance, made on first use and never released, so the worker is never joined at exit; the
// worker starts with the first job and then runs for the life of the process. Tests may stop it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/Ref.h"

// One job: the work for the worker and the completion for the main thread; both are called with
// a null pointer.
struct AsyncStruct {
    std::function<void(engine::Ref*)> completion;
    std::function<void(engine::Ref*)> work;
    bool flag = false;  // not read
};

class MThread : public engine::Ref {
  public:
    static MThread* sharedTextureCache();
    // Releases and forgets the instance (stopping its worker first). Nothing in the game calls it.
    static void purgeSharedTextureCache();
    ~MThread() override;

    // Submits one job (main thread only). Either callable may be empty.
    virtual void addImageAsync(const std::function<void(engine::Ref*)>& completion,
                               const std::function<void(engine::Ref*)>& work);

    // The worker's body.
    void loadImage();
    // The pump (main thread): runs the completions of the finished jobs, in order.
    void addImageAsyncCallBack(float dt);
    // Jobs submitted and not yet completed on the main thread.
    int pending() const { return pendingJobs; }
    const char* description() const { return nullptr; }

    // For tests: stops the worker once its current work returns and joins it. Jobs still waiting
    // stay queued; a later submission starts a new worker.
    void stopWorkerForTests();
    // For tests, between engines: stops the worker and forgets every job, so the next submission
    // starts afresh on the current director's scheduler.
    void resetForTests();

  private:
    MThread() = default;

    std::thread* workerThread = nullptr;
    std::deque<AsyncStruct*> jobQueue;  // main thread only
    std::deque<AsyncStruct*> requestQueue;
    std::deque<AsyncStruct*> responseQueue;
    std::mutex requestMutex;
    std::mutex responseMutex;
    std::condition_variable wakeCondition;
    bool quitFlag = false;  // guarded by requestMutex
    int pendingJobs = 0;    // main thread only
};
