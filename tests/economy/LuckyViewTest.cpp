// The lucky wheel on the real scene and engine: where the segments stand, scripted spins through
// the transaction and the ad report (prize, accumulated turn, blocker, timing), the button and
// visibility tables, and one spin at a time whoever asks for a second.
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "economy/LuckyItem.h"
#include "economy/LuckyView.h"
#include "engine/Menu.h"
#include "engine/testing/Testing.h"
#include "lobby/MainView.h"
#include "text/LanguageCode.h"
#include "ui/CustomButton.h"
#include "ui/LoadingView.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"

using namespace engine;
using namespace webtest;

namespace {

// Drives the wheel through real taps, callbacks and canned server replies, then compares the
// requests it posted, its rotation and its visible widgets with fixed expectations. A coin or gem
// spin posts a debit first and turns once the reply confirms it, while a free spin or a watched ad
// starts the wheel directly. Both paths end five seconds later in a prize transaction for the
// segment at the top. The tests share the global GS state, so balances, the free-spin flag and the
// ad mode must be set before the step that reads them. Random values are queued before a spin to
// script where it stops.
constexpr float kFrame = engine::testing::EngineFixture::kFrame;

// A transaction as its request body gives it.
std::string procReply(const std::string& code, int coin = 50000, int gem = 50) {
    // The defaults of 50,000 coins and 50 gems matter to callers that omit them: the reply carries
    // the balance as a whole, not a change, so a test that spins several times has its coins back
    // at 50,000 after each answer.
    return "<RESPONSE><RESULT_CODE>" + code + "</RESULT_CODE><USER_ENERGY>5</USER_ENERGY>" +
           "<USER_ID>Guest0042</USER_ID><USER_GEM>" + std::to_string(gem) + "</USER_GEM><USER_COIN>" +
           std::to_string(coin) + "</USER_COIN><USER_LEVEL>100</USER_LEVEL></RESPONSE>";
}

// The views are held as plain pointers taken from the scene in SetUp, and the fixture deletes none
// of them. Helpers that read lucky rely on the assertions there: a fatal failure in SetUp keeps
// the test body from running with a null pointer.
class LuckyViewTest : public WebTest {
  protected:
    MainView* main = nullptr;
    LuckyView* lucky = nullptr;

    // The order counts. The base fixture comes first, then the profile and frame sizes, and the
    // views are created last, so that they are laid out with the registered sizes and the chosen
    // language.
    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;  // no registration: the test sets the profile
        GS->userToken = "u0042";
        GS->saveBlock.language = LangEnglish;
        GS->maxEnergy = 5;
        // The overlay takes touches while it is up, so it is hidden here to let the tests' taps
        // reach the buttons beneath.
        GS->loadingView->setVisible(false);
        // Sizes from the art list, where a place or a tap depends on them.
        registerFrame("Lucky_in_frame.png", 610, 610);
        for (const char* f : {"btn_ad_free.png", "lucky_btn_freespin.png", "lucky_btn_cash.png"})
            registerFrame(f, 308, 100);
        for (const char* f :
             {"lucky_btn_free.png", "lucky_btn_free_selected.png", "lucky_btn_coin.png",
              "lucky_btn_coin_selected.png", "lucky_btn_gem.png", "lucky_btn_gem_selected.png"})
            registerFrame(f, 230, 100);
        registerFrame("Main_Bottom_Shadow.png", 720, 156);
        for (const char* f : {"Main_Btn_Shop.png", "Main_Btn_Shop_Selected.png"}) registerFrame(f, 180, 126);
        GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd);  // no daily bonus today
        GS->createMainView();
        GS->replaceTopScreen(ScreenHome);
        main = GS->mainView;
        ASSERT_NE(main, nullptr);
        lucky = main->luckyView;
        ASSERT_NE(lucky, nullptr);
    }

    void openWheel() { main->createShopSubView(ScreenLucky); }
    // Answers the newest request.
    void replyLast(const std::string& xml) { reply(env.http.count() - 1, xml); }
    // Which of the four spin buttons a player sees.
    std::string shownButtons() const {
        // Names are joined with spaces in a fixed order, so two buttons showing at once give a
        // string such as "ad free" and fail a comparison with a single name. If nothing shows, the
        // result is empty.
        std::string out;
        const std::pair<CustomButton*, const char*> buttons[] = {{lucky->adButton, "ad"},
                                                                 {lucky->freeSpinButton, "free"},
                                                                 {lucky->coinSpinButton, "coin"},
                                                                 {lucky->gemSpinButton, "gem"}};
        for (const auto& [b, name] : buttons)
            if (b->isVisibleInTree()) out += (out.empty() ? "" : " ") + std::string(name);
        return out;
    }
    // Picks the tiles out of the wheel's children by type, so other kinds of children are skipped.
    // Child order is kept, and the tests rely on it: element i is taken to be entry i of the prize
    // table.
    std::vector<LuckyItem*> segments() const {
        std::vector<LuckyItem*> out;
        for (Node* c : lucky->wheel->getChildren())
            if (auto* item = dynamic_cast<LuckyItem*>(c)) out.push_back(item);
        return out;
    }
};

TEST_F(LuckyViewTest, SegmentIStandsFortyFiveTimesIDegreesCounterClockwiseFromTheTop) {
    struct Place {
        float x, y, rotation;
    };
    // Foot 90 units from the wheel's centre (305, 305), facing outwards.
    const float d = 90 * std::sqrt(0.5f);
    // With d about 63.64, entry 1 stands at (241.36, 368.64), up and to the left of the centre.
    // Rotations are listed as plain multiples of -45 without wrapping, so entry 7 is expected at
    // -315 and not at the equal angle 45.
    const Place places[8] = {
        {305, 395, 0},    {305 - d, 305 + d, -45},  {215, 305, -90},  {305 - d, 305 - d, -135},
        {305, 215, -180}, {305 + d, 305 - d, -225}, {395, 305, -270}, {305 + d, 305 + d, -315}};
    // Pairs each tab's callback with the table its tiles must show. Calling through a member
    // pointer lets one loop check the three wheels without tapping.
    struct Wheel {
        const char* name;
        void (LuckyView::*tab)(Ref*);
        const luckyItem* table;
    } wheels[] = {{"free", &LuckyView::menuFreeCallback, GS->luckyFree},
                  {"coin", &LuckyView::menuCoinCallback, GS->luckyCoin},
                  {"gem", &LuckyView::menuGemCallback, GS->luckyGem}};
    // Indexed by prize type: 1 is energy, 2 coins and 3 gems. Index 0 is a filler that keeps the
    // types usable as subscripts, as no tile is made for type 0.
    const char* const icons[] = {"", "Lucky_icon_energy.png", "Lucky_icon_coin.png", "Lucky_icon_gem.png"};
    openWheel();
    for (const Wheel& w : wheels) {
        SCOPED_TRACE(w.name);
        (lucky->*w.tab)(nullptr);
        // Collected again after each tab call, so the checks read the tiles that tab left on the
        // wheel. Exactly eight also shows that none remained from the previous tab, and the fatal
        // check keeps items[i] in range below.
        std::vector<LuckyItem*> items = segments();
        ASSERT_EQ(items.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            LuckyItem* item = items[i];
            EXPECT_NEAR(item->getPositionX(), places[i].x, 0.01f);
            EXPECT_NEAR(item->getPositionY(), places[i].y, 0.01f);
            EXPECT_FLOAT_EQ(item->getRotation(), places[i].rotation);
            EXPECT_EQ(item->getAnchorPoint(), Vec2(0.5f, 0));
            EXPECT_EQ(item->getContentSize(), Size(168, 149));
            // The tile shows entry i: its prize's icon at the foot and its amount above.
            ASSERT_NE(engine::testing::findByFrameName(item, icons[w.table[i].type]), nullptr);
            auto numbers = engine::testing::findAllOf<NumberSprite>(item);
            ASSERT_EQ(numbers.size(), 1u);
            EXPECT_EQ(numbers[0]->value, static_cast<uint32_t>(w.table[i].amount));
            EXPECT_EQ(numbers[0]->style, NumberWheel);
            EXPECT_EQ(numbers[0]->getPosition(), Vec2(84, 90));
        }
    }
    // Only the three prize types make a tile.
    for (int type : {0, 4, -1}) EXPECT_EQ(LuckyItem::createSprite(luckyItem{9, type, 100}), nullptr) << type;
}

// k = 3, 0, 6 (only the low three bits of the random value count): the wheel pays entries 3, 3
// and 1, each at 5 s, and turns on from where it stopped.
TEST_F(LuckyViewTest, ScriptedCoinSpinsPayTheSegmentAtTheTopAndTheTurnAccumulates) {
    GS->coin = 50000;
    openWheel();
    tapOn(lucky->coinTab);
    ASSERT_EQ(lucky->wheelKind, 2);
    env.platform.queueRandom({0xABCDEF03u, 0x10u, 0xFFFFFFFEu});

    // Each spin adds seven full turns (2520 degrees) plus 45 for every step of k. From 0, k = 3
    // gives 2520 + 135 = 2655; k = 0 adds 2520 and gives 5175; k = 6 adds 2790 and gives 7965. The
    // index adds up modulo 8: 3, then 3 + 0 = 3, then 3 + 6 = 9, which wraps to 1.
    struct Spin {
        int index;
        float rotation;
    } spins[] = {{3, 2655}, {3, 5175}, {1, 7965}};
    for (const Spin& spin : spins) {
        SCOPED_TRACE(spin.index);
        // Taken before the tap, so that transactions(mark) lists this spin's requests alone and
        // the expected lists need not grow with each round.
        size_t mark = env.http.count();
        tapOn(lucky->coinSpinButton);
        ASSERT_EQ(transactions(mark), (std::vector<Sent>{{ProcCoin, -10000, 0, StateCoinSpin}}));
        EXPECT_FALSE(lucky->spinBlocker->isVisible()) << "nothing turns before the server took the coins";
        float before = lucky->wheel->getRotation();
        // The confirmed debit is what starts the wheel. The rotation was read just before it, so
        // the later comparison proves movement during this spin even though the angle already
        // stands at thousands of degrees.
        replyLast(procReply("100"));
        EXPECT_TRUE(lucky->isSpinning());
        EXPECT_TRUE(lucky->spinBlocker->isVisible());

        env.stepSeconds(4.9);
        EXPECT_EQ(transactions(mark).size(), 1u) << "no prize before 5 s";
        EXPECT_TRUE(lucky->spinBlocker->isVisible());
        EXPECT_GT(lucky->wheel->getRotation(), before);

        // The extra frame carries the clock past the five-second mark, so rounding in the summed
        // frame times cannot leave the spin one step short of its end.
        env.stepSeconds(0.1 + kFrame);
        int amount = GS->luckyCoin[spin.index].amount;
        EXPECT_EQ(transactions(mark), (std::vector<Sent>{{ProcCoin, -10000, 0, StateCoinSpin},
                                                         {ProcCoin, amount, 0, StateWheelPrize}}));
        EXPECT_EQ(lucky->selectItem, spin.index);
        // The angle is not reduced modulo 360 between spins. 7965 is 22 full turns and 45 degrees,
        // and those 45 degrees clockwise bring entry 1, which stands at -45, to the top.
        EXPECT_FLOAT_EQ(lucky->wheel->getRotation(), spin.rotation);
        EXPECT_FALSE(lucky->spinBlocker->isVisible());
        EXPECT_FALSE(lucky->isSpinning());
        // Answers the prize request before the next round taps the button again. The reply also
        // sets the coins back to 50,000, so the third spin can be paid for as well as the first.
        replyLast(procReply("100"));
        EXPECT_TRUE(popupCodes().empty());
    }
    // A tab puts the wheel upright again, with the first segment at the top.
    tapOn(lucky->gemTab);
    EXPECT_EQ(lucky->wheel->getRotation(), 0);
    EXPECT_EQ(lucky->selectItem, 0);
    // Puts the wheel into a state no reset would leave, so the zeros checked after the coin tab
    // must come from that tab and not from the gem tab before it.
    lucky->wheel->setRotation(90);
    lucky->selectItem = 5;
    tapOn(lucky->coinTab);
    EXPECT_EQ(lucky->wheel->getRotation(), 0);
    EXPECT_EQ(lucky->selectItem, 0);
}

// The free wheel through the ad report: each type of prize is paid by its own transaction type.
TEST_F(LuckyViewTest, AdSpinsCreditEnergyGemsAndCoinsByThePrizeType) {
    GS->admobMode = 0;
    openWheel();
    ASSERT_EQ(shownButtons(), "ad");
    // The stops add up here as well: 0, then 0 + 3 = 3, then 3 + 6 = 9, which wraps to entry 1.
    // The prizes below follow that order, and swapping two queued values would change the entries
    // paid.
    env.platform.queueRandom({0, 3, 6});
    const Sent prizes[] = {{ProcEnergy, 5, 0, StateWheelPrize},   // entry 0: 5 energy
                           {ProcGem, 1, 0, StateWheelPrize},      // entry 3: 1 gem
                           {ProcCoin, 500, 0, StateWheelPrize}};  // entry 1: 500 coins
    for (const Sent& prize : prizes) {
        SCOPED_TRACE(prize.type);
        size_t mark = env.http.count();
        tapOn(lucky->adButton);
        EXPECT_TRUE(GS->loadingShown);
        EXPECT_EQ(GS->adRewardKind, AdFreeSpin);
        GS->rcvTapjoy(TapjoyClosed, 0, "");  // the host's answer hides the overlay
        // The watched report is what starts the wheel. No debit goes out on this path, so the
        // prize is the one transaction expected after the mark.
        GS->rcvTapjoy(TapjoyWatched, 1, "");
        EXPECT_TRUE(lucky->isSpinning());
        env.stepSeconds(LuckyView::kSpinSeconds + kFrame);
        EXPECT_EQ(transactions(mark), std::vector<Sent>{prize});
        replyLast(procReply("100"));
    }
}

// Each row sets balances and flags, opens a tab, taps one button and states the outcome. The paid
// buttons are tried exactly at the price and one below it: 10,000 coins post a debit, while 9,999
// open the no-coins popup and post nothing. The paid rows expect no spin, because their debits are
// left unanswered.
TEST_F(LuckyViewTest, SpinButtonTable) {
    struct Case {
        const char* name;
        void (LuckyView::*tab)(Ref*);
        CustomButton* LuckyView::*button;
        int coin, gem;
        bool freeSpin;
        int admob;
        std::vector<Sent> sent;
        std::vector<int> popups;
        bool spins;
        int tapjoyCode;  // 0: the host is not asked
    } cases[] = {
        {"10,000 coins",
         &LuckyView::menuCoinCallback,
         &LuckyView::coinSpinButton,
         10000,
         0,
         false,
         0,
         {{ProcCoin, -10000, 0, StateCoinSpin}},
         {},
         false,
         0},
        {"9,999 coins",
         &LuckyView::menuCoinCallback,
         &LuckyView::coinSpinButton,
         9999,
         0,
         false,
         0,
         {},
         {PopupNoCoin},
         false,
         0},
        {"10 gems",
         &LuckyView::menuGemCallback,
         &LuckyView::gemSpinButton,
         0,
         10,
         false,
         0,
         {{ProcGem, -10, 0, StateGemSpin}},
         {},
         false,
         0},
        {"9 gems",
         &LuckyView::menuGemCallback,
         &LuckyView::gemSpinButton,
         0,
         9,
         false,
         0,
         {},
         {PopupNoGem},
         false,
         0},
        {"free spin",
         &LuckyView::menuFreeCallback,
         &LuckyView::freeSpinButton,
         0,
         0,
         true,
         0,
         {},
         {},
         true,
         0},
        {"ad", &LuckyView::menuFreeCallback, &LuckyView::adButton, 0, 0, false, 0, {}, {}, false, 31},
        {"ad, other network",
         &LuckyView::menuFreeCallback,
         &LuckyView::adButton,
         0,
         0,
         false,
         1,
         {},
         {},
         false,
         71},
    };
    openWheel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GS->coin = c.coin;
        GS->gem = c.gem;
        // Must be set before the tab callback, which reads it to decide whether the free button or
        // the ad button is shown. Set later, the tap could aim at a hidden button.
        GS->freeSpinAvailable = c.freeSpin;
        GS->admobMode = c.admob;
        GS->adRewardKind = 0;
        (lucky->*c.tab)(nullptr);
        size_t mark = env.http.count();
        int asked = host.count("tapjoy");

        tapOn(lucky->*c.button);
        EXPECT_EQ(transactions(mark), c.sent);
        EXPECT_EQ(popupCodes(), c.popups);
        EXPECT_EQ(lucky->isSpinning(), c.spins);
        // The other rows start with the flag off, so this tells something in the free-spin row,
        // where the tap has to clear it.
        EXPECT_FALSE(GS->freeSpinAvailable) << "a free spin uses the flag up";
        if (c.tapjoyCode) {
            // Fatal, so that calls.back() below reads the call made by this tap and not an older
            // one or an empty list.
            ASSERT_EQ(host.count("tapjoy"), asked + 1);
            EXPECT_EQ(host.calls.back().a, c.tapjoyCode);
            EXPECT_EQ(host.calls.back().b, AdFreeSpin);
            EXPECT_EQ(GS->adRewardKind, AdFreeSpin);
            EXPECT_TRUE(GS->loadingShown);
        } else {
            EXPECT_EQ(host.count("tapjoy"), asked);
        }
        // Clear up for the next case: the popup closed, a spin run out, the overlay hidden.
        if (!c.popups.empty()) back();
        // Lets the free-spin row run to its end, since a wheel still turning would refuse the next
        // row's tab. In the debit rows the time passes with nothing turning, as no reply came.
        env.stepSeconds(LuckyView::kSpinSeconds + kFrame);
        GS->hideLoadingView();
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenLucky}));
    }

    // The free-spin button without the flag does nothing, and only a lift on a button counts.
    GS->freeSpinAvailable = true;
    lucky->menuFreeCallback(nullptr);
    // Cleared after the tab callback has shown the free button, which leaves that button visible
    // without a spin behind it. The tap further down is made in this state.
    GS->freeSpinAvailable = false;
    // Enough for either paid spin, so a touch event wrongly taken as a lift would post a debit
    // instead of being hidden by an empty purse.
    GS->coin = GS->gem = 100000;
    size_t mark = env.http.count();
    tapOn(lucky->freeSpinButton);
    for (CustomButton* b :
         {lucky->coinSpinButton, lucky->gemSpinButton, lucky->adButton, lucky->freeSpinButton})
        for (auto type : {ui::Widget::TouchEventType::BEGAN, ui::Widget::TouchEventType::MOVED,
                          ui::Widget::TouchEventType::CANCELED})
            lucky->touchEvent(b, type);
    // The loop above ran with the flag off, when the free button does nothing anyway. With the
    // flag on, a press or cancel that counted would start a spin and use the flag up.
    GS->freeSpinAvailable = true;
    for (auto type : {ui::Widget::TouchEventType::BEGAN, ui::Widget::TouchEventType::CANCELED})
        lucky->touchEvent(lucky->freeSpinButton, type);
    EXPECT_FALSE(lucky->isSpinning());
    EXPECT_TRUE(GS->freeSpinAvailable);
    EXPECT_TRUE(transactions(mark).empty());
    EXPECT_TRUE(popupCodes().empty());
}

// The coin and gem rows run with the flag both on and off to show that it changes the free tab
// alone. The marked column stays "free" for both free rows, since the tab is the same whichever
// button it shows.
TEST_F(LuckyViewTest, EachTabShowsOneButtonAndMarksItself) {
    struct Case {
        const char* name;
        void (LuckyView::*tab)(Ref*);
        bool freeSpin;
        const char* shown;
        const char* marked;
    } cases[] = {
        {"free with the flag", &LuckyView::menuFreeCallback, true, "free", "free"},
        {"free without", &LuckyView::menuFreeCallback, false, "ad", "free"},
        {"coin", &LuckyView::menuCoinCallback, true, "coin", "coin"},
        {"coin", &LuckyView::menuCoinCallback, false, "coin", "coin"},
        {"gem", &LuckyView::menuGemCallback, true, "gem", "gem"},
        {"gem", &LuckyView::menuGemCallback, false, "gem", "gem"},
    };
    auto frame = [](Node* n) { return static_cast<Sprite*>(n)->getSpriteFrameName(); };
    openWheel();
    EXPECT_EQ(shownButtons(), "ad") << "the screen opens on the free tab";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.freeSpin ? " (flag)" : ""));
        GS->freeSpinAvailable = c.freeSpin;
        (lucky->*c.tab)(nullptr);
        EXPECT_EQ(shownButtons(), c.shown);
        const std::pair<MenuItemSprite*, std::string> tabs[] = {
            {lucky->freeTab, "free"}, {lucky->coinTab, "coin"}, {lucky->gemTab, "gem"}};
        for (const auto& [tab, name] : tabs) {
            std::string plain = "lucky_btn_" + name + ".png",
                        selected = "lucky_btn_" + name + "_selected.png";
            // The current tab has its two pictures swapped. On the coin tab, the normal image is
            // lucky_btn_coin_selected.png and the pressed one is lucky_btn_coin.png; the other two
            // tabs keep the plain picture as normal.
            bool current = name == c.marked;
            EXPECT_EQ(frame(tab->getNormalImage()), current ? selected : plain) << name;
            EXPECT_EQ(frame(tab->getSelectedImage()), current ? plain : selected) << name;
        }
    }
    // The prices on the paid buttons.
    auto price = [](CustomButton* b) { return engine::testing::findAllOf<NumberSprite>(b).at(0); };
    // The printed prices must agree with the debits the same buttons send, -10000 coins and -10
    // gems in SpinButtonTable.
    EXPECT_EQ(price(lucky->coinSpinButton)->value, 10000u);
    EXPECT_EQ(price(lucky->coinSpinButton)->style, NumberShopCoin);
    EXPECT_EQ(price(lucky->gemSpinButton)->value, 10u);
    EXPECT_EQ(price(lucky->gemSpinButton)->style, NumberShopGem);

    // After its spin the free button stays, and does nothing, until the free tab is chosen again.
    GS->freeSpinAvailable = true;
    lucky->menuFreeCallback(nullptr);
    tapOn(lucky->freeSpinButton);
    env.stepSeconds(LuckyView::kSpinSeconds + kFrame);
    replyLast(procReply("100"));  // the prize
    size_t mark = env.http.count();
    EXPECT_EQ(shownButtons(), "free");
    tapOn(lucky->freeSpinButton);
    EXPECT_FALSE(lucky->isSpinning());
    // Compares the count of all requests, not just transactions, so the spent button must not post
    // anything whatever its kind.
    EXPECT_EQ(env.http.count(), mark);
    tapOn(lucky->freeTab);
    EXPECT_EQ(shownButtons(), "ad");
}

TEST_F(LuckyViewTest, ASpinRunningWhenTheBackKeyHidesTheScreenStillEndsAndPays) {
    openWheel();
    ASSERT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenLucky}));
    GS->freeSpinAvailable = true;
    lucky->menuFreeCallback(nullptr);
    env.platform.queueRandom({2});
    size_t mark = env.http.count();
    tapOn(lucky->freeSpinButton);
    // The lights blink every 0.1 s while the wheel turns.
    auto lightsFrame = [&] { return lucky->lights->getSpriteFrameName(); };
    // Sixty frames are taken as one second, which at one change every 0.1 s gives ten. The bounds
    // of 9 and 11 allow for a change falling just outside either end of the window.
    int blinks = 0;
    for (int frame = 0; frame < 60; ++frame) {
        std::string before = lightsFrame();
        env.step();
        blinks += lightsFrame() != before;
    }
    EXPECT_GE(blinks, 9);
    EXPECT_LE(blinks, 11);
    back();
    EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
    EXPECT_FALSE(lucky->isVisible());
    // The back key hides the wheel's screen without ending the spin. The blocker is a child of the
    // scene and not of that screen, so it stays up and goes on taking touches on the lobby.
    EXPECT_TRUE(lucky->spinBlocker->isVisible());

    // Completes the five seconds begun by the sixty frames above. The wheel started upright and
    // the queued 2 moves it two segments on, so entry 2 pays its 1,000 coins although its screen
    // is hidden.
    env.stepSeconds(4.0 + kFrame);
    EXPECT_FALSE(lucky->spinBlocker->isVisible());
    EXPECT_EQ(transactions(mark), (std::vector<Sent>{{ProcCoin, 1000, 0, StateWheelPrize}}));  // entry 2
    // The lights stop with the wheel and keep their last picture.
    std::string last = lightsFrame();
    env.stepSeconds(1.0);
    EXPECT_EQ(lightsFrame(), last);
}

// While the wheel turns, every touch on the lobby is swallowed, and a second spinStart (a second
// confirmed debit, an ad report) neither turns the wheel again nor pays twice.
TEST_F(LuckyViewTest, OneSpinAtATimeWhoeverAsks) {
    GS->coin = 50000;
    openWheel();
    lucky->menuCoinCallback(nullptr);
    // The first value is for the spin that is allowed; the fives are bait for any that is not. A
    // second spin using one would add 2520 + 225 degrees and move the stop from entry 3 to (3 + 5)
    // modulo 8 = 0, which the final checks would show.
    env.platform.queueRandom({3, 5, 5, 5});
    size_t mark = env.http.count();
    tapOn(lucky->coinSpinButton);
    replyLast(procReply("100"));
    ASSERT_TRUE(lucky->isSpinning());
    ASSERT_EQ(lucky->spinBlocker->getParent(), GS) << "the blocker sits on the scene itself";
    auto frame = [](Node* n) { return static_cast<Sprite*>(n)->getSpriteFrameName(); };

    env.stepSeconds(1.0);
    // A second confirmed debit and two ad reports.
    GS->doGetChangeValue(ProcCoin, -10000, StateCoinSpin);
    replyLast(procReply("100"));
    // The ad reports need this kind set to count as a free spin, so they really do ask for the
    // wheel and are turned away because it is turning.
    GS->adRewardKind = AdFreeSpin;
    GS->rcvTapjoy(TapjoyWatched, 1, "");
    GS->rcvTapjoy(TapjoyWatched, 1, "");
    // Asks for a spin directly, without touch or server in between, so the refusal must sit in
    // spinStart itself and not merely in the blocker.
    lucky->spinStart();
    // Taps on the wheel's tabs and buttons and on the lobby's tab bar reach nothing.
    tapOn(lucky->gemTab);
    tapOn(lucky->coinSpinButton);
    env.tap(270, 63);  // the lobby's Shop tab
    EXPECT_EQ(frame(main->shopTabItem->getNormalImage()), "Main_Btn_Shop.png");
    // The blocker stops taps but not a direct call. That the wheel kind stays 2 shows that the tab
    // callback refuses by itself while the wheel turns.
    lucky->menuGemCallback(nullptr);
    EXPECT_EQ(lucky->wheelKind, 2);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenLucky}));
    // A second spin would run as another action on the wheel, so exactly one means that the first
    // was neither doubled nor joined.
    EXPECT_EQ(lucky->wheel->getNumberOfRunningActions(), 1u);

    env.stepSeconds(4.0 + kFrame);
    EXPECT_FLOAT_EQ(lucky->wheel->getRotation(), 2655);
    EXPECT_EQ(lucky->selectItem, 3);
    // Both debits are listed because the test posted the second one itself. What must stay single
    // is the prize, 10,000 coins for entry 3.
    EXPECT_EQ(transactions(mark), (std::vector<Sent>{{ProcCoin, -10000, 0, StateCoinSpin},
                                                     {ProcCoin, -10000, 0, StateCoinSpin},
                                                     {ProcCoin, 10000, 0, StateWheelPrize}}));
    EXPECT_FALSE(lucky->spinBlocker->isVisible());
    // Longer than a whole spin, so a request that had been queued instead of dropped would have
    // turned the wheel and paid by now.
    env.stepSeconds(6.0);
    EXPECT_EQ(transactions(mark).size(), 3u) << "no second prize later";

    // Once it has stopped, the wheel's tabs and the lobby answer again.
    replyLast(procReply("100"));
    tapOn(lucky->gemTab);
    EXPECT_EQ(lucky->wheelKind, 3);
    env.tap(270, 63);
    EXPECT_EQ(frame(main->shopTabItem->getNormalImage()), "Main_Btn_Shop_Selected.png");
}

}  // namespace
