/*
 * Carries each job from the submitting thread to the worker and back. A submission puts the job in
 * jobQueue and requestQueue, the worker runs its work and moves it to responseQueue, and the pump
 * runs its completion and deletes it. Each mutex guards one of the two hand-overs, and neither is
 * held while a job's work or completion runs, so slow work does not block a submission.
 */
#include "net/MThread.h"

#include "engine/Director.h"
#include "engine/Platform.h"
#include "engine/Scheduler.h"

namespace {

MThread* g_instance = nullptr;
const char* const kPumpKey = "MThread::addImageAsyncCallBack";

}  // namespace

MThread* MThread::sharedTextureCache() {
    if (!g_instance) g_instance = new MThread();  // reference count 1, never autoreleased
    return g_instance;
}

void MThread::purgeSharedTextureCache() {
    if (!g_instance) return;
    g_instance->stopWorkerForTests();
    g_instance->release();
    g_instance = nullptr;
}

MThread::~MThread() {
    // The scheduled lambda captures this, so it must go before the object does.
    engine::Director::getInstance()->getScheduler()->unschedule(kPumpKey, this);
    for (AsyncStruct* job : jobQueue) delete job;
}

void MThread::addImageAsync(const std::function<void(engine::Ref*)>& completion,
                            const std::function<void(engine::Ref*)>& work) {
    if (!workerThread) {
        {
            std::lock_guard<std::mutex> lock(requestMutex);
            // A stopped worker leaves the flag set, and a new thread would return at once without
            // clearing it.
            quitFlag = false;
        }
        workerThread = new std::thread(&MThread::loadImage, this);
    }
    if (pendingJobs == 0) {
        engine::Director::getInstance()->getScheduler()->schedule(
            [this](float dt) { addImageAsyncCallBack(dt); }, this, 0, engine::Scheduler::kRepeatForever, 0,
            false, kPumpKey);
    }
    ++pendingJobs;
    auto* job = new AsyncStruct{completion, work, false};
    jobQueue.push_back(job);
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        requestQueue.push_back(job);
    }
    wakeCondition.notify_one();
}

void MThread::loadImage() {
    for (;;) {
        AsyncStruct* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(requestMutex);
            // Checked under the lock that the submitter takes, so no wake-up is missed.
            wakeCondition.wait(lock, [this] { return quitFlag || !requestQueue.empty(); });
            // Tested before the queue is touched, so stopping leaves the waiting jobs in place.
            if (quitFlag) return;
            job = requestQueue.front();
            requestQueue.pop_front();
        }
        if (job->work) job->work(nullptr);
        std::lock_guard<std::mutex> lock(responseMutex);
        responseQueue.push_back(job);
    }
}

void MThread::addImageAsyncCallBack(float) {
    for (;;) {
        AsyncStruct* job = nullptr;
        {
            std::lock_guard<std::mutex> lock(responseMutex);
            if (responseQueue.empty()) break;
            job = responseQueue.front();
            responseQueue.pop_front();
            if (jobQueue.empty() || jobQueue.front() != job)
                engine::log("assertion failed in addImageAsyncCallBack: a job finished out of order");
            else
                jobQueue.pop_front();
        }
        if (job->completion) job->completion(nullptr);
        delete job;
        // Counted down only after the completion has run: a job submitted from inside it still
        // sees a count above zero and does not schedule the pump a second time.
        --pendingJobs;
    }
    if (pendingJobs == 0) engine::Director::getInstance()->getScheduler()->unschedule(kPumpKey, this);
}

void MThread::resetForTests() {
    stopWorkerForTests();
    engine::Director::getInstance()->getScheduler()->unschedule(kPumpKey, this);
    // The other two queues hold the same pointers, so deleting through jobQueue covers them. The
    // worker is already joined, which is why no lock is taken.
    for (AsyncStruct* job : jobQueue) delete job;
    jobQueue.clear();
    requestQueue.clear();
    responseQueue.clear();
    pendingJobs = 0;
}

void MThread::stopWorkerForTests() {
    if (!workerThread) return;
    {
        std::lock_guard<std::mutex> lock(requestMutex);
        quitFlag = true;
    }
    wakeCondition.notify_all();
    workerThread->join();
    delete workerThread;
    workerThread = nullptr;
}
