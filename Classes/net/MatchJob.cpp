/*
 * Takes the snapshot a session runs on and gives the worker two ways to report back: log() keeps
 * lines in the job until its completion, while post() and postLog() queue a function on the main
 * thread's scheduler at once. Both formatters cut a line to 511 characters.
 */
#include "net/MatchJob.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "engine/Director.h"
#include "engine/Platform.h"
#include "engine/Scheduler.h"

#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "net/ReplyFields.h"
#include "scene/GameScene.h"
#include "scene/GameSettings.h"

MatchJob MatchJob::capture(const GameScene& scene) {
    MatchJob job;
    job.host = GameSettings::get().matchHost();
    job.port = GameSettings::get().matchPort();
    ReplyFields::copyText(job.myId, sizeof job.myId, scene.userToken.c_str());
    bool battle = scene.mainView && scene.mainView->homeView && scene.mainView->homeView->battleMode;
    // A missing main or home view counts as practice: channel 3 gives 13 there and 3 in battle
    // mode.
    job.loginCode = scene.channel + (battle ? 0 : 10);
    int knife = scene.saveBlock.knifeIndex;
    job.knife = knife >= 0 && knife < kKnifeKinds ? knife : 0;
    job.generation = scene.currentMatchGeneration();
    if (engine::Director* director = engine::Director::peekInstance())
        job.mainThread = director->getScheduler();
    return job;
}

void MatchJob::log(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logLines.emplace_back(line);
}

void MatchJob::post(std::function<void()> fn) const {
    // Without a director at capture, mainThread stays null and the function is dropped.
    if (mainThread) mainThread->performFunctionInMainThread(std::move(fn));
}

void MatchJob::postLog(const char* format, ...) const {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    post([text = std::string(line)] { engine::log("%s", text.c_str()); });
}
