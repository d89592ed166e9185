// Economy transactions: what a reply stores, the energy-full reminder, and the reactions that
// belong to the scene (popups, the knife bought, the back key).
#include <cstring>
#include <nlohmann/json.hpp>

#include "WebTestSupport.h"
#include "economy/ShopSubView.h"
#include "lobby/MainView.h"
#include "ui/PopupView.h"

using namespace webtest;

namespace {

std::string procReply(const std::string& code, int energy = 7, const std::string& knives = "0:999,3:50,") {
    return "<RESPONSE><RESULT_CODE>" + code +
           "</RESULT_CODE><PROC_TYPE>3</PROC_TYPE><PROC_STATE>4</PROC_STATE>" + "<USER_ENERGY>" +
           std::to_string(energy) + "</USER_ENERGY><USER_ID>Renamed</USER_ID>" +
           "<USER_GEM>33</USER_GEM><USER_COIN>4444</USER_COIN><USER_LEVEL>7000000</USER_LEVEL>" +
           "<USER_ITEM>1:1,2:3,</USER_ITEM><USER_KNIFE>" + knives +
           "</USER_KNIFE><USER_ID>Renamed</USER_ID></RESPONSE>";
}

class TransactionTest : public WebTest {
  protected:
    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;
        GS->userToken = "u0042";
        GS->maxEnergy = 10;
        GS->saveBlock.language = 1;
    }
    // The lobby as far as it exists: its shell, with the home screen at the bottom of the stack.
    void openLobby() {
        GS->createMainView();
        GS->replaceTopScreen(ScreenHome);
        GS->openPopups.clear();
    }
    // Sends a transaction and answers it.
    void transact(int state, const std::string& xml, int type = ProcCoin, int value = 0, int value2 = 0) {
        GS->doGetChangeValue(type, value, value2, state);
        reply(env.http.count() - 1, xml);
    }
    // The knife page's selection, as the shop would leave it.
    void selectKnife(int index) {
        if (!GS->mainView->shopSubView) {
            auto* page = new ShopSubView();
            GS->mainView->shopSubView = engine::autoreleasedOrNull(page, page->init());
            GS->mainView->addChild(page);
        }
        GS->mainView->shopSubView->selectedIndex = index;
    }
};

TEST_F(TransactionTest, ReplyReplacesTheStoredValuesWhateverItsResult) {
    GS->knifeItems[5].price = 0;  // owned before; the reply no longer lists it
    GS->knifeItems[5].usesLeft = 4;
    transact(StateWin, procReply("101"));
    EXPECT_EQ(GS->resultCode, "101");
    EXPECT_EQ(GS->procType, "3");
    EXPECT_EQ(GS->procState, "4");
    EXPECT_EQ(GS->energy, 7);
    EXPECT_EQ(GS->gem, 33);
    EXPECT_EQ(GS->coin, 4444);
    EXPECT_STREQ(GS->myNickname, "Renamed");
    EXPECT_EQ(GS->userXp, 6000000);
    EXPECT_EQ(GS->userLevel, 99);
    EXPECT_EQ(GS->questProgress[1].step, 2);
    EXPECT_EQ(GS->questProgress[1].progress, 3);
    EXPECT_EQ(GS->ownedKnifeCount, 2);
    EXPECT_EQ(GS->ownedKnives[1], 3);
    EXPECT_EQ(GS->knifeItems[3].usesLeft, 50);
    EXPECT_EQ(GS->knifeItems[5].price, 10) << "the catalogue is restored before the owned knives";
    EXPECT_EQ(GS->knifeItems[5].usesLeft, 0);

    // Nothing parseable: nothing changes.
    transact(StateWin, "garbage <");
    EXPECT_EQ(GS->resultCode, "");
    EXPECT_EQ(GS->procType, "");
    EXPECT_EQ(GS->energy, 7);
    EXPECT_EQ(GS->ownedKnifeCount, 2);
}

TEST_F(TransactionTest, EnergyFullReminderFollowsEveryReply) {
    struct Case {
        int language, energy, maxEnergy;
        const char* text;  // null: cancelled only
        int delay;
    } cases[] = {
        {1, 10, 10, nullptr, 0}, {3, 3, 5, "ja", 3600}, {6, 4, 5, "en", 1800},
        {2, 0, 1, "ko", 1800},   {4, 1, 2, "ch", 1800}, {1, 12, 10, nullptr, 0},
    };
    GS->energyFullTextEn = "en";
    GS->energyFullTextKo = "ko";
    GS->energyFullTextJa = "ja";
    GS->energyFullTextCh = "ch";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language * 100 + c.energy);
        host.calls.clear();
        GS->saveBlock.language = c.language;
        GS->maxEnergy = c.maxEnergy;
        transact(StateEnergyRegen, procReply("100", c.energy));
        ASSERT_GE(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].what, "cancel");
        EXPECT_EQ(host.calls[0].a, 1);
        if (!c.text) {
            EXPECT_EQ(host.count("notify"), 0);
            continue;
        }
        ASSERT_EQ(host.count("notify"), 1);
        EXPECT_EQ(host.calls[1].text, c.text);
        EXPECT_EQ(host.calls[1].a, c.delay);
        EXPECT_EQ(host.calls[1].b, 1);
    }
}

TEST_F(TransactionTest, BeforeTheLobbyFailuresAreSilent) {
    transact(StateEnergyRegen, procReply("102"));
    GS->doGetChangeValue(ProcEnergy, 1, StateEnergyRegen);
    env.http.fail(env.http.count() - 1, "down");
    env.step();
    EXPECT_TRUE(GS->openPopups.empty());
    EXPECT_EQ(GS->screenDepth, 0);
    EXPECT_FALSE(GS->loadingShown);
}

TEST_F(TransactionTest, RefusalsAndFailuresShowThePopupOfTheState) {
    openLobby();
    struct Case {
        int state;
        const char* result;
        int selectedKnife;
        std::vector<int> popups;
    } cases[] = {
        {StateKnifeBuy, "101", 1, {PopupNoCoin}},  // a knife priced in coins
        {StateKnifeBuy, "101", 5, {PopupNoGem}},   // one priced in gems
        {StateKnifeBuy, "102", 1, {PopupNetworkError}},
        {StateEntryFee, "101", 0, {PopupNetworkError}},  // only the states that name "101" tell it apart
        {StateBuyPack, "101", 0, {PopupNoGem}},
        {StateBuyPack, "100", 0, {}},
        {StateCoinSpin, "101", 0, {PopupNoCoin}},
        {StateGemSpin, "101", 0, {PopupNoGem}},
        {StateWin, "100", 0, {}},
        {StateWin, "", 0, {PopupNetworkError}},
        {StateNoShow, "500", 0, {PopupNetworkError}},
        {StateEnergyRegen, "100", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + c.result);
        selectKnife(c.selectedKnife);
        transact(c.state, procReply(c.result));
        EXPECT_EQ(popupCodes(), c.popups);
        while (!GS->openPopups.empty()) GS->onKeyReleased(engine::KeyCode::Back, nullptr);
        EXPECT_EQ(GS->topScreen(), ScreenHome);
    }
    // A transfer that fails: the network popup.
    GS->doGetChangeValue(ProcCoin, 1, StateWin);
    env.http.fail(env.http.count() - 1, "down");
    env.step();
    EXPECT_EQ(popupCodes(), std::vector<int>{PopupNetworkError});
}

// A later request does not change how an earlier one's reply is read.
TEST_F(TransactionTest, AReplyIsJudgedByItsOwnRequestsState) {
    openLobby();
    selectKnife(1);
    ASSERT_EQ(GS->knifeItems[1].currency, PriceCoins);
    GS->doGetChangeValue(ProcKnifeByCoin, 10000, 1, StateKnifeBuy);
    GS->doGetChangeValue(ProcCoin, 100, StateWin);
    reply(env.http.count() - 2, procReply("101"));
    EXPECT_EQ(popupCodes(), std::vector<int>{PopupNoCoin}) << "judged as the knife, not the win";
}

TEST_F(TransactionTest, AdRewardShowsWhatWasCredited) {
    openLobby();
    GS->dailyBlock.day = 3;
    GS->dailyRewards[2] = {2, 300};
    struct Case {
        int kind;
        const char* text;
    } cases[] = {
        {AdCoin500, "+ 500 COIN."},  {AdCoin, "+ 300 COIN."},      {AdGem, "+ 300 GEM."},
        {AdEnergy, "+ 300 ENERGY."}, {AdEnergyOne, "+ 1 ENERGY."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        GS->adRewardKind = c.kind;
        transact(StateAdReward, procReply("100"));
        ASSERT_EQ(popupCodes(), std::vector<int>{PopupText});
        EXPECT_EQ(GS->openPopups.back().get()->messageText->getString(), c.text);
        GS->onKeyReleased(engine::KeyCode::Back, nullptr);
    }
}

TEST_F(TransactionTest, WatchedAdPaysByTheRewardKind) {
    // Day d's reward is d x 100 coins; days 7 and 8 take the sixth.
    for (int i = 0; i < 6; ++i) GS->dailyRewards[i] = {2, (i + 1) * 100};
    using Paid = std::pair<int, int>;  // PROC_TYPE (3 coins, 4 energy, 7 gems), PROC_VALUE
    // Kinds: 1 gems, 2 coins, 3 energy of the day's reward; 4 one energy; 5 500 coins; 6 a spin.
    struct Case {
        int kind, day, reports;
        std::vector<Paid> paid;
    } cases[] = {
        {2, 3, 1, {{3, 300}}},            // day 3: 300 coins
        {1, 1, 1, {{7, 100}}},            // the day's amount, whatever the day's type
        {3, 6, 1, {{4, 600}}},            // the last day of the table
        {3, 7, 1, {{4, 600}}},            // day 7 takes the sixth
        {2, 8, 1, {{3, 600}}},            // and so does day 8
        {2, 99, 1, {{3, 600}}},           // a day past the table reads no further than the sixth
        {2, -4, 1, {}},                   // and one before it pays nothing
        {1, 0, 1, {}},                    // no check-in yet: no gems of the day
        {2, 0, 1, {}},                    // nor coins
        {3, 0, 1, {}},                    // nor energy
        {4, 0, 1, {{4, 1}}},              // the fixed rewards need no day
        {5, 0, 2, {{3, 500}, {3, 500}}},  // every report pays
        {6, 3, 1, {}},                    // the spin belongs to the wheel screen
        {0, 3, 1, {}},                    // no kind
        {7, 3, 1, {}},                    // an unknown kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " day " + std::to_string(c.day));
        GS->adRewardKind = c.kind;
        GS->dailyBlock.day = c.day;
        size_t before = env.http.count();
        for (int r = 0; r < c.reports; ++r) GS->rcvTapjoy(9, 1, "");  // 9: the ad was watched
        std::vector<Paid> paid;
        for (size_t i = before; i < env.http.count(); ++i) {
            EXPECT_NE(env.http.request(i).url.find("/tz/view/api/proc.php"), std::string::npos);
            nlohmann::json body = nlohmann::json::parse(json(i), nullptr, false);
            ASSERT_TRUE(body.is_object()) << json(i);
            EXPECT_EQ(body["DEVICE_TOKEN"], "u0042");
            EXPECT_EQ(body["PROC_VALUE2"], "0");
            EXPECT_EQ(body["PROC_STATE"], "10");
            paid.emplace_back(std::stoi(body["PROC_TYPE"].get<std::string>()),
                              std::stoi(body["PROC_VALUE"].get<std::string>()));
        }
        EXPECT_EQ(paid, c.paid);
    }
}

TEST_F(TransactionTest, BoughtKnifeIsEquippedSavedAndThePageClosed) {
    openLobby();
    selectKnife(3);
    GS->setShopScreen(ScreenShopKnife);
    transact(StateKnifeBuy, procReply("100"), ProcKnifeByCoin, 200000, 3);
    EXPECT_EQ(GS->saveBlock.knifeIndex, 3);
    EXPECT_EQ(GS->knifeImage, GS->knifeItems[3].image);
    std::vector<char> saved = readFile(savePath("game4.dat"));
    ASSERT_EQ(saved.size(), 336u);
    int32_t knife = 0;
    std::memcpy(&knife, saved.data() + 280, 4);
    EXPECT_EQ(knife, 3);
    EXPECT_EQ(GS->topScreen(), ScreenHome) << "the back key closed the knife page";
    EXPECT_TRUE(GS->openPopups.empty());
}

TEST_F(TransactionTest, RenameClosesTheProfile) {
    openLobby();
    GS->pushScreen(ScreenMyInfo);
    transact(StateNickname, procReply("100"), ProcNickname);
    EXPECT_STREQ(GS->myNickname, "Renamed");
    EXPECT_EQ(GS->topScreen(), ScreenHome);
    EXPECT_EQ(GS->screenDepth, 0);
}

}  // namespace
