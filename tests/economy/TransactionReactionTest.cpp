// What the lobby does after a transaction's reply, state by state, on the real scene with the
// fake transport: the popups of a refusal or a failure, the reactions after "100", and replies of
// transactions that are out at the same time, each judged by the state its own request carried.
#include <cstring>
#include <string>

#include "RankTestSupport.h"
#include "economy/ShopSubView.h"
#include "lobby/HomeView.h"

using namespace ranktest;

namespace {

std::string procReply(const std::string& code, int coin = 4444) {
    return "<RESPONSE><RESULT_CODE>" + code +
           "</RESULT_CODE><PROC_TYPE>3</PROC_TYPE><PROC_STATE>0</PROC_STATE>" +
           "<USER_ENERGY>10</USER_ENERGY><USER_ID>Guest0042</USER_ID><USER_GEM>33</USER_GEM><USER_COIN>" +
           std::to_string(coin) + "</USER_COIN><USER_LEVEL>100</USER_LEVEL><USER_ITEM>0:0,</USER_ITEM>" +
           "<USER_KNIFE>0:999,1:50,</USER_KNIFE><USER_ID>Guest0042</USER_ID></RESPONSE>";
}

constexpr int kCoinKnife = 1;
constexpr int kGemKnife = 5;

class TransactionReactionTest : public EconomyTest {
  protected:
    void SetUp() override {
        EconomyTest::SetUp();
        ASSERT_EQ(GS->knifeItems[kCoinKnife].currency, PriceCoins);
        ASSERT_EQ(GS->knifeItems[kGemKnife].currency, PriceGems);
    }
    void selectKnife(int k) { main->shopSubView->selectedIndex = k; }
    // The knife page, as its button on the shop hub opens it.
    void openKnifePage() {
        main->createShopSubView(ScreenShopKnife);
        ASSERT_EQ(GS->topScreen(), ScreenShopKnife);
    }
    size_t send(int type, int value, int value2, int state) {
        GS->doGetChangeValue(type, value, value2, state);
        return env.http.count() - 1;
    }
    int32_t savedKnife() const {
        std::vector<char> saved = webtest::readFile(savePath("game4.dat"));
        int32_t knife = -1;
        if (saved.size() == 336) std::memcpy(&knife, saved.data() + 280, 4);
        return knife;
    }
};

TEST_F(TransactionReactionTest, EveryStateShowsThePopupItsResultCallsFor) {
    const int states[] = {StateNoShow,   StateWheelPrize, StateNickname, StateEnergyRegen, StateEntryFee,
                          StateWin,      StateLose,       StateBuyPack,  StateGemPack,     StateDailyBonus,
                          StateAdReward, StateRateReward, StateKnifeBuy, StateSpecialBuy,  StateQuestReward,
                          StateCoinSpin, StateGemSpin};
    // "101" names a shortage only for the four spends that check it; every other failure is the
    // network popup, one per transaction.
    auto refusal = [](int state) -> int {
        switch (state) {
            case StateBuyPack:
            case StateGemSpin:
                return PopupNoGem;
            case StateKnifeBuy:  // a knife priced in coins is selected
            case StateCoinSpin:
                return PopupNoCoin;
            default:
                return PopupNetworkError;
        }
    };
    GS->adRewardKind = 0;  // no ad message here; the messages have their own test
    for (int state : states) {
        for (const char* result : {"100", "101", "102", "", "garbage"}) {
            SCOPED_TRACE("state " + std::to_string(state) + " result " + result);
            selectKnife(kCoinKnife);
            size_t i = send(ProcCoin, 0, 0, state);
            reply(i, std::string(result) == "garbage" ? "<RESPONSE" : procReply(result));
            std::vector<int> expected;
            if (std::string(result) == "101") expected = {refusal(state)};
            if (std::string(result) != "100" && std::string(result) != "101") expected = {PopupNetworkError};
            EXPECT_EQ(popupCodes(), expected);
            EXPECT_FALSE(GS->loadingShown);
            closePopups();
            EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
        }
    }
}

TEST_F(TransactionReactionTest, RefusedKnifeNamesTheShortageOfItsCurrency) {
    struct Case {
        int knife;
        std::vector<int> popups;
    } cases[] = {{kCoinKnife, {PopupNoCoin}}, {kGemKnife, {PopupNoGem}}, {-1, {PopupNetworkError}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knife);
        selectKnife(c.knife);
        size_t i = send(ProcKnifeByCoin, 10000, c.knife, StateKnifeBuy);
        selectKnife(kGemKnife == c.knife ? kCoinKnife : kGemKnife);  // the page moved on meanwhile
        reply(i, procReply("101", 77));
        EXPECT_EQ(popupCodes(), c.popups);
        EXPECT_EQ(GS->coin, 77) << "the refusal's balances are kept";
        EXPECT_EQ(main->coinNumber->value, 77u) << "and drawn";
        closePopups();
    }
}

TEST_F(TransactionReactionTest, BoughtKnifeIsEquippedAndItsPageClosedOnlyIfStillOnTop) {
    // Bought from its page: equipped, saved, the page closed.
    openKnifePage();
    selectKnife(kGemKnife);
    reply(send(ProcKnifeByGem, 100, kGemKnife, StateKnifeBuy), procReply("100"));
    EXPECT_EQ(GS->saveBlock.knifeIndex, kGemKnife);
    EXPECT_EQ(GS->knifeImage, GS->knifeItems[kGemKnife].image);
    EXPECT_EQ(savedKnife(), kGemKnife);
    EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
    EXPECT_TRUE(popupCodes().empty());

    // The player left the page before the reply: still equipped, and nothing else is closed (the
    // back key on home would have asked whether to leave the game).
    openKnifePage();
    selectKnife(kCoinKnife);
    size_t i = send(ProcKnifeByCoin, 10000, kCoinKnife, StateKnifeBuy);
    back();
    ASSERT_EQ(stack(), std::vector<int>{ScreenHome});
    reply(i, procReply("100"));
    EXPECT_EQ(GS->saveBlock.knifeIndex, kCoinKnife);
    EXPECT_EQ(savedKnife(), kCoinKnife);
    EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
    EXPECT_TRUE(popupCodes().empty());
}

TEST_F(TransactionReactionTest, TwoTransactionsInFlightAreEachJudgedByTheirOwnState) {
    GS->energy = 9;
    // The energy clock credits a point while a knife purchase is out, in either order of replies.
    for (bool knifeFirst : {true, false}) {
        SCOPED_TRACE(knifeFirst ? "knife reply first" : "energy reply first");
        GS->saveBlock.knifeIndex = 0;
        openKnifePage();
        selectKnife(kCoinKnife);
        size_t knife = send(ProcKnifeByCoin, 10000, kCoinKnife, StateKnifeBuy);
        size_t energy = send(ProcEnergy, 1, 0, StateEnergyRegen);
        reply(knifeFirst ? knife : energy, procReply("100"));
        reply(knifeFirst ? energy : knife, procReply("100"));
        EXPECT_EQ(GS->saveBlock.knifeIndex, kCoinKnife) << "a bought knife is always equipped";
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
        EXPECT_TRUE(popupCodes().empty());
    }

    // A coin spin is out when the energy clock's transaction starts. Its reply is the spin's: a
    // refusal names the coins (judged as the energy credit it would be the network popup)...
    size_t spin = send(ProcCoin, -10000, 0, StateCoinSpin);
    size_t energy = send(ProcEnergy, 1, 0, StateEnergyRegen);
    reply(energy, procReply("100"));
    EXPECT_TRUE(popupCodes().empty());
    reply(spin, procReply("101"));
    EXPECT_EQ(popupCodes(), std::vector<int>{PopupNoCoin});
    closePopups();

    // ...and a paid spin spins the wheel, even with the energy reply still to come.
    env.platform.logLines.clear();
    spin = send(ProcCoin, -10000, 0, StateCoinSpin);
    energy = send(ProcEnergy, 1, 0, StateEnergyRegen);
    reply(spin, procReply("100", 1));
    EXPECT_TRUE(env.platform.hasLogLine("proc.php: state 20, result \"100\""));
    EXPECT_FALSE(env.platform.hasLogLine("proc.php: state 2,"));
    reply(energy, procReply("102"));
    EXPECT_TRUE(env.platform.hasLogLine("proc.php: state 2, result \"102\""));
    EXPECT_EQ(popupCodes(), std::vector<int>{PopupNetworkError}) << "one popup, for the failed credit";
    EXPECT_EQ(GS->pendingProcState, StateEnergyRegen) << "the last started, for the record";
}

TEST_F(TransactionReactionTest, AdMessageNamesWhatItsOwnRequestCredited) {
    GS->dailyBlock.day = 3;
    GS->dailyRewards[2] = {2, 300};
    struct Case {
        int kind;
        const char* text;
    } cases[] = {{AdCoin, "+ 300 COIN."}, {AdCoin500, "+ 500 COIN."}, {AdGem, "+ 300 GEM."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        GS->adRewardKind = c.kind;
        size_t i = send(ProcCoin, 300, 0, StateAdReward);
        GS->adRewardKind = AdEnergyOne;  // another screen asks for an ad meanwhile
        GS->dailyBlock.day = 1;
        reply(i, procReply("100"));
        ASSERT_EQ(popupCodes(), std::vector<int>{PopupText});
        EXPECT_EQ(GS->openPopups.back().get()->messageText->getString(), c.text);
        closePopups();
        GS->dailyBlock.day = 3;
    }
}

TEST_F(TransactionReactionTest, RenameUpdatesTheHomePanelAndClosesTheProfileOnlyIfOnTop) {
    GS->pushScreen(ScreenMyInfo);
    reply(send(ProcNickname, 0, 0, StateNickname), procReply("100"));
    EXPECT_EQ(main->homeView->nicknameText->getString(), "Guest0042");
    EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
    EXPECT_TRUE(popupCodes().empty()) << "not the leave-the-game question";
    // A quest reward paid after its screen was closed rebuilds nothing and shows nothing.
    main->createQuestView();
    size_t i = send(ProcCoin, 500, 3, StateQuestReward);
    back();
    reply(i, procReply("100"));
    EXPECT_EQ(main->questView, nullptr);
    EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
    EXPECT_TRUE(popupCodes().empty());
}

}  // namespace
