// The match session of the real game scene on the worker thread, against the devserver's match
// server and a bare loopback peer: the records the worker writes, pairing and the bot fallback
// handed to the main thread, records that come in pieces, every way a session ends, an older
// session's end that must not cut off a newer one, and servers that fall silent or stop reading.
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"
#include "MatchServerTestSupport.h"
#include "RecordBytes.h"
#include "WebTestSupport.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "net/MThread.h"
#include "net/MatchConnection.h"
#include "net/MatchJob.h"
#include "net/Relay.h"
#include "net/SessionProbe.h"

using namespace matchtest;

namespace {

// Runs the real scene as the client: startMatchmaking queues a session on the worker, which talks
// to the devserver or to a LoopbackPeer that the test drives record by record. What the worker
// receives reaches the main thread as posted work, applied when env.step runs a frame, so the
// choice between pumpUntil and waitWithoutFrames shows which thread did something. The control
// client injects records, drops sessions and searches the server's journal. A session still open
// when a test finishes has to be shut down first, because its read holds the worker.
constexpr const char* kToken = "u0042";

// One handler call as the session probe saw it, with the thread it ran on, so that a test can
// prove a record was handled on the main thread and not on the worker.
struct Call {
    std::string what;
    std::thread::id thread;
};

class MatchSessionTest : public webtest::WebTest {
  protected:
    static void SetUpTestSuite() { Devserver::start(); }
    static void TearDownTestSuite() { Devserver::stop(); }

    // Initialised with the fixture, which is after SetUpTestSuite has started the server and
    // before SetUp runs, so a test begins with a server that was just reset.
    std::unique_ptr<devserver::ControlClient> control = Devserver::resetControl();
    std::vector<Call> calls;
    HomeView* home = nullptr;

    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;
        MThread::sharedTextureCache()->resetForTests();
        ASSERT_TRUE(GameSettings::get().setMatchServer(Devserver::matchAddress(), nullptr));
        sessionprobe::setObserver([this](const char* call, const Relay* r) {
            std::string what = call;
            // Slot and thrown come before the angle, and std::to_string gives a float six
            // decimals: slot 7, thrown 2 and angle 123.5 are recorded as "rcvKnifeStuck 7 2
            // 123.500000".
            if (r && r->subtype == RelayKnifeStuck)
                what += " " + std::to_string(r->slot) + " " + std::to_string(r->thrown) + " " +
                        std::to_string(r->angle);
            if (r && r->subtype == RelayEmoticon) what += " " + std::to_string(r->emoticon);
            calls.push_back({what, std::this_thread::get_id()});
        });
        GS->createMainView();
        home = GS->mainView->homeView;
        // startMatchmaking writes home->battleMode, so a home view must exist even when
        // createMainView has made none.
        if (!home) {
            home = HomeView::createView();
            GS->mainView->homeView = home;
            GS->mainView->addChild(home);
        }
    }
    void TearDown() override {
        // The session reads until the server ends it: end it, so that the worker can stop.
        if (GS->matchConnection) GS->matchConnection->shutdown();
        MThread::sharedTextureCache()->resetForTests();
        // The observer captures this and appends to calls, so it is removed before the fixture is
        // destroyed.
        sessionprobe::setObserver({});
        WebTest::TearDown();
    }

    // Matchmaking for a channel, as the channel page starts it. The wait's head start is 4 (it
    // gives up on its 7th tick).
    void startMatchmaking(const char* token, int channel = 3, bool battle = true, int knife = 4) {
        GS->userToken = token;
        GS->channel = channel;
        // The channel counts from 1 and its index from 0: channel 5 gives 4, the number the bot
        // request is expected to carry.
        GS->channelIndex = channel - 1;
        GS->saveBlock.knifeIndex = knife;
        home->battleMode = battle;
        // The depth is the index of the top entry, so 2 means a stack of three screens.
        GS->screenDepth = 2;
        GS->screenStack[0] = ScreenHome;
        GS->screenStack[1] = ScreenChannels;
        GS->screenStack[2] = ScreenMatching;
        // Queued before the callback that draws it. The head start is the random number modulo 5,
        // so 4 stays 4, and seven ticks bring the wait to 11, the first value past ten.
        env.platform.queueRandom({4});
        GS->menuReadyCallback(nullptr);
    }
    // Frames that move no clock (the wait does not tick) until pred holds, in real time.
    bool pumpUntil(const std::function<bool()>& pred, int ms = 5000) {
        // The predicate is tested after a frame, so at least one frame runs even if it already
        // holds. The limit counts passes of a frame plus a 1 ms sleep, so the real time can exceed
        // ms.
        for (int i = 0; i < ms; ++i) {
            env.step(1, 0.0f);
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    // Real time only: no frame runs, so nothing handed to the main thread is applied.
    static bool waitWithoutFrames(const std::function<bool()>& pred, int ms = 5000) {
        // Tests the predicate before it sleeps. Success here means that the worker or the server
        // did the work, since the main thread applied nothing meanwhile.
        for (int i = 0; i < ms && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return pred();
    }
    bool connected() const { return GS->serverConnected; }
    int pending() const { return MThread::sharedTextureCache()->pending(); }
    std::vector<std::string> callNames() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.what);
        return out;
    }
    std::vector<std::string> requestsTo(const std::string& file) const {
        std::vector<std::string> out;
        // Requests pile up over a whole test, so a test with several cases compares against a
        // count taken earlier. The slash in the comparison keeps a longer file name with the same
        // ending from matching.
        for (size_t i = 0; i < env.http.count(); ++i)
            if (env.http.request(i).url.ends_with("/" + file)) out.push_back(json(i));
        return out;
    }
    // Pass a sequence number from lastSeq as since to leave out what happened earlier in the test,
    // and a short ms where the record is expected to be absent.
    bool journalHas(const nlohmann::json& match, uint64_t since = 0, int ms = 5000) {
        return control->waitFor(match, since, ms).has_value();
    }
    // Pattern for a record that the server received from this player.
    static nlohmann::json in(int proc, const std::string& token) {
        return {{"kind", "match"}, {"dir", "in"}, {"proc", proc}, {"id", token}};
    }
    // Another player: logs in to a channel code and joins it.
    void otherPlayerJoins(MatchConnection& other, const char* token, int code, int knife) {
        ASSERT_TRUE(other.open("127.0.0.1", Devserver::matchPort())) << other.errorText();
        message m{};
        // The same record is sent twice with only proc changed, so the join repeats the login's
        // code, knife and id.
        m.proc = MsgLogin;
        m.value1 = code;
        m.value2 = knife;
        std::strcpy(m.id, token);
        ASSERT_TRUE(other.write(m));
        message reply{};
        ASSERT_EQ(other.read(reply), MatchConnection::Read::Record);
        ASSERT_EQ(reply.proc, ReplyLoggedIn);
        m.proc = MsgJoin;
        ASSERT_TRUE(other.write(m));
        // Returns only when the server has journalled the join; the pairing test relies on this to
        // fix which player came first.
        ASSERT_TRUE(journalHas(in(MsgJoin, token)));
    }
};

// All fields but proc are zero; a caller that needs a payload fills it in afterwards.
message serverRecord(int proc) {
    message m{};
    m.proc = proc;
    return m;
}

TEST_F(MatchSessionTest, TheWorkerLogsInAndJoinsWithTheChannelTheModeAndTheKnife) {
    // The head is three little-endian 32-bit integers in hex. With battle mode off, 10 is added to
    // the channel, so channel 3 becomes 13, written 0d000000, and knife 10 is written 0a000000.
    struct Case {
        int channel;
        bool battle;
        int knife;
        std::string head;  // proc, value1, value2 of the login (the join carries the same values)
    } cases[] = {
        {3, true, 4, "01000000 03000000 04000000"},
        {3, false, 10, "01000000 0d000000 0a000000"},
        {10, true, 0, "01000000 0a000000 00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        LoopbackPeer peer;
        // The address must be set before matchmaking starts, and the peer of each case has its own
        // port.
        ASSERT_TRUE(GameSettings::get().setMatchServer("127.0.0.1:" + std::to_string(peer.port()), nullptr));
        startMatchmaking(kToken, c.channel, c.battle, c.knife);
        ASSERT_TRUE(peer.accept());
        message m;
        ASSERT_TRUE(peer.read(m));
        EXPECT_EQ(hexOf(&m, sizeof m), golden(c.head, kToken));
        EXPECT_FALSE(connected()) << "not before the server accepts the login";

        // Each "logged in" is answered with a join.
        std::string join = golden("02" + c.head.substr(2), kToken);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(peer.send(serverRecord(ReplyLoggedIn)));
            ASSERT_TRUE(peer.read(m));
            EXPECT_EQ(hexOf(&m, sizeof m), join);
        }
        // No frame runs here, so the flag is set by the worker itself and not by work posted to
        // the main thread.
        EXPECT_TRUE(waitWithoutFrames([&] { return connected(); }));
        ASSERT_TRUE(peer.send(serverRecord(ReplyClose)));
        ASSERT_TRUE(pumpUntil([&] { return pending() == 0; }));
        EXPECT_FALSE(connected());
    }
}

TEST_F(MatchSessionTest, APairingIsHandedToTheMainThreadWhichAsksForTheOpponent) {
    enum Order { SceneFirst, OtherFirst, Injected };
    // The scene's player is number 1 when it joined first and 2 when the opponent was already
    // there. The injected record, with value1 0, must also give 2.
    struct Case {
        Order order;
        int player;
    } cases[] = {{SceneFirst, 1}, {OtherFirst, 2}, {Injected, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        control->reset(true);
        calls.clear();
        const size_t asked = requestsTo("get_user_info.php").size();
        // Lives until the end of the case, so the opponent stays connected while the pairing is
        // checked.
        MatchConnection other;
        if (c.order == OtherFirst) otherPlayerJoins(other, "u0077", 5, 6);
        startMatchmaking(kToken, 5);
        // Waiting for the scene's join before the other player enters is what makes SceneFirst a
        // fixed order and not a race.
        ASSERT_TRUE(journalHas(in(MsgJoin, kToken)));
        if (c.order == SceneFirst) otherPlayerJoins(other, "u0077", 5, 6);
        if (c.order == Injected)
            control->inject(
                {{"token", kToken},
                 {"record", {{"proc", ReplyMatched}, {"value1", 0}, {"value2", 6}, {"id", "u0077"}}}});

        // The worker hands the record over; nothing happens until the main thread's next frame.
        engine::Scheduler* main = engine::Director::getInstance()->getScheduler();
        ASSERT_TRUE(waitWithoutFrames([&] { return main->postedCount() > 0; }));
        EXPECT_EQ(requestsTo("get_user_info.php").size(), asked);
        EXPECT_EQ(GS->playerNumber, 0);
        // One frame of zero length is enough to apply the posted record, and it does not advance
        // the wait.
        env.step(1, 0.0f);

        EXPECT_EQ(GS->playerNumber, c.player);
        EXPECT_EQ(GS->opponentKnife, 6);
        EXPECT_STREQ(GS->opponentId, "u0077");
        EXPECT_FALSE(GS->isScheduled(&GameScene::waitingTime));
        auto sent = requestsTo("get_user_info.php");
        ASSERT_EQ(sent.size(), asked + 1);
        EXPECT_EQ(sent.back(), R"({"USER_TOKEN":"u0077","APP_TARGET":"2"})");
        ASSERT_EQ(callNames(), std::vector<std::string>{"doGetUserInfo"});
        EXPECT_EQ(calls[0].thread, std::this_thread::get_id());

        GS->matchConnection->shutdown();
        ASSERT_TRUE(pumpUntil([&] { return pending() == 0; }));
        // The next case checks that the number is still 0 before its frame, so the old pairing
        // must not remain.
        GS->playerNumber = 0;
    }
    // The ids went over the wire, never into the log.
    ASSERT_FALSE(env.platform.logLines.empty()) << "the session's log is read";
    for (const auto& [tag, line] : env.platform.logLines) {
        EXPECT_EQ(line.find(kToken), std::string::npos) << line;
        EXPECT_EQ(line.find("u0077"), std::string::npos) << line;
    }
    for (const std::string& line : env.platform.warnings) {
        EXPECT_EQ(line.find(kToken), std::string::npos) << line;
        EXPECT_EQ(line.find("u0077"), std::string::npos) << line;
    }
}

TEST_F(MatchSessionTest, AWaitThatRunsOutPlaysTheBot) {
    startMatchmaking(kToken, 5);
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));
    // Taken once the session is connected, so the searches below look only at what the ticks
    // cause.
    uint64_t since = control->lastSeq();
    // Six ticks bring the wait from 4 to 10, which is not yet past ten; the seventh makes it 11
    // and sends the give-up.
    for (int tick = 0; tick < 6; ++tick) env.step(1, 1.0f);
    EXPECT_FALSE(journalHas(in(MsgGiveUp, kToken), since, 200)) << "the head start was 4: not yet";
    env.step(1, 1.0f);
    ASSERT_TRUE(journalHas(in(MsgGiveUp, kToken), since));

    ASSERT_TRUE(pumpUntil([&] { return GS->botMode; }));
    EXPECT_EQ(GS->playerNumber, 1);
    EXPECT_STREQ(GS->opponentId, kToken) << "the bot's id is the player's own";
    EXPECT_EQ(requestsTo("get_bot_info.php"),
              std::vector<std::string>{R"({"USER_CHANNEL":"4","APP_TARGET":"2"})"});
    ASSERT_EQ(callNames(), std::vector<std::string>{"doGetBotInfo"});
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(connected()) << "the session stays open for the match";
}

TEST_F(MatchSessionTest, ARecordThatComesInPiecesIsReadOnceAndWhole) {
    startMatchmaking(kToken);
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));

    // A knife-stuck relay, one byte at a time.
    message stuck = serverRecord(ReplyRelay);
    stuck.value1 = RelayKnifeStuck;
    // The payload order is angle, thrown, slot, which differs from the order in which the observer
    // prints them.
    const float data[4] = {123.5f, 2, 7, 0};
    std::memcpy(stuck.text, data, sizeof data);
    // Two hex digits make one byte, hence the step of 2 in the loop: one injection per byte of the
    // record.
    std::string bytes = hexOf(&stuck, sizeof stuck);
    for (size_t i = 0; i < bytes.size(); i += 2)
        control->inject({{"token", kToken}, {"hex", bytes.substr(i, 2)}});
    // An emoticon cut at byte 100, the second part 50 ms later; then a whole one.
    control->splitNextRecord({{"token", kToken}, {"at", 100}, {"gapMs", 50}});
    control->inject({{"token", kToken},
                     {"record", {{"proc", ReplyRelay}, {"value1", RelayEmoticon}, {"data", {3, 0, 0, 0}}}}});
    control->inject({{"token", kToken},
                     {"record", {{"proc", ReplyRelay}, {"value1", RelayEmoticon}, {"data", {2, 0, 0, 0}}}}});

    ASSERT_TRUE(pumpUntil([&] { return calls.size() >= 3; }));
    // Runs 50 more passes after the third call, so that a record handled twice would still show up
    // in the list.
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(callNames(), (std::vector<std::string>{"rcvKnifeStuck 7 2 123.500000", "rcvEmoticonRelay 3",
                                                     "rcvEmoticonRelay 2"}));
}

// Calls connectServer on a thread of its own instead of through the queue, so the return value and
// the flag can be seen before disconnectServer, the completion step, has run.
TEST_F(MatchSessionTest, EveryEndOfTheSessionReturnsZeroAndClearsTheFlagFirst) {
    struct Case {
        const char* how;
        std::function<void()> end;
    } cases[] = {
        {"the server's close record",
         [&] {
             control->inject({{"token", kToken}, {"record", {{"proc", ReplyClose}}}});
         }},
        {"the end of the stream",
         [&] {
             control->dropSession({{"token", kToken}, {"mode", "close"}});
         }},
        {"a read error",
         [&] {
             control->dropSession({{"token", kToken}, {"mode", "reset"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        GS->userToken = kToken;
        auto job = std::make_shared<MatchJob>(MatchJob::capture(*GS));
        job->connection = std::make_shared<MatchConnection>();
        // Job and scene share one connection, so TearDown can shut it down through the scene.
        GS->matchConnection = job->connection;
        // Neither 0 nor -1, so a result that was not written cannot pass for a real one.
        int result = 99;
        std::thread worker([&] { result = GS->connectServer(*job); });
        ASSERT_TRUE(waitWithoutFrames([&] { return connected(); }));
        c.end();
        // The join returns only when the session has ended, and it makes reading result on this
        // thread well defined.
        worker.join();
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(connected()) << "cleared by the worker, before the completion";
        EXPECT_FALSE(job->connection->isOpen());
        GS->disconnectServer(*job);
        EXPECT_FALSE(connected());
    }
}

TEST_F(MatchSessionTest, AFailedConnectReturnsMinusOneAndStillCompletes) {
    // Nothing listens on this port, so the connect itself fails and no login is sent.
    ASSERT_TRUE(GameSettings::get().setMatchServer("127.0.0.1:" + std::to_string(closedPort()), nullptr));
    startMatchmaking(kToken);
    ASSERT_TRUE(pumpUntil([&] { return pending() == 0; }));
    EXPECT_TRUE(env.platform.hasLogLine("connect error : "));
    EXPECT_TRUE(env.platform.hasLogLine("sock_finish"));
    EXPECT_FALSE(connected());
    // The wait still runs out, and its give-up is not sent anywhere.
    for (int tick = 0; tick < 8; ++tick) env.step(1, 1.0f);
    EXPECT_FALSE(GS->isScheduled(&GameScene::waitingTime));
}

TEST_F(MatchSessionTest, AnOlderSessionsEndLeavesTheNewerSessionConnected) {
    startMatchmaking(kToken);
    ASSERT_TRUE(pumpUntil([&] { return connected(); }));
    // A new matchmaking before the old session's completion ran: the new session logs in first.
    startMatchmaking("u0043");
    // The flag is already true from the first session, so the journal has to show the second login
    // before the flag says anything about the new one.
    ASSERT_TRUE(journalHas({{"kind", "match"}, {"dir", "out"}, {"proc", ReplyLoggedIn}, {"token", "u0043"}}));
    ASSERT_TRUE(waitWithoutFrames([&] { return connected(); }));
    // No frame has run since the second start, so both completions are still outstanding.
    ASSERT_EQ(pending(), 2);

    ASSERT_TRUE(pumpUntil([&] { return pending() == 1; })) << "the old session's completion";
    EXPECT_TRUE(connected());
    uint64_t since = control->lastSeq();
    // The give-up must arrive under the second token, which proves that the scene writes to the
    // newer connection.
    GS->sendPlayerToServer(MsgGiveUp, 0);
    EXPECT_TRUE(journalHas(in(MsgGiveUp, "u0043"), since));
}

TEST_F(MatchSessionTest, ASilentServerHoldsNeitherTheGameNorTheNextSession) {
    LoopbackPeer silent;
    ASSERT_TRUE(GameSettings::get().setMatchServer("127.0.0.1:" + std::to_string(silent.port()), nullptr));
    startMatchmaking(kToken);
    ASSERT_TRUE(silent.accept());
    message m;
    ASSERT_TRUE(silent.read(m));
    // Twelve ticks are well past the seventh, on which this wait runs out.
    for (int tick = 0; tick < 12; ++tick) env.step(1, 1.0f);
    EXPECT_FALSE(silent.read(m, 100)) << "no give-up without a login";
    GS->onKeyReleased(engine::KeyCode::Back, nullptr);
    ASSERT_EQ(GS->topScreen(), ScreenChannels);

    // The player asks for the channels again: the count session runs.
    ASSERT_TRUE(GameSettings::get().setMatchServer(Devserver::matchAddress(), nullptr));
    GS->queueOnlineCount();
    // The count reaches 0 only if the session with the silent peer has ended too, not just the
    // count session.
    ASSERT_TRUE(pumpUntil([&] { return pending() == 0; }));
    EXPECT_EQ(GS->topScreen(), ScreenChannels);
    EXPECT_TRUE(journalHas({{"kind", "match"}, {"dir", "in"}, {"proc", MsgOnlineCount}}));
}

TEST_F(MatchSessionTest, AServerThatStopsReadingEndsTheSessionNotTheFrameLoop) {
    LoopbackPeer stalled(4096);
    ASSERT_TRUE(GameSettings::get().setMatchServer("127.0.0.1:" + std::to_string(stalled.port()), nullptr));
    startMatchmaking(kToken);
    ASSERT_TRUE(stalled.accept());
    message m;
    ASSERT_TRUE(stalled.read(m));
    ASSERT_TRUE(stalled.send(serverRecord(ReplyLoggedIn)));
    ASSERT_TRUE(stalled.read(m));
    ASSERT_TRUE(waitWithoutFrames([&] { return connected(); }));

    // Relays until the buffers are full and a write cannot finish: that ends the session.
    constexpr int kLimit = 200000;
    int sent = 0;
    // The loop runs no frames, so the flag must fall without help from work posted to the main
    // thread.
    while (connected() && sent < kLimit) {
        GS->sendPlayerData(RelayKnifeStuck, 1, 1, 1, 0);
        sent++;
    }
    EXPECT_LT(sent, kLimit);
    ASSERT_TRUE(pumpUntil([&] { return pending() == 0; }));
    EXPECT_FALSE(connected());
    EXPECT_TRUE(env.platform.hasLogLine("sendPlayerData write error : cl 1"));
}

}  // namespace
