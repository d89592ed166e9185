// A match against the bot end to end: the quillet program itself, headless, from the title through
// the first battle channel's start button, the wait that ends in the bot, the whole match played by
// the stand-in player, the result screen and its back button to the channels, against the real
// devserver. A run stops at one moment with a screenshot and the node tree, so each moment is a
// run of its own (each a new device); the runs go at once. A bot match needs nothing from the
// network in its frames, so even four minutes of game time take a second or two.
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MatchE2ESupport.h"

namespace {

using namespace e2e;

// The first battle channel: stake 1000, so a fee of 500 and a prize of 1000.
const char* const kBotMatch =
    "3.5 360 640      # the title\n"
    "5 360 410        # BATTLE\n"
    "6 360 706        # the first channel's start button\n"
    "245 47 1108      # the result's back button\n";

// The moments: the wait for an opponent (7 to 11 s from the start), the match (its first round),
// the result (a bot match of either policy ends well before), and the channels after it.
struct Moment {
    const char* name;
    double seconds;
};
const Moment kMoments[] = {{"matchmaking", 9}, {"match", 30}, {"result", 240}, {"channels", 250}};

struct Device {
    std::string name, token, writable, png;
    double seconds = 0;
    FirstStart first;
    Exit exit;
    json tree;
};

class MatchBotE2ETest : public e2e::DevserverSuite<MatchBotE2ETest, ::testing::TestWithParam<const char*>> {
  protected:
    static void SetUpTestSuite() {
        if (!startServer()) return;
        // The runs play at once, and the server would pair them with each other: it is to hold
        // every one of them on the first channel until the game gives up and asks for the bot.
        devserver::ControlClient(server->webPort()).setMatchPolicy({{"code", 1}, {"mode", "hold"}});
    }

    void SetUp() override {
        ASSERT_TRUE(server && server->running());
        control = std::make_unique<devserver::ControlClient>(server->webPort());
        ASSERT_FALSE(dir.path.empty());
    }

    // Both starts of one device: the first to the lobby, the second playing the match with the
    // stand-in player until the moment.
    void runOne(Device& run) {
        const std::string base = dir.path + "/" + run.name;
        run.first = firstStart(QUILLET_TEST_PROGRAM, *server, run.writable, run.token, base);
        if (run.first.exit.status != 0) return;
        run.exit =
            runProgram(QUILLET_TEST_PROGRAM,
                       {"--writable", run.writable, "--device-token", run.token, "--country", "US", "--seed",
                        "7", "--input", dir.path + "/match.txt", "--play", GetParam(), "--seconds",
                        std::to_string(run.seconds), "--screenshot", run.png, "--dump-tree", base + ".json"},
                       *server, base);
    }

    std::vector<Device> playAll() {
        std::ofstream(dir.path + "/match.txt") << kBotMatch;
        std::vector<Device> runs;
        for (const Moment& m : kMoments) {
            Device run;
            run.name = m.name;
            run.seconds = m.seconds;
            run.token = "match-bot-e2e-" + std::to_string(::getpid()) + "-" + GetParam() + "-" + m.name;
            run.writable = dir.path + "/" + run.name + "-data";
            run.png = dir.path + "/" + run.name + ".png";
            runs.push_back(run);
        }
        std::vector<std::thread> threads;
        for (Device& run : runs) threads.emplace_back([this, &run] { runOne(run); });
        for (std::thread& t : threads) t.join();
        for (Device& run : runs) {
            SCOPED_TRACE(run.name);
            expectFirstStart(run.first);
            EXPECT_EQ(run.exit.status, 0) << run.exit.err;
            run.tree = json::parse(readFile(dir.path + "/" + run.name + ".json"), nullptr, false);
            EXPECT_FALSE(run.tree.is_discarded());
        }
        return runs;
    }

    TempDir dir{"quillet-match-bot-e2e"};
    std::unique_ptr<devserver::ControlClient> control;
};

TEST_P(MatchBotE2ETest, FromTheChannelThroughTheBotMatchAndItsResultBackToTheChannels) {
    const std::string policy = GetParam();
    std::vector<Device> runs = playAll();
    ASSERT_FALSE(HasFailure());
    std::vector<std::string> pngs;
    for (const Device& run : runs) pngs.push_back(run.png);
    expectDrawnAndChanging(pngs);

    const json& matchmaking = runs[0].tree;
    EXPECT_TRUE(drawsClass(matchmaking, "MatchView"));
    EXPECT_FALSE(drawsClass(matchmaking, "PlayerView"));

    const json& match = runs[1].tree;
    EXPECT_TRUE(drawsClass(match, "PlayerView"));
    EXPECT_TRUE(drawsClass(match, "MiniKnifeCountView"));
    EXPECT_FALSE(drawsClass(match, "MatchView"));
    EXPECT_FALSE(drawsClass(match, "ResultView"));

    const json& result = runs[2].tree;
    EXPECT_TRUE(drawsClass(result, "ResultView"));
    EXPECT_FALSE(drawsClass(result, "PlayerView"));

    const json& channels = runs[3].tree;
    EXPECT_TRUE(drawsClass(channels, "ChannelItem"));
    for (const char* gone : {"MatchView", "PlayerView", "ResultView", "PopupView"})
        EXPECT_FALSE(drawsClass(channels, gone)) << gone;

    // The server had no one else, so the game gave up and the server answered with the bot.
    std::vector<std::string> records = recordNames(matchEntries(*control, runs[3].token));
    auto at = std::find(records.begin(), records.end(), "MsgGiveUp");
    EXPECT_NE(at, records.end());
    EXPECT_NE(std::find(at, records.end(), "ReplyNoOpponent"), records.end());

    // One fee and one result for the match, in both runs that saw it end; a player who never
    // throws loses.
    for (const Device* run : {&runs[2], &runs[3]}) {
        SCOPED_TRACE(run->name);
        const std::string paid = statesAndValues(matchTransactions(*control, run->token));
        if (policy == "idle")
            EXPECT_EQ(paid, "3:-500 5:0");
        else
            EXPECT_TRUE(paid == "3:-500 4:1000" || paid == "3:-500 5:0") << paid;
    }
}

INSTANTIATE_TEST_SUITE_P(Policies, MatchBotE2ETest, ::testing::Values("safe", "idle"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
