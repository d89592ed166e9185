// The whole game, screen by screen: the real quillet program, headless, against the real devserver
// over loopback, driven by input scripts through every screen a player meets, from the title to a
// bot match's result. Each screen is one run of its script stopped there, with a screenshot kept
// in the build folder (tests/e2e/tour/NN_name.png) and the node tree of the same frame. Every
// screenshot must show something and differ from the one before; every tree must show the screen
// the script went to. Every run is a new device whose folder holds yesterday's daily check-in, so
// the day's bonus opens on the second day of the streak; all runs go at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "DevserverClient.h"
#include "E2ESupport.h"
#include "text/TextTable.h"
#include "ui/PopupView.h"

namespace {

using e2e::drawnOfClass;
using e2e::drawsFrame;
using e2e::textsIn;
using nlohmann::json;
namespace fs = std::filesystem;

// The online counts arrive on the game's worker thread, which a headless run does not wait for;
// this much game time (about a tenth of a second of wall time) lets them in.
constexpr double kCountsWait = 120;

// The lobby and its screens, the shop and its pages, the wheel and the rankings; the popups met on
// the way. Design points, 720 x 1280, y up.
const char* const kLobbyScript = R"(3.5 360 640      # the title: a touch
6.2 359 375      # the day's bonus: confirm
7 476 602        # the double-up popup: no
8 606 994        # the quests
9 360 335        # their close button
9.5 114 994      # Free Coins
10.5 back
11 360 1000      # the player's card: the profile
12.5 back
13 677 1249      # options
14 back
14.5 630 63      # more games
15.5 back
16 270 63        # the shop
17 241 842       # the offers
18.5 360 935     # an offer
19.5 476 602     # cancel
20 270 63
20.5 479 842     # the knives
21.5 533 946     # a coin knife
22.5 476 602     # cancel
23 270 63
23.5 122 637     # energy
24.5 187 946     # a pack
25.5 244 602     # OK: bought
26 270 63
26.5 360 637     # coins
27.5 187 946     # the 200-gem pack
28 244 602       # OK: refused, not enough gems
29 244 602       # OK: to the gem page
30 270 63
30.5 479 431     # the lucky wheel
31.5 360 225     # the free spin the bonus gave
37.5 360 1037    # the coin wheel
38.5 593 1037    # the gem wheel
39.5 450 63      # the rankings
41 536 868       # world
42 90 63         # home
42.3 back        # leave the game?
43 476 602       # no
43.5 360 246     # practice
)";

// Battle: the first channel's start, matchmaking, the bot, the stand-in's throws, the result.
const char* const kBattleScript = R"(3.5 360 640
3.6 back         # the day's bonus, unclaimed
4.5 360 410      # battle
125 520 706      # the first channel's start
226 47 1108      # the result's Back
)";

struct Shot {
    const char* name;
    double seconds;
    const char* script;
    const char* shows;  // the class the screen is drawn by
    Shot(const char* name, double seconds, const char* script, const char* shows)
        : name(name), seconds(seconds), script(script), shows(shows) {}
    // Filled by the run.
    std::string png, token;
    e2e::Exit exit;
    json tree;
};

class TourE2ETest : public e2e::DevserverSuite<TourE2ETest> {
  protected:
    static void SetUpTestSuite() {
        if (!startServer()) return;
        devserver::ControlClient control(server->webPort());
        control.setConfig(
            {{"newPlayer", {{"coin", 200000}, {"gem", 100}}},
             {"offers", json::array({{{"index", 7},
                                      {"item1Type", 1},
                                      {"item1Value", 30},
                                      {"item2Type", 2},
                                      {"item2Value", 50000},
                                      {"item3Type", 3},
                                      {"item3Value", 25},
                                      {"totalPrice", 11000},
                                      {"salePer", 40}}})},
             {"rankFixed",
              json::array({{{"nickname", "Top Gun"}, {"country", "KR"}, {"score", 9000}, {"d", 1}},
                           {{"nickname", "Home Hero"}, {"country", ""}, {"score", 800}, {"d", 2}}})}});
        control.setOnlineCounts({{"counts", {{"1", 7}, {"2", 13}, {"11", 3}}}});
        // Every run plays the bot: the runs going at once must not pair with each other.
        control.setMatchPolicy({{"code", 1}, {"mode", "bot"}});
    }

    e2e::TempDir folder{"quillet-tour-e2e"};
    const std::string& dir = folder.path;

    e2e::Exit run(const std::string& name, const std::string& token, double seconds,
                  const std::string& script, std::vector<std::string> more) {
        const std::string scriptPath = dir + "/" + name + ".txt";
        std::ofstream(scriptPath) << script;
        std::vector<std::string> args = {
            "--writable", dir + "/" + name, "--device-token", token,       "--country",
            "US",         "--input",        scriptPath,       "--seconds", std::to_string(seconds)};
        args.insert(args.end(), more.begin(), more.end());
        return e2e::runProgram(QUILLET_TEST_PROGRAM, args, *server, dir + "/" + name);
    }
};

TEST_F(TourE2ETest, EveryScreenOfTheGameIsDrawnAndEachDiffersFromTheOneBefore) {
    const std::string tag = std::to_string(::getpid());
    // Yesterday's check-in: a first start that closes the bonus, then the devserver's clock (which
    // the game's follows) a day on.
    e2e::Exit first =
        run("yesterday", "tour-" + tag + "-yesterday", 4.5, "3.5 360 640\n3.6 back\n", {"--headless"});
    ASSERT_EQ(first.status, 0) << first.err;
    devserver::ControlClient(server->webPort()).advanceClock(86400);

    const double c = kCountsWait;
    std::vector<Shot> shots = {
        {"title", 3.4, kLobbyScript, "TitleView"},
        {"daily_bonus", 6.1, kLobbyScript, "DateCheckView"},
        {"popup_double_reward", 6.8, kLobbyScript, "PopupView"},
        {"lobby", 7.8, kLobbyScript, "HomeView"},
        {"quests", 8.8, kLobbyScript, "QuestView"},
        {"popup_free_charge", 10.3, kLobbyScript, "PopupView"},
        {"profile", 12.2, kLobbyScript, "MyInfoView"},
        {"options", 13.8, kLobbyScript, "OptionView"},
        {"more_games", 15.3, kLobbyScript, "MoreGamesView"},
        {"shop", 16.8, kLobbyScript, "ShopMainView"},
        {"shop_offers", 18.3, kLobbyScript, "ShopSpecialView"},
        {"popup_buy_offer", 19.3, kLobbyScript, "PopupView"},
        {"shop_knives", 21.3, kLobbyScript, "ShopSubView"},
        {"popup_buy_knife", 22.3, kLobbyScript, "PopupView"},
        {"shop_energy", 24.3, kLobbyScript, "ShopSubView"},
        {"popup_buy_energy", 25.3, kLobbyScript, "PopupView"},
        {"shop_coins", 27.3, kLobbyScript, "ShopSubView"},
        {"popup_no_gem", 28.8, kLobbyScript, "PopupView"},
        {"shop_gems", 29.8, kLobbyScript, "ShopSubView"},
        {"wheel", 31.3, kLobbyScript, "LuckyView"},
        {"wheel_spinning", 33, kLobbyScript, "LuckyView"},
        {"wheel_prize", 37.3, kLobbyScript, "LuckyView"},
        {"wheel_coin", 38.3, kLobbyScript, "LuckyView"},
        {"wheel_gem", 39.3, kLobbyScript, "LuckyView"},
        {"rankings_national", 40.8, kLobbyScript, "RankView"},
        {"rankings_world", 41.8, kLobbyScript, "RankView"},
        {"popup_exit", 42.8, kLobbyScript, "PopupView"},
        {"channels_practice", 43.5 + c, kLobbyScript, "ChannelItem"},
        {"channels_battle", 4.5 + c, kBattleScript, "ChannelItem"},
        {"matchmaking", 126, kBattleScript, "MatchView"},
        {"match", 140, kBattleScript, "PlayerView"},
        {"result", 225, kBattleScript, "ResultView"},
        {"after_match", 227, kBattleScript, "ChannelItem"},
    };

    const fs::path tour = QUILLET_TOUR_DIR;
    fs::remove_all(tour);
    fs::create_directories(tour);
    const fs::path yesterday = fs::path(dir) / "yesterday" / "game3.dat";
    ASSERT_TRUE(fs::exists(yesterday));
    std::vector<std::thread> runs;
    for (size_t i = 0; i < shots.size(); ++i) {
        Shot& s = shots[i];
        std::string number = (i < 9 ? "0" : "") + std::to_string(i + 1) + "_";
        s.png = (tour / (number + s.name + ".png")).string();
        s.token = "tour-" + tag + "-" + s.name;
        fs::create_directories(fs::path(dir) / s.name);
        fs::copy_file(yesterday, fs::path(dir) / s.name / "game3.dat");
        runs.emplace_back([this, &s] {
            s.exit = run(s.name, s.token, s.seconds, s.script,
                         {"--seed", "5", "--play", "safe", "--screenshot", s.png, "--dump-tree",
                          dir + "/" + s.name + ".json"});
        });
    }
    for (std::thread& t : runs) t.join();

    std::vector<std::string> pngs;
    for (Shot& s : shots) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.exit.status, 0) << s.exit.err;
        s.tree = json::parse(e2e::readFile(dir + "/" + s.name + ".json"), nullptr, false);
        ASSERT_FALSE(s.tree.is_discarded());
        EXPECT_NE(drawnOfClass(s.tree, s.shows), nullptr) << "not on the screen it went to";
        pngs.push_back(s.png);
    }
    e2e::expectDrawnAndChanging(pngs);

    // What some screens must say or show, beyond their class.
    auto shot = [&](const std::string& name) -> const Shot& {
        for (const Shot& s : shots)
            if (name == s.name) return s;
        throw std::runtime_error("no shot " + name);
    };
    auto popupText = [&](const std::string& name) {
        const json* popup = drawnOfClass(shot(name).tree, "PopupView");
        return popup ? textsIn(*popup) : std::vector<std::string>{"no popup"};
    };
    const auto& english = popupMessages[textRow(LangEnglish)];
    EXPECT_EQ(popupText("popup_double_reward"), std::vector<std::string>{english[PopupDoubleReward]});
    EXPECT_EQ(popupText("popup_free_charge"), std::vector<std::string>{english[PopupFreeCharge]});
    EXPECT_EQ(popupText("popup_buy_offer"), std::vector<std::string>{english[PopupBuyItem]});
    EXPECT_EQ(popupText("popup_buy_knife"), std::vector<std::string>{english[PopupBuyKnife]});
    EXPECT_EQ(popupText("popup_buy_energy"), std::vector<std::string>{english[PopupBuyEnergy]});
    EXPECT_EQ(popupText("popup_no_gem"), std::vector<std::string>{english[PopupNoGem]});
    EXPECT_EQ(popupText("popup_exit"), std::vector<std::string>{english[PopupExit]});
    const json* bonus = drawnOfClass(shot("daily_bonus").tree, "DateCheckView");
    ASSERT_NE(bonus, nullptr);
    EXPECT_TRUE(drawsFrame(*bonus, "DailyBonus_check.png")) << "the new day's bonus stamps yesterday";
    for (auto [name, frame] : {std::pair<const char*, const char*>{"shop_knives", "Section_Text_knife.png"},
                               {"shop_energy", "Section_Text_Energy.png"},
                               {"shop_coins", "Section_Text_Coin.png"},
                               {"shop_gems", "Section_Text_Gem.png"},
                               {"wheel", "lucky_btn_freespin.png"},
                               {"wheel_coin", "lucky_btn_coin_selected.png"},
                               {"wheel_gem", "lucky_btn_gem_selected.png"},
                               {"rankings_national", "btn_national_selected.png"},
                               {"rankings_world", "btn_world_selected.png"}})
        EXPECT_TRUE(drawsFrame(shot(name).tree, frame)) << name << " draws no " << frame;
}

}  // namespace
