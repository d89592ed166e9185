#include "ui/PopupView.h"

#include "bridge/JniBridge.h"
#include "economy/DateCheckView.h"
#include "economy/ShopSpecialView.h"
#include "economy/ShopSubView.h"
#include "engine/Director.h"
#include "engine/Platform.h"
#include "engine/Sprite.h"
#include "engine/ui/Layout.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MatchView.h"
#include "match/ResultView.h"
#include "scene/GameScene.h"
#include "scene/GameSettings.h"
#include "text/TextTable.h"
#include "ui/CustomButton.h"

using namespace engine;
using TouchType = ui::Widget::TouchEventType;

namespace {

enum ButtonTag { TagCancel = 10, TagOk = 20, TagCoinAd = 30, TagEnergyAd = 40, TagShop = 50, TagClose = 60 };

bool isWebLink(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

PopupView::~PopupView() = default;

PopupView* PopupView::createView() {
    auto* view = new PopupView();
    return engine::autoreleasedOrNull(view, view->init());
}

void PopupView::setData() {
    setContentSize(Size(720, 1280));
    ui::Layout* dim = ui::Layout::create();
    dim->setPosition(0, 0);
    dim->setAnchorPoint(Vec2::ZERO);
    dim->setContentSize(Size(720, 1280));
    dim->setTouchEnabled(true);
    dim->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
    dim->setBackGroundColor(Color3B::BLACK);
    dim->setBackGroundColorOpacity(200);
    addChild(dim);

    Sprite* box = Sprite::createWithSpriteFrameName("Popup_bg.png");
    if (!box) box = Sprite::create();
    box->setAnchorPoint(Vec2::ZERO);
    box->setPosition(37, 528);
    addChild(box);

    messageText = ui::Text::create("", "", 30);
    messageText->setTextHorizontalAlignment(TextHAlignment::Center);
    messageText->setTextVerticalAlignment(TextVAlignment::Center);
    messageText->setTextColor(Color4B::WHITE);
    messageText->setAnchorPoint(Vec2(0.5f, 0.5f));
    messageText->setPosition(323, 236);
    messageText->setTextAreaSize(Size(580, 0));
    box->addChild(messageText);

    auto button = [this](const char* frame, Vec2 anchor, Vec2 at, int tag, Node* parent) {
        CustomButton* b = CustomButton::createButton(frame, frame, "", ui::Widget::TextureResType::PLIST);
        b->setAnchorPoint(anchor);
        b->setPositionM(at);
        b->addTouchEventListener([this](Ref* s, TouchType t) { touchEvent(s, t); });
        b->setPressedActionEnabled(true);
        b->setTag(tag);
        parent->addChild(b);
        return b;
    };
    okPairButton = button("Btm_ok.png", Vec2::ZERO, Vec2(108, 32), TagOk, box);
    cancelButton = button("Btm_cancel.png", Vec2::ZERO, Vec2(340, 32), TagCancel, box);
    okSingleButton =
        button("Btm_ok.png", Vec2(0.5f, 0), Vec2(box->getContentSize().width / 2, 32), TagOk, box);
    coinAdButton = button("btn_ad_free_coin.png", Vec2::ZERO, Vec2(108, 32), TagCoinAd, box);
    energyAdButton = button("btn_ad_free_energy.png", Vec2::ZERO, Vec2(340, 32), TagEnergyAd, box);
    shopButton = button("btn_ad_free_shop.png", Vec2::ZERO, Vec2(108, 32), TagShop, box);
    closeButton = button("btn_x.png", Vec2::ZERO, Vec2(616, 896), TagClose, this);
    closeButton->setVisible(false);
}

void PopupView::hideButtons() {
    for (CustomButton* b :
         {okPairButton, cancelButton, okSingleButton, coinAdButton, energyAdButton, shopButton, closeButton})
        b->setVisible(false);
}

void PopupView::setPopup(int code, int) {
    popupCode = code;
    hideButtons();
    messageText->setString("");
    if (code == PopupNotice) {
        messageText->setString(GS->noticeMessage);
    } else if (code >= 0 && code < kPopupMessageCount) {
        messageText->setString(popupMessages[textRow(GS->saveBlock.language)][code]);
    }

    // Two bottom buttons of the "get more" popups, placed again from their left edges.
    auto pair = [](CustomButton* first, CustomButton* second) {
        for (CustomButton* b : {first, second}) {
            b->setVisible(true);
            b->setAnchorPoint(Vec2::ZERO);
        }
        first->setPositionM(Vec2(62, 32));
        second->setPositionM(Vec2(340, 32));
    };
    switch (code) {
        case PopupExit:
        case PopupRate:
        case PopupBuyCoin:
        case PopupBuyGem:
        case PopupBuyEnergy:
        case PopupBuyKnife:
        case PopupBuyItem:
        case PopupNoGem:
        case PopupDoubleReward:
        case PopupRateReward:
            okPairButton->setVisible(true);
            cancelButton->setVisible(true);
            break;
        case PopupNotice:
            if (GS->linkYn == 1) {
                okPairButton->setVisible(true);
                cancelButton->setVisible(true);
            } else {
                okSingleButton->setVisible(true);
            }
            break;
        case PopupFreeCharge:
            closeButton->setVisible(true);
            pair(coinAdButton, energyAdButton);
            break;
        case PopupNoEnergy:
            closeButton->setVisible(true);
            pair(energyAdButton, shopButton);
            break;
        case PopupNoCoin:
            closeButton->setVisible(true);
            pair(coinAdButton, shopButton);
            break;
        default:
            okSingleButton->setVisible(true);
            break;
    }
}

void PopupView::setPopup(int code, const char* text) {
    popupCode = code;
    messageText->setString(text ? text : "");
    hideButtons();
    okSingleButton->setVisible(true);
}

// Closing goes through the scene's back key, which pops this popup's screen and removes it.
void PopupView::close() {
    GS->onKeyReleased(KeyCode::Back, nullptr);
}

void PopupView::openStorePage() {
    platform().openURL(GameSettings::get().storeUrl());
}

void PopupView::askForRewardedAd(int rewardKind) {
    GS->adRewardKind = rewardKind;
    JavaJniCallTapjoy(GS->admobMode != 0 ? TapjoyRewardedAdAlt : TapjoyRewardedAd, GS->adRewardKind);
}

void PopupView::touchEvent(Ref* sender, TouchType type) {
    if (type != TouchType::ENDED) return;
    MainView* main = GS->mainView;
    switch (static_cast<Node*>(sender)->getTag()) {
        case TagCancel:
        case TagClose:
            close();
            if (popupCode == PopupDoubleReward && main && main->dateCheckView) main->dateCheckView->close();
            break;
        case TagCoinAd:
            GS->openLoadingView();
            GS->adRewardKind = AdCoin500;
            close();
            askForRewardedAd(AdCoin500);
            break;
        case TagEnergyAd:
            GS->openLoadingView();
            GS->adRewardKind = AdEnergyOne;
            close();
            GS->energyAdFlag = 0;
            askForRewardedAd(AdEnergyOne);
            break;
        case TagShop:
            close();
            if (main && popupCode == PopupNoCoin) main->menuCoinCallback(nullptr);
            if (main && popupCode == PopupNoEnergy) main->menuEnergyCallback(nullptr);
            break;
        case TagOk:
            okAction();
            break;
        default:
            break;
    }
}

void PopupView::okAction() {
    MainView* main = GS->mainView;
    // The shop's selection indexes the pack tables: a stale one sends nothing.
    auto pack = [&](int count) {
        int i = (main && main->shopSubView) ? main->shopSubView->selectedIndex : -1;
        return (i >= 0 && i < count) ? i : -1;
    };
    switch (popupCode) {
        case PopupNetworkError:
            if (GS->pendingRequest == RequestDevice) GS->doGetDeviceID();
            close();
            break;
        case PopupExit:
            Director::getInstance()->end();
            platform().exitProcess(1);
            break;
        case PopupUpdate:
            openStorePage();  // the popup stays open
            break;
        case PopupRate:
            GS->saveBlock.rated = 1;
            GS->saveData();
            openStorePage();
            close();
            break;
        case PopupBuyCoin:
            if (int i = pack(6); i >= 0)
                GS->doGetChangeValue(ProcBuyCoin, GS->coinGoods[i].price, StateBuyPack);
            close();
            break;
        case PopupBuyGem:
            if (int i = pack(6); i >= 0) GS->doGetChangeValue(ProcGem, GS->gemGoods[i].amount, StateGemPack);
            close();
            break;
        case PopupBuyEnergy:
            if (int i = pack(4); i >= 0)
                GS->doGetChangeValue(ProcBuyEnergy, GS->energyGoods[i].price, StateBuyPack);
            close();
            break;
        case PopupBuyKnife:
            if (int k = pack(kKnifeKinds); k >= 0) {
                const shopItem& knife = GS->knifeItems[k];
                if (knife.currency == PriceGems)
                    GS->doGetChangeValue(ProcKnifeByGem, knife.price, k, StateKnifeBuy);
                if (knife.currency == PriceCoins)
                    GS->doGetChangeValue(ProcKnifeByCoin, knife.price, k, StateKnifeBuy);
            }
            close();
            break;
        case PopupBuyItem:
            if (main && main->shopSpecialView)
                GS->doGetChangeValue(ProcSpecial, main->shopSpecialView->selectedIndex, StateSpecialBuy);
            close();
            break;
        case PopupNoGem:
            close();
            if (main) main->menuGemCallback(nullptr);
            break;
        case PopupDoubleReward: {
            if (main && main->dateCheckView) main->dateCheckView->close();
            GS->openLoadingView();
            const DailyReward* today = GS->todaysDailyReward();
            int kind = today ? today->type : 0;
            GS->adRewardKind = kind;
            if (kind >= AdGem && kind <= AdEnergy) askForRewardedAd(kind);
            close();
            break;
        }
        case PopupRateReward:
            GS->doGetChangeValue(ProcEnergy, 5, StateRateReward);
            GS->saveBlock.rated = 1;
            GS->saveData();
            openStorePage();
            close();
            break;
        case PopupOpponentLeft:
            leaveMatch();
            close();
            break;
        case PopupNotice:
            // Only a web link is handed to the system; anything else from the server is ignored.
            if (GS->linkYn == 1 && isWebLink(GS->linkUrl)) platform().openURL(GS->linkUrl);
            close();
            break;
        default:
            close();
            break;
    }
}

void PopupView::leaveMatch() {
    int below = GS->screenDepth > 0 ? GS->screenStack[GS->screenDepth - 1] : -1;
    MainView* main = GS->mainView;
    HomeView* home = main ? main->homeView : nullptr;
    if (below == ScreenMatching) {
        GS->sendPlayerToServer(MsgLeave, 0);
        GS->channel = -1;
        GS->stake = -1;
        GS->unschedule(&GameScene::waitingTime);
        if (home && home->channelPanel) home->channelPanel->setVisible(true);
        if (home && home->matchView) {
            home->matchView->removeFromParent();
            home->matchView = nullptr;
        }
        if (main) main->showMenu();
    }
    if (below == ScreenResult) {
        GS->rematchStarted = GS->rematchByP1 = GS->rematchByP2 = false;
        if (ResultView* result = GS->resultView.get()) result->removeFromParent();
        GS->resultView.reset();
        GS->sendPlayerData(RelayLeft, 0, 0, 0, 0);
        GS->sendPlayerToServer(MsgLeave, 0);
        if (home && home->channelPanel) home->channelPanel->setVisible(true);
        if (main) main->showMenu();
    }
}
