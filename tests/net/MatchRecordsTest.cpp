// The match server's records on the real scene, without a server: the bytes each writer puts on the
// wire (read at the far end of a socketpair), that nothing goes out while the player is not
// connected, that records from two threads never interleave, the checks every relay passes before
// its reaction runs, and what the main thread does with a pairing, a first-wait or a no-opponent
// record.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RecordBytes.h"
#include "WebTestSupport.h"
#include "net/MatchConnection.h"
#include "net/Relay.h"
#include "net/SessionProbe.h"

using namespace webtest;
using matchtest::golden;
using matchtest::hexOf;

namespace {

// NaN compares false with every number, so a check that only rejects "below low or above high"
// lets it through. The relay cases expect it to be dropped.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The scene writes through a real connection into one end of a socketpair, and the test reads the
// other end as the server would. Both the connection and serverConnected are set up, because the
// writers need the two together.
class MatchRecordsTest : public WebTest {
  protected:
    int far = -1;  // the server's end of the socketpair
    std::shared_ptr<MatchConnection> connection = std::make_shared<MatchConnection>();

    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // From here the connection holds pair[0], and TearDown closes it through the connection;
        // only the far end is closed directly.
        ASSERT_TRUE(connection->adopt(pair[0]));
        far = pair[1];
        // A record that does not come makes recv give up after two seconds instead of hanging the
        // test.
        timeval limit{2, 0};
        setsockopt(far, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        GS->matchConnection = connection;
        GS->serverConnected = true;
        std::strcpy(GS->myId, "u0042");
        std::strcpy(GS->opponentId, "u0077");
    }
    void TearDown() override {
        // The observer may hold references to a test's local variables, so it is removed before
        // the rest of the teardown runs.
        sessionprobe::setObserver({});
        connection->close();
        if (far >= 0) close(far);
        WebTest::TearDown();
    }
    // The next record at the server's end, as hex; "" when none is there.
    std::string nextRecord() {
        unsigned char bytes[sizeof(message)];
        // A stream may deliver a record in pieces, so MSG_WAITALL collects the full size. A
        // timeout or a closed stream gives a shorter count and ends up as the empty string.
        ssize_t n = recv(far, bytes, sizeof bytes, MSG_WAITALL);
        return n == static_cast<ssize_t>(sizeof bytes) ? hexOf(bytes, sizeof bytes) : "";
    }
    // Only "would block" counts as nothing sent; a closed stream returns 0 and gives false. A byte
    // that is there gets consumed, so a nextRecord() after a false result would start one byte
    // late.
    bool nothingSent() {
        char byte;
        return recv(far, &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
};

// The expected bytes are little-endian: in the first case 03000000 is the relay procedure,
// 01000000 the subtype, and 0000f742 the float 123.5 (0x42f70000). Comparing the full record also
// shows stray bytes in the unused parts of the id and text.
TEST_F(MatchRecordsTest, EachWriterPutsOneWholeZeroedRecordOnTheWire) {
    struct Case {
        const char* what;
        std::function<void()> write;
        std::string bytes;
    } cases[] = {
        {"knife stuck", [] { GS->sendPlayerData(RelayKnifeStuck, 123.5f, 2, 7, 0); },
         golden("03000000 01000000 00000000", "u0077", "0000f742 00000040 0000e040 00000000")},
        {"emoticon", [] { GS->sendPlayerData(RelayEmoticon, 3, 0, 0, 0); },
         golden("03000000 0c000000 00000000", "u0077", "00004040")},
        {"knife failed", [] { GS->sendPlayerData(RelayKnifeFailed, -1.5f, 506, 1, 99); },
         golden("03000000 05000000 00000000", "u0077", "0000c0bf 0000fd43 0000803f 0000c642")},
        {"leave", [] { GS->sendPlayerToServer(MsgLeave, 0); },
         golden("06000000 00000000 00000000", "u0042", "")},
        {"give up", [] { GS->sendPlayerToServer(MsgGiveUp, 0); },
         golden("07000000 00000000 00000000", "u0042", "")},
        {"three values", [] { GS->sendPlayerToServer(MsgJoin, 13, 4); },
         golden("02000000 0d000000 04000000", "u0042", "")},
        {"an opponent id without its zero",
         [] {
             // The id field gets no terminator at all, and the record must still carry 39
             // characters and a closing zero. This case stands last because it overwrites the id
             // that the relay cases before it expect.
             std::memset(GS->opponentId, 'z', sizeof GS->opponentId);
             GS->sendPlayerData(RelayLeft, 0, 0, 0, 0);
         },
         golden("03000000 08000000 00000000", std::string(39, 'z'), "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        EXPECT_EQ(nextRecord(), c.bytes);
        // An empty wire after the record also means that the next case starts reading at a record
        // boundary.
        EXPECT_TRUE(nothingSent()) << "one record per call";
    }
}

TEST_F(MatchRecordsTest, NothingGoesOutWhileThePlayerIsNotConnected) {
    auto writeBoth = [] {
        GS->sendPlayerToServer(MsgGiveUp, 0);
        GS->sendPlayerData(RelayLeft, 0, 0, 0, 0);
    };
    // The connection is still open here, so the flag alone has to hold both writers back.
    GS->serverConnected = false;
    writeBoth();
    EXPECT_TRUE(nothingSent());

    // The session's end clears the flag before it lets the socket go: a writer then sends nothing
    // and reaches no file that took the number since.
    GS->serverConnected = true;
    connection->close(&GS->serverConnected);
    EXPECT_FALSE(GS->serverConnected);
    int reused[2];
    // New descriptors take the lowest free numbers, so one of these ends can get the number the
    // connection just gave up. They are non-blocking so that the recv calls below return at once.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, reused), 0);
    GS->serverConnected = true;  // even a stale flag cannot reach the closed connection
    writeBoth();
    char byte;
    // Bytes written into one end come out at the other, and either end may have the reused number,
    // so both are read.
    EXPECT_LT(recv(reused[0], &byte, 1, 0), 1);
    EXPECT_LT(recv(reused[1], &byte, 1, 0), 1);
    close(reused[0]);
    close(reused[1]);
}

TEST_F(MatchRecordsTest, RecordsFromTwoThreadsNeverInterleave) {
    constexpr int kEach = 3000;
    message join{};
    join.proc = MsgJoin;
    join.value1 = 13;
    join.value2 = 4;
    std::strcpy(join.id, "u0042");
    // Only the reader thread touches this until it is joined, so it needs no lock.
    std::vector<message> seen;
    // The reader has to run alongside the writers: 6000 records may not fit into the socket's
    // buffer, and a full buffer would block the writers with nobody emptying it.
    std::thread reader([&] {
        message m;
        for (int i = 0; i < 2 * kEach; ++i) {
            // If bytes are missing, the receive timeout ends the loop early and the size check
            // after the joins reports it.
            if (recv(far, &m, sizeof m, MSG_WAITALL) != static_cast<ssize_t>(sizeof m)) return;
            seen.push_back(m);
        }
    });
    std::thread worker([&] {
        for (int i = 0; i < kEach; ++i) connection->write(join);
    });
    // The loop index travels as the first float, so the order can be checked at the far end; a
    // float holds whole numbers this small exactly.
    for (int i = 0; i < kEach; ++i) GS->sendPlayerData(RelayKnifeStuck, float(i), 1, 2, 0);
    worker.join();
    reader.join();

    ASSERT_EQ(seen.size(), size_t(2 * kEach));
    int joins = 0, relays = 0;
    for (const message& m : seen) {
        if (m.proc == MsgJoin) {
            // The comparison covers the zeroed rest of the record too, so bytes of a relay mixed
            // into it would show.
            EXPECT_EQ(std::memcmp(&m, &join, sizeof m), 0);
            joins++;
            continue;
        }
        // Any other procedure code means the reader lost the record boundary. Everything after
        // that point would be misread as well, so the test stops here.
        ASSERT_EQ(m.proc, MsgRelay);
        float data[4];
        relay::floatsOf(m, data);
        EXPECT_EQ(data[0], float(relays)) << "relays stay whole and in order";
        EXPECT_STREQ(m.id, "u0077");
        relays++;
    }
    EXPECT_EQ(joins, kEach);
    EXPECT_EQ(relays, kEach);
}

// A relay record of a subtype with four floats.
message relayRecord(int subtype, float d1 = 0, float d2 = 0, float d3 = 0, float d4 = 0) {
    message m{};
    m.proc = ReplyRelay;
    m.value1 = subtype;
    const float data[4] = {d1, d2, d3, d4};
    // The four floats take the first 16 bytes of the text, and the rest stays zero.
    std::memcpy(m.text, data, sizeof data);
    return m;
}

// The call a relay led to, with the values the reaction was given; " for none.
std::string callOf(const char* call, const Relay& r) {
    std::ostringstream out;
    out << call;
    // Only the values that belong to the subtype are printed. The stream's default six significant
    // digits are enough to show 123.5 and -720.25 in full.
    switch (r.subtype) {
        case RelayKnifeStuck:
            out << " slot " << r.slot << " thrown " << r.thrown << " angle " << r.angle;
            break;
        case RelayKnifeFailed:
            out << " slot " << r.slot << " thrown " << r.thrown << " angle " << r.angle << " stop "
                << r.stopY;
            break;
        case RelayStart:
        case RelayNextRound:
        case RelayRematchStart:
            out << " channel " << r.channel;
            break;
        case RelayEmoticon:
            out << " id " << r.emoticon;
            break;
        default:
            break;
    }
    return out.str();
}

TEST_F(MatchRecordsTest, ARelayReachesItsReactionOnlyWithCheckedValues) {
    std::vector<std::string> calls;
    sessionprobe::setObserver([&](const char* call, const Relay* r) {
        // Calls reported without a relay are left out, so the list holds relay reactions only.
        if (r) calls.push_back(callOf(call, *r));
    });
    // A finite float, but far outside the range of int. Converting it would be undefined
    // behaviour, so the range has to be checked on the float before the conversion.
    const float huge = 3e38f;
    // Fractions are cut off: slot 99.5 becomes 99 and thrown 2.9 becomes 2, while slot 100, thrown
    // 4 and stop 1281 are dropped. A stuck knife carries angle, thrown, slot; a failed one carries
    // angle, stop, thrown, slot.
    struct Case {
        message record;
        // The player number matters for start, next round and rematch start: the same record
        // reaches its reaction for player 1 and is dropped for player 2.
        int player;
        // An empty string means that the relay must not lead to any reaction.
        std::string call;
    } cases[] = {
        {relayRecord(RelayKnifeStuck, 123.5f, 2, 7), 1, "rcvKnifeStuck slot 7 thrown 2 angle 123.5"},
        {relayRecord(RelayKnifeStuck, -720.25f, 2.9f, 99.5f), 2,
         "rcvKnifeStuck slot 99 thrown 2 angle -720.25"},
        {relayRecord(RelayKnifeStuck, 10, 0, 500), 1, ""},
        {relayRecord(RelayKnifeStuck, 10, 0, -1), 1, ""},
        {relayRecord(RelayKnifeStuck, 10, 0, kNaN), 1, ""},
        {relayRecord(RelayKnifeStuck, 10, 0, huge), 1, ""},
        {relayRecord(RelayKnifeStuck, 10, 4, 7), 1, ""},
        {relayRecord(RelayKnifeStuck, kNaN, 0, 7), 1, ""},
        {relayRecord(RelayKnifeStuck, kInf, 0, 7), 1, ""},
        {relayRecord(RelayKnifeFailed, 10, 506, 1, 42), 1,
         "rcvKnifeFailed slot 42 thrown 1 angle 10 stop 506"},
        {relayRecord(RelayKnifeFailed, 10, 1281, 1, 42), 1, ""},
        {relayRecord(RelayKnifeFailed, 10, -0.5f, 1, 42), 1, ""},
        {relayRecord(RelayKnifeFailed, 10, kNaN, 1, 42), 1, ""},
        {relayRecord(RelayKnifeFailed, 10, 506, 1, 100), 1, ""},
        {relayRecord(RelayKnifeFailed, -kInf, 506, 1, 42), 1, ""},
        {relayRecord(RelayTimeOver), 2, "rcvTimeOver"},
        {relayRecord(RelayReadyNext), 2, "rcvReadyNext"},
        {relayRecord(RelayLeft), 1, "rcvLeft"},
        {relayRecord(RelayRematchAsk), 1, "rcvRematchAsk"},
        {relayRecord(RelayStart, 3), 1, "rcvStart channel 3"},
        {relayRecord(RelayStart, 9.99f), 1, "rcvStart channel 9"},
        {relayRecord(RelayStart, 3), 2, ""},
        {relayRecord(RelayStart, 77), 1, ""},
        {relayRecord(RelayStart, -1), 1, ""},
        {relayRecord(RelayStart, kNaN), 1, ""},
        {relayRecord(RelayNextRound, 2), 1, "rcvNextRound channel 2"},
        {relayRecord(RelayNextRound, 2), 2, ""},
        {relayRecord(RelayRematchStart, 0), 1, "rcvRematchStart channel 0"},
        {relayRecord(RelayRematchStart, 0), 2, ""},
        {relayRecord(RelayRematchStart, huge), 1, ""},
        {relayRecord(RelayEmoticon, 4), 2, "rcvEmoticonRelay id 4"},
        {relayRecord(RelayEmoticon, 1), 1, "rcvEmoticonRelay id 1"},
        {relayRecord(RelayEmoticon, 9), 1, ""},
        {relayRecord(RelayEmoticon, 0.5f), 1, ""},
        {relayRecord(RelayEmoticon, kInf), 1, ""},
        {relayRecord(2, 1, 1, 1, 1), 1, ""},
        {relayRecord(3, 1, 1, 1, 1), 1, ""},
        {relayRecord(0), 1, ""},
        {relayRecord(13, 1), 1, ""},
        {relayRecord(-1, 1), 1, ""},
    };
    for (const Case& c : cases) {
        calls.clear();
        GS->playerNumber = c.player;
        GS->rcvPlayerData(c.record);
        SCOPED_TRACE(hexOf(c.record.text, 16) + " subtype " + std::to_string(c.record.value1));
        // The message after EXPECT_TRUE is only evaluated on failure, so front() is not called on
        // an empty list.
        if (c.call.empty())
            EXPECT_TRUE(calls.empty()) << calls.front();
        else
            EXPECT_EQ(calls, std::vector<std::string>{c.call});
    }
}

// What the main thread does with the session's other records: the pairing, "you wait first and
// "no opponent", each for the matchmaking it belongs to.
class ServerRecordTest : public WebTest {
  protected:
    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;
        std::strcpy(GS->myId, "u0042");
        GS->screenStack[0] = ScreenHome;
        GS->screenStack[1] = ScreenChannels;
        GS->screenStack[2] = ScreenMatching;
        // The depth is the index of the top screen, not a count: entry 2 is the matching screen.
        GS->screenDepth = 2;
    }
    static message matched(int value1, int value2, const std::string& id) {
        message m{};
        m.proc = ReplyMatched;
        m.value1 = value1;
        m.value2 = value2;
        // An id as long as the field fills it without a terminating zero, which the 40-character
        // case below relies on; a shorter one is followed by zeros.
        std::memcpy(m.id, id.data(), std::min(id.size(), sizeof m.id));
        return m;
    }
    static message bare(int proc) {
        message m{};
        m.proc = proc;
        return m;
    }
    // The requests sent so far to this file, as their JSON bodies.
    std::vector<std::string> requestsTo(const std::string& file) const {
        // Requests pile up over the whole test, so callers compare the count with an earlier one
        // or look at the last entry.
        std::vector<std::string> out;
        for (size_t i = 0; i < env.http.count(); ++i)
            if (env.http.request(i).url.ends_with("/" + file)) out.push_back(json(i));
        return out;
    }
};

TEST_F(ServerRecordTest, APairingNamesThePlayerTheOpponentsKnifeAndIdAndAsksForTheProfile) {
    struct Case {
        // A value1 of 1 makes this player number 1, and the other values here (0, 2, 7) make it
        // number 2. For value2, 3, 4 and 10 are kept as the opponent's knife, while 11 and -1 fall
        // back to 0.
        int value1, value2;
        std::string id;
        int player, knife;
        std::string sentToken;
    } cases[] = {
        {1, 4, "u0077", 1, 4, "u0077"},
        {0, 10, "u0078", 2, 10, "u0078"},
        {2, 11, "u0079", 2, 0, "u0079"},
        {1, -1, "u0080", 1, 0, "u0080"},
        {7, 3, std::string(40, 'k'), 2, 3, std::string(39, 'k')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A fresh generation per case lets the next pairing be accepted although the previous case
        // already had one.
        GS->startMatchGeneration();
        int g = GS->currentMatchGeneration();
        // Scheduled by hand so that the pairing has a running wait to stop.
        GS->schedule(&GameScene::waitingTime, 1.0f);
        size_t before = requestsTo("get_user_info.php").size();

        GS->applyServerRecord(matched(c.value1, c.value2, c.id), g);
        EXPECT_FALSE(GS->isScheduled(&GameScene::waitingTime)) << "the wait is over";
        EXPECT_EQ(GS->playerNumber, c.player);
        EXPECT_EQ(GS->opponentKnife, c.knife);
        EXPECT_EQ(std::string(GS->opponentId), c.sentToken);
        auto sent = requestsTo("get_user_info.php");
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back(), R"({"USER_TOKEN":")" + c.sentToken + R"(","APP_TARGET":"2"})");

        // A second pairing, a late first-wait or a no-opponent of the same matchmaking, or any
        // record of an older one, changes nothing.
        GS->applyServerRecord(matched(c.player == 1 ? 2 : 1, 5, "u0999"), g);
        GS->applyServerRecord(bare(ReplyWaitFirst), g);
        GS->applyServerRecord(bare(ReplyNoOpponent), g);
        GS->applyServerRecord(matched(1, 5, "u0999"), g - 1);
        // The late records carry values that would show: knife 5 and id u0999 appear in none of
        // the cases, and a first-wait that was applied would turn player 2 into player 1.
        EXPECT_EQ(GS->playerNumber, c.player);
        EXPECT_EQ(GS->opponentKnife, c.knife);
        EXPECT_EQ(std::string(GS->opponentId), c.sentToken);
        EXPECT_FALSE(GS->botMode);
        EXPECT_EQ(requestsTo("get_user_info.php").size(), before + 1);
        EXPECT_TRUE(requestsTo("get_bot_info.php").empty());
    }
}

TEST_F(ServerRecordTest, WaitingFirstMakesThePlayerPlayerOneAndNoOpponentCallsTheBot) {
    GS->startMatchGeneration();
    int g = GS->currentMatchGeneration();
    // Starts as player 2 so that the change to player 1 is visible, and channel 4 returns in the
    // bot request's body.
    GS->playerNumber = 2;
    GS->channelIndex = 4;
    std::strcpy(GS->opponentId, "u0077");
    GS->applyServerRecord(bare(ReplyWaitFirst), g - 1);
    EXPECT_EQ(GS->playerNumber, 2) << "an older matchmaking's record";
    GS->applyServerRecord(bare(ReplyWaitFirst), g);
    EXPECT_EQ(GS->playerNumber, 1);

    // Set back to 2 because the first-wait just made it 1; otherwise the check after the
    // no-opponent record would prove nothing.
    GS->playerNumber = 2;
    GS->botArmed = true;
    // The same generation is still accepted here: waiting first leaves the matchmaking open,
    // unlike a pairing or the bot.
    GS->applyServerRecord(bare(ReplyNoOpponent), g);
    EXPECT_TRUE(GS->botMode);
    EXPECT_FALSE(GS->botArmed);
    EXPECT_EQ(GS->playerNumber, 1);
    EXPECT_STREQ(GS->opponentId, "u0042") << "against the bot the opponent's id is the player's own";
    EXPECT_EQ(requestsTo("get_bot_info.php"),
              std::vector<std::string>{R"({"USER_CHANNEL":"4","APP_TARGET":"2"})"});

    // The generation is current and value1 2 would make this player number 2, so only the bot
    // already being called can hold the record back.
    GS->applyServerRecord(matched(2, 3, "u0077"), g);
    EXPECT_EQ(GS->playerNumber, 1) << "no pairing after the bot";
    EXPECT_TRUE(requestsTo("get_user_info.php").empty());
}

}  // namespace
