// The game scene's side of the match server: records out, records in, the two sessions on the
// worker thread (the match session and the short online-count session) and the matchmaking wait.
// Not built yet: the match session and the records of a match; their bodies say so in the log.
//
// A session runs on the worker with its own MatchJob and MatchConnection. It never reads or
// writes the scene: the job was filled on the main thread when it was queued, and the job's
// completion applies what the session brought back, on the main thread again.
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

#include "engine/Platform.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "net/MThread.h"
#include "net/MatchConnection.h"
#include "net/MatchJob.h"
#include "net/Message.h"
#include "net/ReplyFields.h"
#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

using namespace engine;

namespace {

// What the server said, for the console. The text field may lack its zero byte.
void printText(const message& record) {
    std::printf("%.*s\n", static_cast<int>(strnlen(record.text, sizeof record.text)), record.text);
    std::fflush(stdout);
}

const char* const kConnectionLost = "서버와의 접속이 끊켰습니다.";

}  // namespace

void GameScene::sendPlayerToServer(int, int, int) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::sendPlayerData(int, float, float, float, float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvPlayerData(const message&) {
    QUILLET_NOT_BUILT_YET();
}
// Not built yet. It runs on the worker, which must not write the log: its completion says so.
int GameScene::connectServer(MatchJob&) {
    return -1;
}
void GameScene::disconnectServer(MatchJob&) {
    notBuiltYet("int GameScene::connectServer(MatchJob&)");
    QUILLET_NOT_BUILT_YET();
}
void GameScene::initSock(float) {}
void GameScene::sizeCheck(float) {}
void GameScene::rcvSize(long) {}

// One tick a second from the head start that matchmaking drew (0..4); past 10 the player stops
// waiting for a partner, which the server answers with the bot.
void GameScene::waitingTime(float) {
    waitingSeconds += 1;
    if (waitingSeconds <= 10) return;
    unschedule(&GameScene::waitingTime);
    sendPlayerToServer(MsgGiveUp, 0);
}
void GameScene::waitingUser() {
    QUILLET_NOT_BUILT_YET();
}

// ============================================================================================
// Online counts
// ============================================================================================

void GameScene::queueOnlineCount() {
    auto job = std::make_shared<MatchJob>(MatchJob::capture(*this));
    ReplyFields::copyText(myId, sizeof myId, job->myId);
    MThread::sharedTextureCache()->addImageAsync([this, job](Ref*) { doGetOnlineCountFinish(*job); },
                                                 [job](Ref*) { job->result = doGetOnlineCount(*job); });
}

// Asks once and reads until the count reply; records of any other kind are skipped. The server
// closes after its reply, and so does the client.
int GameScene::doGetOnlineCount(MatchJob& job) {
    MatchConnection server;
    if (!server.open(job.host, job.port)) {
        job.log("connect error : %s", server.errorText().c_str());
        return -1;
    }
    message query{};
    query.proc = MsgOnlineCount;
    ReplyFields::copyText(query.id, sizeof query.id, job.myId);
    if (!server.write(query)) job.log("login write error : %d", MsgOnlineCount);

    for (;;) {
        message reply{};
        switch (server.read(reply)) {
            case MatchConnection::Read::Error:
                job.log("read error : %ld", -1L);
                job.log("read error : %s", server.errorText().c_str());
                return 0;
            case MatchConnection::Read::Closed:
                job.log("%s", kConnectionLost);
                std::printf("%s\n", kConnectionLost);
                return 0;
            case MatchConnection::Read::Record:
                break;
        }
        printText(reply);
        if (reply.proc != ReplyOnlineCount) {
            std::printf("rcv_error proc = %d\n", reply.proc);
            continue;
        }
        job.counts = OnlineCounts::read(reply.text, sizeof reply.text);
        return 0;
    }
}

// The counts that came replace the first entries of onlineCount; then the channel pages open,
// however the session ended.
void GameScene::doGetOnlineCountFinish(MatchJob& job) {
    for (const std::string& line : job.logLines) log("%s", line.c_str());
    static_assert(OnlineCounts::kEntries == std::extent_v<decltype(onlineCount)>, "one count per channel");
    for (size_t i = 0; i < job.counts.stored && i < OnlineCounts::kEntries; ++i)
        onlineCount[i] = job.counts.value[i];

    pushScreen(ScreenChannels);
    hideLoadingView();
    HomeView* home = mainView ? mainView->homeView : nullptr;
    if (home) {
        home->setChannel();
        if (home->homePanel) home->homePanel->setVisible(false);
        if (home->channelPanel) home->channelPanel->setVisible(true);
    }
    if (mainView) mainView->setHomeBtn(0);
}
