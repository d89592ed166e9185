// The lobby shell on the real scene: its node tree after the title tap, the stack writes of its
// tabs, counters and shop pages through the real touch dispatch, the on-demand screens, and the
// bars' slide.
#include <functional>

#include "LobbyTest.h"

using namespace lobbytest;
using engine::Vec2;

namespace {

// Drives the lobby shell with touches at fixed canvas points and with the shell's own create
// calls, then reads back the screen stack, the visible screens, the marked tab and the node tree.
// The tap helpers aim at the centres of frames whose sizes LobbyTest::SetUp registers: a tab of
// 180 by 126 is hit at x + 90, 63, and the energy counter, 188 wide at x = 13, at 13 + 94.
// StackTransitionTest inherits these helpers and runs one table of stack changes through them. The
// other tests cover the tree after the title tap, the lifetime of the views, the stack's limit and
// the bars' slide.
class MainViewTest : public LobbyTest {
  public:
    // Tab and counter centres on the canvas.
    void tapTab(float x) { env.tap(x + 90, 63); }
    void tapHomeTab() { tapTab(0); }
    void tapShopTab() { tapTab(180); }
    void tapRankTab() { tapTab(360); }
    void tapMoreTab() { tapTab(540); }
    void tapEnergy() { env.tap(13 + 94, 1247); }
    void tapCoin() { env.tap(205 + 114, 1247); }
};

TEST_F(MainViewTest, AfterTheTitleTapTheLobbyShowsHomeUnderItsBarsWithTheBalances) {
    EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
    EXPECT_EQ(main->getParent(), GS->backgroundSprite);

    // The five screens first, hidden but for home; then the bars, so they draw above them.
    const std::vector<Node*> order = {main->homeView,  main->shopMainView,    main->shopSubView,
                                      main->luckyView, main->shopSpecialView, main->topBar,
                                      main->bottomBar};
    EXPECT_EQ(main->getChildren(), order);
    EXPECT_EQ(screens(), "home");
    // With position and anchor both zero, a child's place inside a bar is also its place on the
    // canvas. The tap helpers count on that when they use the bars' inner coordinates as touch
    // points.
    for (Node* n : order) {
        EXPECT_EQ(n->getPosition(), Vec2::ZERO);
        EXPECT_EQ(n->getAnchorPoint(), Vec2::ZERO);
    }
    EXPECT_EQ(frameOf(main->topBar), "Main_Top_bg.png");
    EXPECT_EQ(frameOf(main->bottomBar), "Main_Bottom_Shadow.png");
    EXPECT_TRUE(home->homePanel->isVisible());
    EXPECT_FALSE(home->channelPanel->isVisible());

    // Tabs: Home shown and marked, Back hidden in its place.
    EXPECT_EQ(markedTab(), "home");
    EXPECT_TRUE(main->homeTabItem->isVisible());
    EXPECT_FALSE(main->backTabItem->isVisible());
    struct Tab {
        engine::MenuItemSprite* item;
        float x;
        const char* selected;
    } tabs[] = {{main->homeTabItem, 0, "Main_Btn_Home_Selected.png"},
                {main->backTabItem, 0, "Main_Btn_Back_push.png"},
                {main->shopTabItem, 180, "Main_Btn_Shop_Selected.png"},
                {main->rankTabItem, 360, "Main_Btn_Ranking_Selected.png"},
                {main->anotherTabItem, 540, "main_btn_another_seleted.png"}};
    for (const Tab& t : tabs) {
        EXPECT_EQ(t.item->getPosition(), Vec2(t.x, 0));
        EXPECT_EQ(frameOf(t.item->getSelectedImage()), t.selected);
        // Two steps up, because the item's direct parent is the menu that holds it, and that menu
        // hangs in the bar. The z-order of 100 below belongs to the menu, not to the item.
        EXPECT_EQ(t.item->getParent()->getParent(), main->bottomBar);
        EXPECT_EQ(t.item->getParent()->getLocalZOrder(), 100);
    }

    // Top bar: the three counters with their balances, and the options button (tag 1).
    struct Counter {
        engine::MenuItemSprite* item;
        NumberSprite* number;
        Vec2 at;
        const char* text;
    } counters[] = {{main->energyItem, main->energyNumber, Vec2(13, 1217), "8"},
                    {main->coinItem, main->coinNumber, Vec2(205, 1217), "1,234,567"},
                    {main->gemItem, main->gemNumber, Vec2(440, 1217), "20"}};
    for (const Counter& c : counters) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.item->getPosition(), c.at);
        EXPECT_EQ(c.item->getParent()->getParent(), main->topBar);
        EXPECT_EQ(c.item->getParent()->getLocalZOrder(), 100);
        EXPECT_EQ(c.number->getParent(), c.item);
        EXPECT_EQ(c.number->getAnchorPoint(), Vec2(1, 0.5f));
        // The anchor is the middle of the right edge, so a longer number grows to the left and its
        // last digit stays put. For the coin counter, 228 wide, the right edge is at 228 - 45 =
        // 183.
        EXPECT_EQ(c.number->getPosition(), Vec2(c.item->getContentSize().width - 45, 37));
        EXPECT_EQ(c.number->style, NumberMoney);
        EXPECT_EQ(shown(c.number), c.text);
    }
    EXPECT_EQ(main->optionButton->getParent(), main->topBar);
    EXPECT_EQ(main->optionButton->getTag(), 1);
    EXPECT_EQ(main->optionButton->getLocalZOrder(), 100);
    // The position is the button's centre: its 70 by 58 frame has its lower left corner at 642,
    // 1220. The result, 677, 1249, is the point StackTransitionTest::options taps, so the two must
    // change together.
    EXPECT_EQ(main->optionButton->getPosition(), Vec2(642 + 35, 1220 + 29));

    // The new balances have other lengths on purpose. The coin text shrinks from nine cells to
    // five, so cells left visible from "1,234,567" would show up in shown(), and the gem text
    // grows from two cells to seven.
    GS->energy = 5;
    GS->coin = 1000;
    GS->gem = 999999;
    main->valueUpdate();
    EXPECT_EQ(shown(main->energyNumber), "5");
    EXPECT_EQ(shown(main->coinNumber), "1,000");
    EXPECT_EQ(shown(main->gemNumber), "999,999");
}

// Declared ahead to break a circle: Transition's functions take a StackTransitionTest by
// reference, while that class has Transition as its parameter type and needs it complete.
class StackTransitionTest;

// One row: the lobby is brought into a state by real operations from home, one action follows,
// and the stack, the screens seen, the marked tab and the Home/Back place are read back.
struct Transition {
    // Also the last part of the generated test's name, so it must be unique in the table and made
    // of letters, digits or underscores.
    const char* name;
    // Left null when the row starts from home as SetUp leaves it.
    std::function<void(StackTransitionTest&)> from;
    std::function<void(StackTransitionTest&)> act;
    std::vector<int> stack;
    std::string screens;
    // As markedTab() gives it: the names of the marked tabs run together, so two marked at once
    // would match no row. It compares pictures and not visibility, so "home" can be marked while
    // the Back tab covers its place.
    std::string marked;
    bool homeTab;  // Home shown in the first place (else Back)
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages; without it
// the parameter would be dumped as raw bytes.
void PrintTo(const Transition& t, std::ostream* os) {
    *os << t.name;
}

class StackTransitionTest : public MainViewTest, public ::testing::WithParamInterface<Transition> {
  public:
    // The steps the rows use, by name.
    void rankings() { main->createRankView(); }  // what the ranking reply opens
    void channels() { openChannels(); }
    void options() { env.tap(677, 1249); }
};

TEST_P(StackTransitionTest, Row) {
    const Transition& t = GetParam();
    // Calling an empty std::function throws, so rows with no preparation skip this step.
    if (t.from) t.from(*this);
    t.act(*this);
    EXPECT_EQ(stack(), t.stack);
    EXPECT_EQ(screens(), t.screens);
    EXPECT_EQ(markedTab(), t.marked);
    EXPECT_EQ(main->homeTabItem->isVisible(), t.homeTab);
    // EXPECT_NE, because Back must be visible exactly when Home is not.
    EXPECT_NE(main->backTabItem->isVisible(), t.homeTab);
    // A pointer names its screen exactly while the screen is attached.
    EXPECT_EQ(main->rankView != nullptr, t.screens.find("rank") != std::string::npos);
    EXPECT_EQ(main->moreGamesView != nullptr, t.screens.find("more") != std::string::npos);
    EXPECT_TRUE(popupCodes().empty());
}

using T = StackTransitionTest;
// Stacks are written as plain numbers, bottom first, with home as 1. The rows show two kinds of
// opening. Tabs, counters and shop pages replace a screen of their kind: the coin page, 22, takes
// the place of the energy page, 21. Options, quests, profile and daily bonus are pushed on top and
// leave the Home tab showing. In the ranking tab's row from home the mark moves at once while the
// stack stays {1}.
const Transition kTransitions[] = {
    {"CoinCounterFromHome", nullptr, [](T& t) { t.tapCoin(); }, {1, 22}, "page", "shop", false},
    {"CoinCounterOverTheRankings",
     [](T& t) { t.rankings(); },
     [](T& t) { t.tapCoin(); },
     {1, 22},
     "page",
     "shop",
     false},
    {"CoinCounterOverTheEnergyPageReplacesIt",
     [](T& t) { t.tapEnergy(); },
     [](T& t) { t.tapCoin(); },
     {1, 22},
     "page",
     "shop",
     false},
    {"EnergyCounterOverTheListAboveTheChannels",
     [](T& t) {
         // This leaves {1, 11, 4}. The energy page then takes the place of the 4 and the channels'
         // 11 stays under it, so going back from the page can return to the channels.
         t.channels();
         t.tapMoreTab();
     },
     [](T& t) { t.tapEnergy(); },
     {1, 11, 21},
     "page",
     "shop",
     false},
    {"ShopTabOverTheListAboveTheChannels",
     [](T& t) {
         t.channels();
         t.tapMoreTab();
     },
     [](T& t) { t.tapShopTab(); },
     {1, 11, 2},
     "hub",
     "shop",
     false},
    {"ShopTabOverAShopPage",
     [](T& t) { t.tapCoin(); },
     [](T& t) { t.tapShopTab(); },
     {1, 2},
     "hub",
     "shop",
     false},
    {"ShopTabOverTheRankings",
     [](T& t) { t.rankings(); },
     [](T& t) { t.tapShopTab(); },
     {1, 2},
     "hub",
     "shop",
     false},
    {"FourthTabFromHome", nullptr, [](T& t) { t.tapMoreTab(); }, {1, 4}, "more", "more", false},
    {"FourthTabAgainChangesNothing",
     [](T& t) { t.tapMoreTab(); },
     [](T& t) { t.tapMoreTab(); },
     {1, 4},
     "more",
     "more",
     false},
    {"FourthTabOverTheRankings",
     [](T& t) { t.rankings(); },
     [](T& t) { t.tapMoreTab(); },
     {1, 4},
     "more",
     "more",
     false},
    {"RankingTabOverTheRankingsChangesNothing",
     [](T& t) { t.rankings(); },
     [](T& t) { t.tapRankTab(); },
     {1, 3},
     "home rank",
     "home",
     true},
    {"RankingTabFromHomeAsksForTheRankings",
     nullptr,
     [](T& t) { t.tapRankTab(); },
     {1},
     "home",
     "ranking",
     true},
    {"KnifeShopButtonFromHome",
     nullptr,
     [](T& t) { t.tapOn(engine::testing::findByTag(t.home->homePanel, 50)); },
     {1, 24},
     "page",
     "shop",
     false},
    {"WheelFromTheHub",
     [](T& t) { t.tapShopTab(); },
     [](T& t) { t.main->createShopSubView(ScreenLucky); },
     {1, 2, 25},
     "wheel",
     "shop",
     false},
    {"OffersOverTheWheelReplaceIt",
     [](T& t) {
         // The stack is {1, 2, 25} here. The offers replace the wheel's 25, but the hub's 2 below
         // survives.
         t.tapShopTab();
         t.main->createShopSubView(ScreenLucky);
     },
     [](T& t) { t.main->createShopSubView(ScreenSpecial); },
     {1, 2, 26},
     "offers",
     "shop",
     false},
    {"BackFromAPageOverTheHub",
     [](T& t) {
         t.tapShopTab();
         t.main->createShopSubView(ScreenShopGem);
     },
     [](T& t) { t.pressBack(); },
     {1, 2},
     "hub",
     "shop",
     false},
    {"BackTabFromAPageOverHome",
     [](T& t) { t.tapCoin(); },
     [](T& t) { t.tapHomeTab(); },  // the Back tab shares the Home tab's place
     {1},
     "home",
     "home",
     true},
    {"BackFromTheRankingsAboveTheChannels",
     [](T& t) {
         // Closing the rankings uncovers the channels, not home, so Back stays in the first place.
         // The screens still read "home" because the channel pages are a panel inside the home
         // view.
         t.channels();
         t.rankings();
     },
     [](T& t) { t.pressBack(); },
     {1, 11},
     "home",
     "home",
     false},
    {"BackFromTheListToHome",
     [](T& t) { t.tapMoreTab(); },
     [](T& t) { t.pressBack(); },
     {1},
     "home",
     "home",
     true},
    {"OptionsButtonPushesTheOptions",
     nullptr,
     [](T& t) { t.options(); },
     {1, 17},
     "home options",
     "home",
     true},
    {"BackFromTheOptions", [](T& t) { t.options(); }, [](T& t) { t.pressBack(); }, {1}, "home", "home", true},
    {"QuestButtonPushesTheQuests",
     nullptr,
     [](T& t) { t.tapOn(engine::testing::findByTag(t.home->homePanel, 20)); },
     {1, 18},
     "home quests",
     "home",
     true},
    {"ProfileAndDailyBonusArePushedAboveTheBars",
     nullptr,
     [](T& t) {
         t.main->createMyInfoView();
         t.main->createDateCheckView();
     },
     {1, 15, 16},
     "home profile daily",
     "home",
     true},
};

// The generator turns each row into a test of its own, such as
// Lobby/StackTransitionTest.Row/CoinCounterFromHome, which can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Lobby, StackTransitionTest, ::testing::ValuesIn(kTransitions),
                         [](const auto& info) { return std::string(info.param.name); });

// Ids 21 to 24 share one view and so read "page"; 25 and 26 have views of their own. Each id is
// opened from home and again over the hub, where the hub must be hidden yet keep its stack entry.
// The loop at the end returns to depth 0, which is home alone, ready for the next id.
TEST_F(MainViewTest, EachShopPageShowsItsOwnScreenAlone) {
    const std::pair<int, const char*> pages[] = {{21, "page"}, {22, "page"},  {23, "page"},
                                                 {24, "page"}, {25, "wheel"}, {26, "offers"}};
    for (bool overTheHub : {false, true})
        for (const auto& [id, screen] : pages) {
            SCOPED_TRACE(id);
            if (overTheHub) tapShopTab();
            main->createShopSubView(id);
            EXPECT_EQ(screens(), screen);
            EXPECT_EQ(stack(), overTheHub ? (std::vector<int>{1, 2, id}) : (std::vector<int>{1, id}));
            while (GS->screenDepth > 0) back();
            EXPECT_EQ(screens(), "home");
        }
}

TEST_F(MainViewTest, TheTabScreensThatStayAreTheSameViews) {
    tapMoreTab();
    MoreGamesView* list = main->moreGamesView;
    tapMoreTab();
    EXPECT_EQ(main->moreGamesView, list) << "the fourth tab again opens nothing new";
    main->createRankView();
    RankView* ranking = main->rankView;
    tapRankTab();
    EXPECT_EQ(main->rankView, ranking);
}

TEST_F(MainViewTest, OnDemandScreensAreForgottenHoweverTheyGo) {
    struct Case {
        const char* name;
        std::function<void()> open;
        // Reads the shell's pointer afresh at each call, so it turns null when the shell forgets
        // the view. The variable first below keeps the old address for comparison.
        std::function<Node*()> view;
    } cases[] = {
        {"rankings", [&] { main->createRankView(); }, [&] { return main->rankView; }},
        {"more games", [&] { main->createMoreGamesView(); }, [&] { return main->moreGamesView; }},
        {"options", [&] { main->createOptionView(); }, [&] { return main->optionView; }},
        {"profile", [&] { main->createMyInfoView(); }, [&] { return main->myInfoView; }},
        {"quests", [&] { main->createQuestView(); }, [&] { return main->questView; }},
        {"daily bonus", [&] { main->createDateCheckView(); }, [&] { return main->dateCheckView; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closed by the back key.
        c.open();
        Node* first = c.view();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(main->getChildren().back(), first) << "added last, above the bars";
        EXPECT_EQ(first->getPosition(), Vec2::ZERO);
        EXPECT_EQ(first->getAnchorPoint(), Vec2::ZERO);
        back();
        EXPECT_EQ(c.view(), nullptr);
        // The closed view can still be read here because removed views are released at the end of
        // the frame, and no env.step() has run since the back key.
        EXPECT_EQ(first->getParent(), nullptr);
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});

        // Removed some other way: the lobby forgets it all the same.
        c.open();
        c.view()->removeFromParent();
        EXPECT_EQ(c.view(), nullptr);
        // The view was taken out of the tree without the back key, so this call is what clears the
        // entry its opening put on the stack.
        back();

        // Opened again while still there: the older one goes, so none is left unreachable.
        c.open();
        c.open();
        // Eight is the five permanent screens, the two bars and one on-demand view. A second copy
        // left attached would make nine.
        EXPECT_EQ(main->getChildrenCount(), 8u) << screens();
        while (GS->screenDepth > 0) back();
        EXPECT_EQ(c.view(), nullptr);
        EXPECT_EQ(screens(), "home");
        env.step();  // removed views go at the end of the frame
    }
    EXPECT_TRUE(popupCodes().empty());
}

// Depth is the index of the top entry, so nine pushes above home fill ten entries, 0 to 9. One
// more opening must leave the depth at 9 and overwrite the top entry with its own id.
TEST_F(MainViewTest, APushOnAFullStackStaysInsideIt) {
    for (int i = 0; i < 9; ++i) GS->pushScreen(ScreenPopup);
    ASSERT_EQ(GS->screenDepth, 9);
    main->createOptionView();
    EXPECT_EQ(GS->screenDepth, 9);
    EXPECT_EQ(GS->topScreen(), ScreenOptions);
}

TEST_F(MainViewTest, HomeOrBackInTheFirstPlace) {
    // The value 1 alone selects Home; 0, 5 and -1 all select Back. The second 1 checks that Home
    // returns after Back has been shown.
    for (int value : {1, 0, 5, 1, -1}) {
        SCOPED_TRACE(value);
        main->setHomeBtn(value);
        EXPECT_EQ(main->homeTabItem->isVisible(), value == 1);
        EXPECT_EQ(main->backTabItem->isVisible(), value != 1);
    }
}

TEST_F(MainViewTest, TheBarsEndExactlyInPlaceWhenAMoveCutsAnotherShort) {
    // Offsets that clear the canvas: the bottom bar is 156 high, and 80 upwards lifts the
    // counters' lower edge from 1217 to 1297, past the top at 1280.
    const Vec2 topAway(0, 80), bottomAway(0, -156);
    auto away = [&] {
        EXPECT_EQ(main->topBar->getPosition(), topAway);
        EXPECT_EQ(main->bottomBar->getPosition(), bottomAway);
    };
    main->hideMenu();
    env.stepSeconds(0.25);
    away();

    // Out again from half way in.
    main->showMenu();
    env.stepSeconds(0.07);
    // The hide starts while the bars are still between their two ends. A move by a fixed offset
    // begun there would overshoot, for example from 40 to 120 instead of 80, which the exact
    // comparison in away() catches.
    main->hideMenu();
    env.stepSeconds(0.25);
    away();

    // In, out and in again, each cut short by the next.
    main->showMenu();
    env.stepSeconds(0.07);
    main->hideMenu();
    env.stepSeconds(0.11);
    main->showMenu();
    // After 0.1 seconds the last show must still be running, which proves the earlier steps really
    // cut moves short. The next 0.15 completes the same 0.25 seconds the other moves are given.
    env.stepSeconds(0.1);
    EXPECT_NE(main->topBar->getPosition(), Vec2::ZERO) << "still on its way";
    env.stepSeconds(0.15);
    EXPECT_EQ(main->topBar->getPosition(), Vec2::ZERO);
    EXPECT_EQ(main->bottomBar->getPosition(), Vec2::ZERO);
    // Waits well beyond one move's length, so a hide that was not stopped would have had time to
    // drag the bars off again.
    env.stepSeconds(0.5);
    EXPECT_EQ(main->topBar->getPosition(), Vec2::ZERO) << "no older move pulls it away later";
    EXPECT_EQ(main->bottomBar->getPosition(), Vec2::ZERO);
}

}  // namespace
