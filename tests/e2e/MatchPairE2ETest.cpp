// Two quillet programs paired by the devserver, headless and on the wall clock, playing each other
// on the first battle channel: one stand-in player throws safely and the other never throws, so
// the first wins both rounds on the other's time-outs. Both ask for a rematch and play it; in the
// rematch the winner sends a smile. Both then go back to the channels. The match is real time, so
// this takes about two minutes.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "MatchE2ESupport.h"

namespace {

using namespace e2e;

// A match of two rounds lost on time-outs ends some 35 s after the start button; a third round
// would bring it to about 47 s. The rematch starts 3 s after both ask and ends about 25 s later.
const char* const kIdleScript =
    "3.5 360 640      # the title\n"
    "5 360 410        # BATTLE\n"
    "6 360 706        # the first channel's start button\n"
    "55 237 57        # Rematch\n"
    "125 47 1108      # the result's back button\n";
const char* const kSafeScript =
    "3.5 360 640\n"
    "5 360 410\n"
    "6 360 706\n"
    "55 237 57\n"
    "64 655 101       # the emoticon panel's open button\n"
    "64.5 651 202     # the smile\n"
    "125 47 1108\n";
constexpr double kSeconds = 130;
constexpr float kSmile = 4;

struct Player {
    std::string name, policy, script, token, writable;
    FirstStart first;
    Exit exit;
    json tree;
};

class MatchPairE2ETest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        control = std::make_unique<devserver::ControlClient>(server.webPort());
        ASSERT_FALSE(dir.path.empty());
    }
    void TearDown() override { server.stop(); }

    void play(Player& p) {
        const std::string base = dir.path + "/" + p.name;
        std::ofstream(base + ".txt") << p.script;
        p.exit = runProgram(QUILLET_TEST_PROGRAM,
                            {"--headless", "--realtime", "--writable", p.writable, "--device-token", p.token,
                             "--country", "US", "--input", base + ".txt", "--play", p.policy, "--seconds",
                             std::to_string(kSeconds), "--dump-tree", base + ".json"},
                            server, base, std::chrono::seconds(static_cast<int>(kSeconds) + 60));
        p.tree = json::parse(readFile(base + ".json"), nullptr, false);
    }

    Player player(const std::string& name, const std::string& policy, const char* script) {
        Player p;
        p.name = name;
        p.policy = policy;
        p.script = script;
        p.token = "match-pair-e2e-" + std::to_string(::getpid()) + "-" + name;
        p.writable = dir.path + "/" + name + "-data";
        p.first = firstStart(QUILLET_TEST_PROGRAM, server, p.writable, p.token, dir.path + "/" + name);
        expectFirstStart(p.first);
        return p;
    }

    devserver::DevserverProcess server;
    std::unique_ptr<devserver::ControlClient> control;
    TempDir dir{"quillet-match-pair-e2e"};
};

// The relays of this subtype the player's session sent ("in") or was sent ("out").
size_t relays(const std::vector<json>& entries, const std::string& dir, const std::string& relay) {
    return std::count_if(entries.begin(), entries.end(), [&](const json& e) {
        return e.value("dir", "") == dir && e.value("relay", "") == relay;
    });
}

TEST_F(MatchPairE2ETest, TwoPlayersPlayAMatchAndARematchWithASmileAndEachPaysEachFeeOnce) {
    Player safe = player("safe", "safe", kSafeScript);
    Player idle = player("idle", "idle", kIdleScript);
    ASSERT_FALSE(HasFailure());
    std::thread other([&] { play(idle); });
    play(safe);
    other.join();

    for (const Player* p : {&safe, &idle}) {
        SCOPED_TRACE(p->name);
        EXPECT_EQ(p->exit.status, 0) << p->exit.err;
        ASSERT_FALSE(p->tree.is_discarded());
        EXPECT_TRUE(drawsClass(p->tree, "ChannelItem")) << "back at the channels";
        for (const char* gone : {"MatchView", "PlayerView", "ResultView", "PopupView"})
            EXPECT_FALSE(drawsClass(p->tree, gone)) << gone;
    }

    // Paired with each other, not with the bot.
    const std::vector<json> safeRecords = matchEntries(*control, safe.token);
    const std::vector<json> idleRecords = matchEntries(*control, idle.token);
    for (const auto* records : {&safeRecords, &idleRecords}) {
        std::vector<std::string> names = recordNames(*records);
        EXPECT_NE(std::find(names.begin(), names.end(), "ReplyMatched"), names.end());
        EXPECT_EQ(std::find(names.begin(), names.end(), "ReplyNoOpponent"), names.end());
    }

    // The match, then the rematch: a fee before each, the safe player's two wins, the other's two
    // losses; nothing paid twice.
    EXPECT_EQ(statesAndValues(matchTransactions(*control, safe.token)), "3:-500 4:1000 3:-500 4:1000");
    EXPECT_EQ(statesAndValues(matchTransactions(*control, idle.token)), "3:-500 5:0 3:-500 5:0");

    // Both pressed Rematch, once each. Player 1's press asks; player 2's asks too when it comes
    // first, and is answered by player 2 with the start when player 1's ask arrives; a press of
    // player 2 after that ask is the start itself. Either way one ask from player 1, at most one
    // from player 2, and one start, from player 2.
    auto playerNumber = [](const std::vector<json>& records) {
        for (const json& e : records)
            if (e.value("event", "") == "paired") return e["detail"].value("player", 0);
        return 0;
    };
    const int safeNumber = playerNumber(safeRecords);
    ASSERT_TRUE(safeNumber == 1 || safeNumber == 2);
    const std::vector<json>& p1 = safeNumber == 1 ? safeRecords : idleRecords;
    const std::vector<json>& p2 = safeNumber == 1 ? idleRecords : safeRecords;
    EXPECT_EQ(playerNumber(p2), 2);
    EXPECT_EQ(relays(p1, "in", "RelayRematchAsk"), 1u);
    EXPECT_EQ(relays(p1, "in", "RelayRematchStart"), 0u);
    EXPECT_LE(relays(p2, "in", "RelayRematchAsk"), 1u);
    EXPECT_EQ(relays(p2, "in", "RelayRematchStart"), 1u);

    // The smile went out from the safe player and reached the other, once.
    auto sent = std::find_if(safeRecords.begin(), safeRecords.end(), [](const json& e) {
        return e.value("dir", "") == "in" && e.value("relay", "") == "RelayEmoticon";
    });
    ASSERT_NE(sent, safeRecords.end()) << "no emoticon sent";
    EXPECT_EQ((*sent)["data"][0].get<float>(), kSmile);
    EXPECT_EQ(relays(safeRecords, "in", "RelayEmoticon"), 1u);
    EXPECT_EQ(relays(idleRecords, "out", "RelayEmoticon"), 1u);
}

}  // namespace
