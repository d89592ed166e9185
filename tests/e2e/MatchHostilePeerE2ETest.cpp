// The quillet program against a hostile opponent: the devserver pairs it with a scripted peer, and
// the test writes what that peer "sends" straight into the program's session: floats that are NaN
// or infinite, knife slots 500 and -1, channel 77, emoticon 9, a thousand stuck-knife relays,
// relays out of their phase, a time-out three times over, a record written a byte at a time, and
// then the peer vanishes in the second round. The program is player 2, so it pays its fee and
// starts the match itself. It must not crash, pay once, record one result at most, and leave the
// match.
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "MatchE2ESupport.h"

namespace {

using namespace e2e;

const char* const kPeerToken = "hostile-peer";
const char* const kScript =
    "3.5 360 640      # the title\n"
    "5 360 410        # BATTLE\n"
    "6 360 706        # the first channel's start button\n";
constexpr double kSeconds = 50;

// Relay subtypes, as the records carry them.
enum : int32_t {
    kStuck = 1,
    kTimeOver = 4,
    kFailed = 5,
    kReadyNext = 6,
    kStart = 7,
    kNextRound = 10,
    kRematchStart = 11,
    kEmoticon = 12
};

// A whole 180-byte relay record from the peer: proc, subtype, 0, the sender's id, and the four
// floats at offsets 52..67 of the text field; as hexadecimal digits.
std::string relayHex(int32_t subtype, float a, float b = 0, float c = 0, float d = 0) {
    unsigned char rec[180] = {};
    const int32_t head[3] = {3, subtype, 0};
    std::memcpy(rec, head, sizeof head);
    std::memcpy(rec + 12, kPeerToken, std::strlen(kPeerToken));
    const float data[4] = {a, b, c, d};
    std::memcpy(rec + 12 + 40 + 52, data, sizeof data);  // past the head and the id
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : rec) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

class MatchHostilePeerE2ETest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        control = std::make_unique<devserver::ControlClient>(server.webPort());
        ASSERT_FALSE(dir.path.empty());
    }
    void TearDown() override { server.stop(); }

    void send(const std::string& hex) { control->inject({{"token", user}, {"hex", hex}}); }

    devserver::DevserverProcess server;
    std::unique_ptr<devserver::ControlClient> control;
    TempDir dir{"quillet-match-hostile-e2e"};
    std::string user;
};

TEST_F(MatchHostilePeerE2ETest, NothingAPeerSendsCrashesTheGameOrChargesTwice) {
    const std::string token = "match-hostile-e2e-" + std::to_string(::getpid());
    const std::string writable = dir.path + "/data", base = dir.path + "/game";
    FirstStart first = firstStart(QUILLET_TEST_PROGRAM, server, writable, token, base);
    expectFirstStart(first);
    ASSERT_FALSE(HasFailure());
    user = userOf(*control, token);
    ASSERT_FALSE(user.empty());
    // The program is paired at once with the scripted peer, as player 2; the peer's own script
    // is empty, the test speaks for it.
    control->setPlayer({{"userToken", kPeerToken}, {"nickname", "Hostile"}, {"country", "US"}, {"xp", 0}});
    control->setMatchPolicy({{"code", 1},
                             {"mode", "peer"},
                             {"peer", {{"token", kPeerToken}, {"knife", 0}, {"sessionPlayer", 2}}}});
    const std::uint64_t since = control->lastSeq();

    std::ofstream(base + ".txt") << kScript;
    Exit exit;
    std::thread game([&] {
        exit = runProgram(QUILLET_TEST_PROGRAM,
                          {"--headless", "--realtime", "--writable", writable, "--device-token", token,
                           "--country", "US", "--input", base + ".txt", "--play", "safe", "--seconds",
                           std::to_string(kSeconds), "--dump-tree", base + ".json"},
                          server, base, std::chrono::seconds(static_cast<int>(kSeconds) + 60));
    });
    struct Join {
        std::thread& t;
        ~Join() {
            if (t.joinable()) t.join();
        }
    } join{game};

    // Player 2 starts the match 3 s after the opponent's profile; its round is on 1.1 s later.
    auto started = control->waitFor(
        {{"kind", "match"}, {"token", user}, {"dir", "in"}, {"relay", "RelayStart"}}, since, 30000);
    ASSERT_TRUE(started) << "the program never started the match";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each of these fails a check and is dropped: not a finite angle, not the slot in play, not
    // a channel or an emoticon, a round start in the middle of a round.
    for (const std::string& hex :
         {relayHex(kStuck, nan, 1, 0), relayHex(kStuck, inf, 1, 0), relayHex(kStuck, -inf, 1, 0),
          relayHex(kStuck, 1e38f, 1, 500), relayHex(kStuck, 10, 1, -1), relayHex(kStuck, 10, nan, nan),
          relayHex(kFailed, nan, nan, 1, 0), relayHex(kFailed, 10, inf, 1, 0),
          relayHex(kFailed, 10, 400, 1, 500), relayHex(kStart, 77), relayHex(kNextRound, 0),
          relayHex(kRematchStart, 0), relayHex(kReadyNext, 0), relayHex(kEmoticon, 9),
          relayHex(kEmoticon, nan), relayHex(kEmoticon, -1)})
        send(hex);
    // A thousand stuck knives at once, slot after slot, in four writes of 250 records.
    for (int batch = 0; batch < 4; ++batch) {
        std::string hex;
        for (int i = 0; i < 250; ++i) {
            int slot = batch * 250 + i;
            hex += relayHex(kStuck, static_cast<float>(slot * 7 % 360), static_cast<float>(slot % 3 + 1),
                            static_cast<float>(slot));
        }
        send(hex);
    }
    // A smile, a byte at a time.
    const std::string smile = relayHex(kEmoticon, 4);
    for (size_t i = 0; i < smile.size(); i += 2) send(smile.substr(i, 2));
    // The peer runs out of time, and says so three times: one round to the program.
    for (int i = 0; i < 3; ++i) send(relayHex(kTimeOver, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Ready for the next round, which the program starts; then the peer is gone mid-round.
    send(relayHex(kReadyNext, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    control->dropSession({{"token", user}, {"mode", "reset"}});

    game.join();
    EXPECT_EQ(exit.status, 0) << exit.err;
    EXPECT_EQ(exit.err.find("AddressSanitizer"), std::string::npos) << exit.err;

    // One fee and one result: the win, as the opponent left mid-round (or, had the program been
    // left waiting for a round that never came, the no-show's half pot).
    const std::string paid = statesAndValues(matchTransactions(*control, token));
    RecordProperty("transactions", paid);
    EXPECT_TRUE(paid == "3:-500 4:1000" || paid == "3:-500 -1:500") << paid;

    const json tree = json::parse(readFile(base + ".json"), nullptr, false);
    ASSERT_FALSE(tree.is_discarded());
    EXPECT_FALSE(drawsClass(tree, "PlayerView")) << "still in the match";
    EXPECT_TRUE(drawsClass(tree, "ResultView") || drawsClass(tree, "ChannelItem"));
}

}  // namespace
