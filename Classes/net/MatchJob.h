// What one match-server job on the worker thread works with. The worker never reads the scene,
// whose strings and numbers the main thread may change at any time: everything a session needs is
// copied here on the main thread when the job is queued, and what the session brings back waits
// here for the job's completion, which applies it on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/OnlineCounts.h"

class GameScene;
class MatchConnection;
namespace engine {
class Scheduler;
}

struct MatchJob {
    // --- Copied from the scene when the job is queued ---
    std::string host;  // the match server (deployment setting; never logged)
    int port = 0;
    char myId[40] = {};     // the player's token, cut to fit
    int32_t loginCode = 0;  // the channel, plus 10 in practice
    int32_t knife = 0;      // the equipped knife, 0..10
    int generation = 0;     // the match generation the job was queued in
    // The match session's connection, which the scene's writers share (null for the count session).
    std::shared_ptr<MatchConnection> connection;
    // The main thread's queue of posted functions, where the session hands over what it received.
    engine::Scheduler* mainThread = nullptr;

    // --- Written by the worker, read by the completion ---
    int result = -1;      // the job function's return value
    OnlineCounts counts;  // the online-count session's counts, when they came
    // Lines for the log, which only the main thread writes: the completion writes them.
    std::vector<std::string> logLines;

    // The job for this scene as it is now (main thread). A knife index outside the catalogue is
    // sent as knife 0.
    static MatchJob capture(const GameScene& scene);
    // Adds a formatted line for the log.
    void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Worker: runs fn on the main thread before its next frame.
    void post(std::function<void()> fn) const;
    // Worker: writes a formatted line to the log now, from the main thread.
    void postLog(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};
