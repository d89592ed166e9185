// What the message popup's buttons do, tapped through the real touch dispatch: the purchases
// they send (read back from the request body), the registration they repeat, and the screens
// they close on their way out.
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "economy/DateCheckView.h"
#include "economy/ShopSpecialView.h"
#include "economy/ShopSubView.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MatchView.h"
#include "match/ResultView.h"
#include "scene/GameSettings.h"
#include "ui/CustomButton.h"
#include "ui/LoadingView.h"
#include "ui/PopupView.h"

using namespace engine;
using namespace webtest;

namespace {

// A view of the lobby that has no factory of its own yet, added under parent.
template <class View>
View* makeView(Node* parent) {
    auto* view = new View();
    view = autoreleasedOrNull(view, view->init());
    parent->addChild(view);
    return view;
}

// A transaction as its request body gives it.
class PopupActionsTest : public WebTest {
  protected:
    MainView* main = nullptr;

    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;
        registerFrame("Popup_bg.png", 646, 460);
        for (const char* f : {"Btm_ok.png", "Btm_cancel.png"}) registerFrame(f, 200, 80);
        GS->loadingView->setVisible(false);
        GS->saveBlock.language = 1;
        GS->userToken = "u0042";
        // The lobby as far as it exists: its shell with the shop's two selection pages.
        main = MainView::createView();
        GS->addChild(main);
        GS->mainView = main;
        main->shopSubView = makeView<ShopSubView>(main);
        main->shopSpecialView = makeView<ShopSpecialView>(main);
        setStack({ScreenHome});
    }
    void setStack(const std::vector<int>& ids) {
        std::fill(std::begin(GS->screenStack), std::end(GS->screenStack), 0);
        int i = 0;
        for (int id : ids) GS->screenStack[i++] = id;
        GS->screenDepth = i - 1;
    }
    PopupView* open(int code) {
        GS->setPopup(code);
        return GS->openPopups.back().get();
    }
    int popupsInScene() const {
        int n = 0;
        for (Node* child : GS->getChildren()) n += dynamic_cast<PopupView*>(child) != nullptr;
        return n;
    }
    // A tap on the middle of the button, through the real touch dispatch.
    void tap(CustomButton* button) {
        ASSERT_TRUE(button->isVisible());
        Size s = button->getContentSize();
        Vec2 at = button->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
        env.tap(at.x, at.y);
    }
    // Transaction request i, read back from its body.
    Sent transaction(size_t i) const {
        EXPECT_NE(env.http.request(i).url.find("/tz/view/api/proc.php"), std::string::npos);
        nlohmann::json body = nlohmann::json::parse(json(i), nullptr, false);
        if (!body.is_object()) {
            ADD_FAILURE() << "not a JSON body: " << json(i);
            return {};
        }
        EXPECT_EQ(body["DEVICE_TOKEN"], "u0042");
        auto field = [&](const char* name) { return std::stoi(body[name].get<std::string>()); };
        return {field("PROC_TYPE"), field("PROC_VALUE"), field("PROC_VALUE2"), field("PROC_STATE")};
    }
};

TEST_F(PopupActionsTest, NetworkErrorOkRepeatsOnlyTheRegistration) {
    GS->deviceToken = "device-token-0001";
    struct Case {
        int pending;
        bool repeats;
    } cases[] = {{20, true}, {40, false}, {10, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        GS->pendingRequest = c.pending;
        size_t before = env.http.count();
        tap(open(PopupNetworkError)->okSingleButton);
        ASSERT_EQ(env.http.count() - before, c.repeats ? 1u : 0u);
        if (c.repeats) {
            EXPECT_NE(env.http.request(before).url.find("/tz/view/api/device.php"), std::string::npos);
            nlohmann::json body = nlohmann::json::parse(json(before), nullptr, false);
            ASSERT_TRUE(body.is_object()) << json(before);
            EXPECT_EQ(body["DEVICE_TOKEN"], "device-token-0001");
        }
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
        EXPECT_EQ(popupsInScene(), 0);
    }
}

TEST_F(PopupActionsTest, PurchaseOksSendTheirTransactionAndClose) {
    GS->knifeItems[4].currency = 3;  // a knife sold for cash: the store sells it, not the server
    struct Case {
        const char* name;
        int code, selected;  // the shop page's selection (the offers page's for code 20)
        std::vector<Sent> sent;
    } cases[] = {
        {"coin pack 3 for its gem price", 15, 2, {{2, 50, 0, 6}}},
        {"gem pack 3 by its amount", 16, 2, {{7, 250, 0, 7}}},
        {"energy pack 3 for its gem price", 17, 2, {{1, 2, 0, 6}}},
        {"a selection past the energy packs", 17, 4, {}},
        {"a knife sold for gems", 19, 5, {{16, 10, 5, 17}}},
        {"a knife sold for coins", 19, 3, {{17, 200000, 3, 17}}},
        {"a knife sold for cash", 19, 4, {}},
        {"a special offer", 20, 3, {{18, 3, 0, 18}}},
    };
    const std::vector<int> shop = {ScreenHome, ScreenShop, ScreenShopCoin};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setStack(shop);
        main->shopSubView->selectedIndex = c.code == PopupBuyItem ? 0 : c.selected;
        main->shopSpecialView->selectedIndex = c.code == PopupBuyItem ? c.selected : 0;
        size_t before = env.http.count();
        tap(open(c.code)->okPairButton);
        std::vector<Sent> sent;
        for (size_t i = before; i < env.http.count(); ++i) sent.push_back(transaction(i));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(stack(), shop) << "the popup closed, and only the popup";
        EXPECT_EQ(popupsInScene(), 0);
    }
}

TEST_F(PopupActionsTest, RateRewardOkPaysFiveEnergyRecordsTheRatingAndOpensTheStore) {
    tap(open(PopupRateReward)->okPairButton);
    ASSERT_EQ(env.http.count(), 1u);
    EXPECT_EQ(transaction(0), (Sent{4, 5, 0, 15}));
    EXPECT_EQ(GS->saveBlock.rated, 1);
    std::vector<char> saved = readFile(savePath("game4.dat"));
    ASSERT_EQ(saved.size(), 336u);
    int32_t rated = 0;
    std::memcpy(&rated, saved.data() + 320, 4);
    EXPECT_EQ(rated, 1);
    EXPECT_EQ(env.platform.openedURLs, std::vector<std::string>{GameSettings::get().storeUrl()});
    EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
    EXPECT_EQ(popupsInScene(), 0);
}

TEST_F(PopupActionsTest, NoGemOkClosesOnceThenOpensTheGemPage) {
    setStack({ScreenHome, ScreenShop, ScreenShopKnife});
    WeakPtr<PopupView> popup(open(PopupNoGem));
    tap(popup->okPairButton);
    // The gem page takes the knife page's place (pages replace one another).
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenShop, ScreenShopGem}));
    EXPECT_TRUE(main->shopSubView->isVisible());
    EXPECT_EQ(popupsInScene(), 0);
    env.step();
    EXPECT_EQ(popup.get(), nullptr);
    EXPECT_EQ(env.http.count(), 0u);

    // Over an older popup: a second close would have taken the older one too.
    setStack({ScreenHome});
    WeakPtr<PopupView> older(open(PopupSaved));
    tap(open(PopupNoGem)->okPairButton);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenPopup, ScreenShopGem}));
    EXPECT_EQ(popupsInScene(), 1);
    EXPECT_NE(older.get(), nullptr);
}

TEST_F(PopupActionsTest, DoubleRewardCancelAndXCloseTheDailyBonusToo) {
    // The X is not shown for this code; its handler is the one Cancel uses and is called as is.
    for (bool viaX : {false, true}) {
        SCOPED_TRACE(viaX ? "X" : "Cancel");
        setStack({ScreenHome, ScreenDailyBonus});
        main->dateCheckView = makeView<DateCheckView>(main);
        WeakPtr<DateCheckView> bonus(main->dateCheckView);
        PopupView* popup = open(PopupDoubleReward);
        if (viaX)
            popup->touchEvent(popup->closeButton, ui::Widget::TouchEventType::ENDED);
        else
            tap(popup->cancelButton);
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
        EXPECT_EQ(main->dateCheckView, nullptr);
        EXPECT_EQ(popupsInScene(), 0);
        env.step();
        EXPECT_EQ(bonus.get(), nullptr) << "the daily-bonus view is gone";
        EXPECT_EQ(host.count("tapjoy"), 0) << "no ad is asked for";
        EXPECT_FALSE(GS->loadingShown);
    }
}

TEST_F(PopupActionsTest, OpponentLeftOkLeavesMatchmakingOrTheResult) {
    HomeView* home = HomeView::createView();
    main->addChild(home);
    main->homeView = home;
    home->channelPanel = Node::create();
    home->addChild(home->channelPanel);

    // From matchmaking: the channel and stake are given up, the wait ends and the channels show.
    setStack({ScreenHome, ScreenChannels, ScreenMatching});
    home->channelPanel->setVisible(false);
    home->matchView = makeView<MatchView>(home);
    WeakPtr<MatchView> match(home->matchView);
    GS->channel = 3;
    GS->stake = 100;
    GS->schedule(&GameScene::waitingTime, 1.0f);
    tap(open(PopupOpponentLeft)->okSingleButton);
    EXPECT_EQ(GS->channel, -1);
    EXPECT_EQ(GS->stake, -1);
    EXPECT_FALSE(GS->isScheduled(&GameScene::waitingTime));
    EXPECT_TRUE(home->channelPanel->isVisible());
    EXPECT_EQ(home->matchView, nullptr);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels}));
    EXPECT_EQ(popupsInScene(), 0);
    env.step();
    EXPECT_EQ(match.get(), nullptr);

    // From the result: the result view goes with the rematch, and the channels show.
    setStack({ScreenHome, ScreenChannels, ScreenResult});
    home->channelPanel->setVisible(false);
    GS->resultView = makeView<ResultView>(GS);
    WeakPtr<ResultView> result(GS->resultView.get());
    GS->rematchStarted = GS->rematchByP1 = GS->rematchByP2 = true;
    tap(open(PopupOpponentLeft)->okSingleButton);
    EXPECT_EQ(GS->resultView.get(), nullptr);
    EXPECT_FALSE(GS->rematchStarted || GS->rematchByP1 || GS->rematchByP2);
    EXPECT_TRUE(home->channelPanel->isVisible());
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels}));
    EXPECT_EQ(popupsInScene(), 0);
    env.step();
    EXPECT_EQ(result.get(), nullptr) << "removed, not only forgotten";
}

TEST_F(PopupActionsTest, ShopButtonOfTheOutOfEnergyAndCoinPopupsClosesThem) {
    for (int code : {PopupNoEnergy, PopupNoCoin}) {
        SCOPED_TRACE(code);
        setStack({ScreenHome, ScreenChannels});
        tap(open(code)->shopButton);
        int page = code == PopupNoEnergy ? ScreenShopEnergy : ScreenShopCoin;
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, page}));
        EXPECT_TRUE(main->shopSubView->isVisible());
        EXPECT_EQ(popupsInScene(), 0);
        EXPECT_EQ(host.count("tapjoy"), 0) << "the shop, not an ad";
        EXPECT_FALSE(GS->loadingShown);
    }
}

}  // namespace
