// The lobby end to end: the real quillet program, headless, against the real devserver over
// loopback, played by an input script as a person plays it with the mouse and keyboard. Each
// screen is one run of its group's script stopped at that screen, which leaves a screenshot and
// the node tree of the same frame. The screenshots must show something and differ from the
// screen before; the trees must show the screen itself with the devserver's figures on it. Every
// run is a new device (its own folder and device token), so runs do not depend on each other and
// a group's runs go at once.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "E2ESupport.h"
#include "text/TextTable.h"
#include "ui/PopupView.h"

namespace {

using namespace e2e;

// The player every new device becomes at the devserver, and the players it counts online.
const json kNewPlayer = {{"coin", 123456}, {"games", 37}, {"wins", 23}, {"streak", 5}, {"rank", 42}};
const json kOnline = {{"1", 7}, {"2", 13}};

// The battle and practice buttons fetch the online counts on the game's worker thread. A headless
// run spends real time only on frames with a web request out, and the count session is not one:
// its reply is in after a few milliseconds of real time, whatever the game time. So the script
// waits this much game time before it looks at the channel pages; until the counts come, the
// lobby's frames cost some 20 us each, which makes it about a tenth of a second.
constexpr double kCountsWait = 120;

// ---------------------------------------------------------------------------------------------
// The runs
// ---------------------------------------------------------------------------------------------

// One screen: the script's state at `seconds` of game time.
struct Shot {
    Shot(std::string name, double seconds) : name(std::move(name)), seconds(seconds) {}
    std::string name;
    double seconds = 0;
    // Filled by the run.
    std::string token, png;
    int status = -1;
    std::string out, err;
    json tree;
};

class LobbyE2ETest : public e2e::DevserverSuite<LobbyE2ETest> {
  protected:
    static void SetUpTestSuite() {
        if (!startServer()) return;
        devserver::ControlClient control(server->webPort());
        control.setConfig({{"newPlayer", kNewPlayer}});
        control.setOnlineCounts({{"counts", kOnline}});
    }

    void SetUp() override {
        ASSERT_TRUE(server && server->running());
        control = std::make_unique<devserver::ControlClient>(server->webPort());
        char pattern[] = "/tmp/quillet-lobby-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        if (!HasFailure())
            std::system(("rm -rf '" + dir + "'").c_str());
        else
            std::cout << "the runs' screenshots, trees and folders are kept in " << dir << "\n";
    }

    // Plays the script once for every shot, all at once, each run stopping at its shot.
    void play(const std::string& script, std::vector<Shot>& shots) {
        const std::string scriptPath = dir + "/input.txt";
        std::ofstream(scriptPath) << script;
        std::vector<std::thread> runs;
        for (Shot& shot : shots) runs.emplace_back([this, &shot, scriptPath] { runOne(shot, scriptPath); });
        for (std::thread& t : runs) t.join();
        for (Shot& shot : shots) {
            SCOPED_TRACE(shot.name);
            ASSERT_EQ(shot.status, 0) << shot.err;
            std::string tree = readFile(dir + "/" + shot.name + ".json");
            shot.tree = json::parse(tree, nullptr, false);
            ASSERT_FALSE(shot.tree.is_discarded()) << tree;
        }
    }

    void expectDrawnAndChanging(const std::vector<Shot>& shots) {
        std::vector<std::string> pngs;
        for (const Shot& shot : shots) pngs.push_back(shot.png);
        e2e::expectDrawnAndChanging(pngs);
    }

    // The nickname the devserver gave the run's device (the one the game registered).
    std::string nicknameOf(const Shot& shot) {
        return control->playerByDevice(shot.token).value("nickname", "");
    }

    std::string dir;
    std::unique_ptr<devserver::ControlClient> control;

  private:
    void runOne(Shot& shot, const std::string& scriptPath) {
        shot.token = "lobby-e2e-" + std::to_string(::getpid()) + "-" + shot.name;
        shot.png = dir + "/" + shot.name + ".png";
        std::string writable = dir + "/" + shot.name;
        std::vector<std::string> args = {"--writable",     writable,
                                         "--device-token", shot.token,
                                         "--country",      "US",
                                         "--input",        scriptPath,
                                         "--seconds",      std::to_string(shot.seconds),
                                         "--screenshot",   shot.png,
                                         "--dump-tree",    dir + "/" + shot.name + ".json"};
        Exit run = runProgram(QUILLET_TEST_PROGRAM, args, *server, dir + "/" + shot.name);
        shot.status = run.status;
        shot.out = run.out;
        shot.err = run.err;
    }
};

// What every lobby screen has: the lobby shell.
const json& lobbyOf(const Shot& shot) {
    static const json none = json::object();
    const json* main = drawnOfClass(shot.tree, "MainView");
    EXPECT_NE(main, nullptr) << shot.name << ": no lobby";
    return main ? *main : none;
}

// The screens of the lobby that are drawn, of those a journey through it meets.
std::set<std::string> screensDrawn(const Shot& shot) {
    std::set<std::string> out;
    for (const char* cls : {"HomeView", "ChannelItem", "MatchView", "MyInfoView", "OptionView",
                            "MoreGamesView", "PopupView", "LoadingView"})
        if (drawnOfClass(shot.tree, cls)) out.insert(cls);
    // The home panel is the home view without its channel pages.
    if (out.count("HomeView") && !out.count("ChannelItem")) out.insert("home panel");
    return out;
}

// A new device checks in on its first lobby, which opens the daily bonus over it; the back key
// closes it at once (unclaimed, so the balances stay the devserver's).
#define kCloseDailyBonus "3.6 back                      # the day's bonus, closed unclaimed\n"

using Screens = std::set<std::string>;

TEST_F(LobbyE2ETest, TheTitleThenTheLobbyWithThePlayersFiguresFromTheDevserver) {
    std::vector<Shot> shots = {{"title", 3.4}, {"lobby", 5}};
    play("3.5 360 640  # the title: a touch anywhere\n", shots);
    ASSERT_FALSE(HasFatalFailure());
    expectDrawnAndChanging(shots);

    EXPECT_TRUE(drawsFrame(shots[0].tree, "title_text_start.png"));
    EXPECT_EQ(drawnOfClass(shots[0].tree, "MainView"), nullptr);

    const Shot& lobby = shots[1];
    EXPECT_FALSE(drawsFrame(lobby.tree, "title_text_start.png"));
    EXPECT_EQ(screensDrawn(lobby), (Screens{"HomeView", "home panel"}));
    const json& main = lobbyOf(lobby);
    EXPECT_TRUE(drawsFrame(main, "Main_Btn_Battle.png"));
    EXPECT_TRUE(drawsFrame(main, "Main_Btn_Home_Selected.png"));
    // The counters show the balances the registration answered, the card the player's name.
    for (auto [counter, shows] : {std::pair<const char*, const char*>{"Main_Top_Energy.png", "10"},
                                  {"Main_Top_Coin.png", "123,456"},
                                  {"Main_Top_Gem.png", "20"}}) {
        const json* item = drawnWithFrame(main, counter);
        ASSERT_NE(item, nullptr) << counter;
        EXPECT_EQ(numberTexts(*item, "Money_Number_"), std::vector<std::string>{shows}) << counter;
    }
    const json* home = drawnOfClass(main, "HomeView");
    ASSERT_NE(home, nullptr);
    std::string nickname = nicknameOf(lobby);
    EXPECT_EQ(nickname.rfind("Guest", 0), 0u) << nickname;
    EXPECT_EQ(textsIn(*home), std::vector<std::string>{nickname});
}

TEST_F(LobbyE2ETest, TheBattleChannelsShowTheDevserversCountsAndADragTurnsThePage) {
    std::vector<Shot> shots = {{"home", 4.8},
                               {"channel1", 5 + kCountsWait},
                               {"channel2", 7 + kCountsWait},
                               {"backHome", 8.5 + kCountsWait}};
    play("3.5 360 640\n" kCloseDailyBonus "5 360 410                     # BATTLE\n" +
             std::to_string(5.5 + kCountsWait) +
             " drag 520 706 120 706    # from the start button leftwards, as a swipe\n" +
             std::to_string(7.5 + kCountsWait) + " back\n",
         shots);
    ASSERT_FALSE(HasFatalFailure());
    expectDrawnAndChanging(shots);

    // The page view's content is offset by a page width per page turned.
    auto pageShown = [](const json& lobby) {
        const json* pages = drawnOfClass(lobby, "PageView");
        if (!pages || (*pages)["children"].empty()) return -1.0f;
        return -(*pages)["children"][0]["position"][0].get<float>() / 720;
    };
    auto onlineOnPage = [](const json& lobby, size_t page) -> std::string {
        const json* pages = drawnOfClass(lobby, "PageView");
        if (!pages || (*pages)["children"].empty()) return "no pages";
        const json& inner = (*pages)["children"][0]["children"];
        if (page >= inner.size()) return "no page";
        std::vector<std::string> online = numberTexts(inner[page], "Player_number_");
        return online.size() == 1 ? online[0] : "not one count";
    };

    for (size_t i : {1, 2}) {
        SCOPED_TRACE(shots[i].name);
        const json& lobby = lobbyOf(shots[i]);
        EXPECT_EQ(screensDrawn(shots[i]), (Screens{"HomeView", "ChannelItem"}));
        const json* pages = drawnOfClass(lobby, "PageView");
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ((*pages)["children"][0]["children"].size(), 10u);
        EXPECT_EQ(onlineOnPage(lobby, 0), "7");
        EXPECT_EQ(onlineOnPage(lobby, 1), "13");
        EXPECT_EQ(onlineOnPage(lobby, 2), "0");
        EXPECT_TRUE(drawsFrame(lobby, "Main_Btn_Back.png"));
        EXPECT_FALSE(drawsFrame(lobby, "Main_Btn_Home_Selected.png"));
    }
    EXPECT_EQ(pageShown(lobbyOf(shots[1])), 0);
    EXPECT_EQ(pageShown(lobbyOf(shots[2])), 1) << "the drag turned one page, and started no match";

    EXPECT_EQ(screensDrawn(shots[3]), (Screens{"HomeView", "home panel"}));
    EXPECT_TRUE(drawsFrame(lobbyOf(shots[3]), "Main_Btn_Home_Selected.png"));
    EXPECT_FALSE(drawsFrame(lobbyOf(shots[3]), "Main_Btn_Back.png"));
}

TEST_F(LobbyE2ETest, TheProfileShowsTheDevserversStatisticsAndARenameReachesServerAndHomePanel) {
    const std::string newName = "Zo\xC3\xAB Ace #7";
    std::vector<Shot> shots = {{"profile", 6.5}, {"renamed", 11}};
    play("3.5 360 640\n" kCloseDailyBonus
         "5 360 1000               # the player's card: the profile\n"
         "7 670 900                # Edit\n"
         "7.5 key backspace 12\n"
         "8 text " +
             newName +
             "\n"
             "8.5 key return\n"
             "9 360 335                # OK\n",
         shots);
    ASSERT_FALSE(HasFatalFailure());
    expectDrawnAndChanging(shots);

    const Shot& profile = shots[0];
    EXPECT_EQ(screensDrawn(profile), (Screens{"HomeView", "home panel", "MyInfoView"}));
    const json* info = drawnOfClass(profile.tree, "MyInfoView");
    ASSERT_NE(info, nullptr);
    // Rank, games, wins, win rate (23 of 37 is 62 %) and the streak, from the top down.
    std::vector<Number> figures;
    for (const Number& n : numbersIn(*info))
        if (n.style == "Shop_Number_") figures.push_back(n);
    std::sort(figures.begin(), figures.end(), [](const Number& a, const Number& b) { return a.y > b.y; });
    std::vector<std::string> read;
    for (const Number& n : figures) read.push_back(n.text);
    EXPECT_EQ(read, (std::vector<std::string>{"42", "37", "23", "62", "5"}));

    const Shot& renamed = shots[1];
    // The transactions name the player by the user token the registration gave.
    const std::string user = control->playerByDevice(renamed.token).value("userToken", "");
    auto rename = control->waitFor(
        {{"kind", "web"}, {"path", "proc.php"}, {"request", {{"DEVICE_TOKEN", user}, {"PROC_TYPE", "6"}}}}, 0,
        2000);
    ASSERT_TRUE(rename) << "the devserver got no rename from " << user;
    EXPECT_EQ((*rename)["request"]["USER_ID"], newName);
    EXPECT_EQ(nicknameOf(renamed), newName);
    EXPECT_EQ(screensDrawn(renamed), (Screens{"HomeView", "home panel"})) << "the profile closed";
    const json* home = drawnOfClass(renamed.tree, "HomeView");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(textsIn(*home), std::vector<std::string>{newName});
}

TEST_F(LobbyE2ETest, TheOptionsLanguageTapChangesTheTextOfTheNextPopup) {
    std::vector<Shot> shots = {
        {"popupEnglish", 5.8}, {"options", 7.8}, {"optionsKorean", 8.8}, {"popupKorean", 10.8}};
    play("3.5 360 640\n" kCloseDailyBonus
         "5 114 994        # Free Coins: a popup\n"
         "6 back\n"
         "7 677 1249       # the options button on the top bar\n"
         "8 577 815        # the language\n"
         "9 359 415        # OK\n"
         "10 114 994\n",
         shots);
    ASSERT_FALSE(HasFatalFailure());
    expectDrawnAndChanging(shots);

    auto popupText = [](const Shot& shot) {
        const json* popup = drawnOfClass(shot.tree, "PopupView");
        return popup ? textsIn(*popup) : std::vector<std::string>{"no popup"};
    };
    EXPECT_EQ(popupText(shots[0]),
              std::vector<std::string>{popupMessages[textRow(LangEnglish)][PopupFreeCharge]});
    EXPECT_EQ(popupText(shots[3]),
              std::vector<std::string>{popupMessages[textRow(LangKorean)][PopupFreeCharge]});
    EXPECT_EQ(screensDrawn(shots[3]), (Screens{"HomeView", "home panel", "PopupView"}))
        << "the options closed";

    for (auto [i, frame] : {std::pair<size_t, const char*>{1, "Option_language_english.png"},
                            {2, "Option_language_korea.png"}}) {
        SCOPED_TRACE(shots[i].name);
        EXPECT_EQ(screensDrawn(shots[i]), (Screens{"HomeView", "home panel", "OptionView"}));
        const json* options = drawnOfClass(shots[i].tree, "OptionView");
        ASSERT_NE(options, nullptr);
        EXPECT_TRUE(drawsFrame(*options, frame));
    }
}

TEST_F(LobbyE2ETest, TheMoreGamesListAndBackHomeWithTheBackKey) {
    std::vector<Shot> shots = {{"moreGames", 6}, {"home", 8}};
    play("3.5 360 640\n" kCloseDailyBonus
         "5 630 63         # the fourth tab\n"
         "7 back\n",
         shots);
    ASSERT_FALSE(HasFatalFailure());
    expectDrawnAndChanging(shots);

    const Shot& more = shots[0];
    EXPECT_EQ(screensDrawn(more), Screens{"MoreGamesView"});
    const json* list = drawnOfClass(more.tree, "ListView");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> titles;
    for (const json* n : drawnIn(*list))
        if (n->value("frame", "").rfind("More_text_", 0) == 0) titles.push_back((*n)["frame"]);
    EXPECT_EQ(titles, (std::vector<std::string>{"More_text_brindo.png", "More_text_velmar.png",
                                                "More_text_ostrek.png"}));
    EXPECT_TRUE(drawsFrame(lobbyOf(more), "main_btn_another_seleted.png"));

    EXPECT_EQ(screensDrawn(shots[1]), (Screens{"HomeView", "home panel"}));
    EXPECT_TRUE(drawsFrame(lobbyOf(shots[1]), "Main_Btn_Home_Selected.png"));
}

}  // namespace
