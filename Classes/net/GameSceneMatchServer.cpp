// The game scene's side of the match server: records out, records in, the two sessions on the
// worker thread (the match session and the short online-count session) and the matchmaking wait.
//
// A session runs on the worker with its own MatchJob and MatchConnection. It never reads or
// writes the scene: the job was filled on the main thread when it was queued, every record that
// needs a reaction is handed to the main thread as a copy (tagged with the job's match
// generation), and the job's completion runs on the main thread again.
//
// The one exception is serverConnected, an atomic flag: the worker sets it when the server
// accepts the login and clears it, under the connection's write lock, before it lets the socket
// go. The writers on the main thread write only while it is set, and only on the connection of
// the session queued last, so nothing they send reaches an older session or a closed socket.
//
// The player's id on the wire is the token the web API gave at registration (the server's
// protocol): it goes out with every record of the player's own, and the server hands it to the
// opponent as the opponent's id. Neither id is ever logged.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include "engine/Platform.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "net/MThread.h"
#include "net/MatchConnection.h"
#include "net/MatchJob.h"
#include "net/Message.h"
#include "net/Relay.h"
#include "net/ReplyFields.h"
#include "net/SessionProbe.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"

using namespace engine;

namespace {

// What the server said, for the console. The text field may lack its zero byte.
void printText(const message& record) {
    std::printf("%.*s\n", static_cast<int>(strnlen(record.text, sizeof record.text)), record.text);
    std::fflush(stdout);
}

const char* const kConnectionLost = "서버와의 접속이 끊켰습니다.";

// A record of the player's own: zeros, then the fields (the id cut to fit, always terminated).
message recordOf(int proc, int value1, int value2, const char* id, size_t idSize) {
    message m{};
    m.proc = proc;
    m.value1 = value1;
    m.value2 = value2;
    size_t n = strnlen(id, idSize);
    if (n >= sizeof m.id) n = sizeof m.id - 1;
    std::memcpy(m.id, id, n);
    return m;
}

// The server's id field may fill all 40 bytes without a zero: at most 39 of them are kept.
void copyServerId(char (&to)[40], const char (&from)[40]) {
    char bounded[sizeof from + 1] = {};
    std::memcpy(bounded, from, sizeof from);
    ReplyFields::copyText(to, sizeof to, bounded);
}

}  // namespace

// ============================================================================================
// Records out
// ============================================================================================

void GameScene::sendPlayerToServer(int proc, int value1, int value2) {
    if (!serverConnected || !matchConnection) return;
    if (!matchConnection->write(recordOf(proc, value1, value2, myId, sizeof myId)))
        log("sendPlayerToServer write error : %d", proc);
}

void GameScene::sendPlayerData(int subtype, float data1, float data2, float data3, float data4) {
    if (!serverConnected || !matchConnection) return;
    message m = recordOf(MsgRelay, subtype, 0, opponentId, sizeof opponentId);
    const float data[4] = {data1, data2, data3, data4};
    static_assert(sizeof data <= sizeof m.text, "the floats lie in the text field");
    std::memcpy(m.text, data, sizeof data);
    if (!matchConnection->write(m)) log("sendPlayerData write error : cl %d", subtype);
}

// ============================================================================================
// Records in (main thread)
// ============================================================================================

void GameScene::rcvPlayerData(const message& record) {
    std::optional<Relay> relay = relay::decode(record, playerNumber);
    if (!relay) return;
    const Relay& r = *relay;
    switch (r.subtype) {
        case RelayKnifeStuck: {
            bool inPlay = knifeCount >= 0 && knifeCount < relay::kSlots && knives[knifeCount];
            log("rcv knifeCount -> %d,  knifeState->%d", knifeCount, inPlay ? knives[knifeCount]->state : -1);
            log("rcv (int)data3 -> %d", r.slot);
            sessionprobe::note("rcvKnifeStuck", &r);
            rcvKnifeStuck(r.slot, r.angle, r.thrown);
            break;
        }
        case RelayTimeOver:
            sessionprobe::note("rcvTimeOver", &r);
            rcvTimeOver();
            break;
        case RelayKnifeFailed:
            sessionprobe::note("rcvKnifeFailed", &r);
            rcvKnifeFailed(r.slot, r.angle, r.stopY, r.thrown);
            break;
        case RelayReadyNext:
            sessionprobe::note("rcvReadyNext", &r);
            rcvReadyNext();
            break;
        case RelayStart:
            sessionprobe::note("rcvStart", &r);
            rcvStart(r.channel);
            break;
        case RelayLeft:
            sessionprobe::note("rcvLeft", &r);
            rcvLeft();
            break;
        case RelayRematchAsk:
            sessionprobe::note("rcvRematchAsk", &r);
            rcvRematchAsk();
            break;
        case RelayNextRound:
            sessionprobe::note("rcvNextRound", &r);
            rcvNextRound(r.channel);
            break;
        case RelayRematchStart:
            sessionprobe::note("rcvRematchStart", &r);
            rcvRematchStart(r.channel);
            break;
        case RelayEmoticon:
            sessionprobe::note("rcvEmoticonRelay", &r);
            rcvEmoticonRelay(r.emoticon);
            break;
    }
}

void GameScene::applyServerRecord(const message& record, int generation) {
    if (!isCurrentMatch(generation)) return;
    switch (record.proc) {
        case ReplyMatched:
            if (pairedGeneration == generation) return;
            pairedGeneration = generation;
            unschedule(&GameScene::waitingTime);
            playerNumber = record.value1 == 1 ? 1 : 2;
            opponentKnife = record.value2 >= 0 && record.value2 < kKnifeKinds ? record.value2 : 0;
            copyServerId(opponentId, record.id);
            sessionprobe::note("doGetUserInfo");
            doGetUserInfo();
            break;
        case ReplyWaitFirst:
            if (pairedGeneration == generation) return;
            playerNumber = 1;
            waitingUser();
            break;
        case ReplyRelay:
            rcvPlayerData(record);
            break;
        case ReplyNoOpponent:
            if (pairedGeneration == generation) return;
            pairedGeneration = generation;
            // Against the bot the opponent's id is the player's own.
            ReplyFields::copyText(opponentId, sizeof opponentId, myId);
            setBotMode();
            break;
        default:
            break;
    }
}

void GameScene::setBotMode() {
    botMode = true;
    botArmed = false;
    playerNumber = 1;
    sessionprobe::note("doGetBotInfo");
    doGetBotInfo(channelIndex);
}

void GameScene::waitingUser() {}

// ============================================================================================
// The match session
// ============================================================================================

void GameScene::queueMatchSession() {
    auto job = std::make_shared<MatchJob>(MatchJob::capture(*this));
    job->connection = std::make_shared<MatchConnection>();
    // A session still open belongs to a match the player has left: it would hold the worker (and
    // so this session) until the server closed it.
    if (matchConnection) matchConnection->shutdown();
    matchConnection = job->connection;
    ReplyFields::copyText(myId, sizeof myId, job->myId);
    MThread::sharedTextureCache()->addImageAsync([this, job](Ref*) { disconnectServer(*job); },
                                                 [this, job](Ref*) { job->result = connectServer(*job); });
}

// Worker thread. Logs in, joins the channel, then reads whole records until the server or the
// network ends the session; what needs the scene goes to the main thread as a copy. Returns 0
// when the session ended, -1 when it could not connect.
int GameScene::connectServer(MatchJob& job) {
    MatchConnection& server = *job.connection;
    if (!server.open(job.host, job.port)) {
        job.log("connect error : %s", server.errorText().c_str());
        return -1;
    }
    auto end = [&] {
        server.close(&serverConnected);
        return 0;
    };
    if (!server.write(recordOf(MsgLogin, job.loginCode, job.knife, job.myId, sizeof job.myId)))
        job.log("login write error : %d", MsgLogin);

    const int generation = job.generation;
    for (;;) {
        message record{};
        switch (server.read(record)) {
            case MatchConnection::Read::Error:
                job.log("read error : %ld", -1L);
                job.log("read error- : %s", server.errorText().c_str());
                return end();
            case MatchConnection::Read::Closed:
                job.log("%s", kConnectionLost);
                std::printf("%s\n", kConnectionLost);
                return end();
            case MatchConnection::Read::Record:
                break;
        }
        printText(record);
        switch (record.proc) {
            case ReplyLoggedIn:
                serverConnected = true;
                if (!server.write(recordOf(MsgJoin, job.loginCode, job.knife, job.myId, sizeof job.myId)))
                    job.postLog("sendPlayerToServer write error : %d", MsgJoin);
                break;
            case ReplyMatched:
            case ReplyRelay:
            case ReplyWaitFirst:
            case ReplyNoOpponent:
                job.post([this, record, generation] { applyServerRecord(record, generation); });
                break;
            case ReplyPeerGone:
                job.postLog("PROC_PLAYER_DISCONNECT");
                break;
            case ReplyClose:
                return end();
            default:
                std::printf("rcv_error proc = %d\n", record.proc);
                break;
        }
    }
}

// Main thread, once the session's work returned. Only the session the writers use may say the
// player is no longer connected: an older one's completion can come after a newer session
// logged in.
void GameScene::disconnectServer(MatchJob& job) {
    for (const std::string& line : job.logLines) log("%s", line.c_str());
    if (job.connection && job.connection == matchConnection) serverConnected = false;
    log("sock_finish");
}

// Kept, empty and uncalled, from the game's earlier socket polling: the session on the worker
// (queueMatchSession) connects, reads and sizes records itself. Nothing is missing here.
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

// ============================================================================================
// Online counts
// ============================================================================================

void GameScene::queueOnlineCount() {
    auto job = std::make_shared<MatchJob>(MatchJob::capture(*this));
    // A match session still open belongs to a match the player has left (the lobby is on top):
    // it would hold the worker, and so this count, until the server closed it.
    if (matchConnection) matchConnection->shutdown();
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
