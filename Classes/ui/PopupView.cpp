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
#include "match/ResultView.h"
#include "scene/GameScene.h"
#include "scene/GameSettings.h"
#include "text/TextTable.h"
#include "ui/CustomButton.h"
#include "ui/UiKit.h"

using namespace engine;
using TouchType = ui::Widget::TouchEventType;

namespace {

enum ButtonTag { TagCancel = 10, TagOk = 20, TagCoinAd = 30, TagEnergyAd = 40, TagShop = 50, TagClose = 60 };

bool isWebLink(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Whether the matchmaking or the result screen is still drawn (their views leave when the player
// leaves them).
bool matchmakingShown(const GameScene& s) {
    return s.mainView && s.mainView->homeView && s.mainView->homeView->matchView;
}

bool resultShown(const GameScene& s) {
    const ResultView* view = s.resultView.get();
    return view && view->getParent();
}

// The newest popup that is still there.
const PopupView* newestPopup(const GameScene& s) {
    for (auto it = s.openPopups.rbegin(); it != s.openPopups.rend(); ++it)
        if (const PopupView* view = it->get()) return view;
    return nullptr;
}

// The newest popup goes. The opponent-left popup has one answer however it is closed (its OK or
// the back key): the matchmaking or result screen under it is left. The matchmaking or result
// entry under a popup goes too once that screen has been left; while the screen is still drawn
// its entry stays, so the stack keeps saying what is on screen and the back key still asks that
// screen (paired matchmaking refuses it).
void closePopup(GameScene& s, int) {
    const PopupView* closing = newestPopup(s);
    bool opponentGone = closing && closing->popupCode == PopupOpponentLeft;
    s.closePopupOnTop();
    if (opponentGone) s.leaveMatch(s.topScreen(), GameScene::LeaveBy::OpponentLeft);
    if (s.topScreen() == ScreenMatching && !matchmakingShown(s)) s.popScreen();
    if (s.topScreen() == ScreenResult && !resultShown(s)) s.popScreen();
}

}  // namespace

void PopupView::registerScreens(ScreenClosers& closers) {
    closers.onClose(ScreenPopup, closePopup);
}

PopupView::~PopupView() = default;

PopupView* PopupView::createView() {
    auto* view = new PopupView();
    return engine::autoreleasedOrNull(view, view->init());
}

void PopupView::setData() {
    setContentSize(Size(720, 1280));
    // The screen dims, and nothing below the popup can be touched.
    addChild(uikit::fullScreenLayer(Color3B::BLACK, 200, true));

    Sprite* box = uikit::frameSprite("Popup_bg.png");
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
        return CustomButton::createFrameButton(
            frame, anchor, at, tag, [this](Ref* s, TouchType t) { touchEvent(s, t); }, parent);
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

namespace {

// The buttons a code shows.
enum class Buttons {
    Ok,          // the lone OK
    OkCancel,    // OK and Cancel
    Notice,      // OK and Cancel when the notice has a link, else the lone OK
    FreeCharge,  // X, ad for coins, ad for energy
    NoEnergy,    // X, ad for energy, shop
    NoCoin,      // X, ad for coins, shop
};

Buttons buttonsOf(int code) {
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
            return Buttons::OkCancel;
        case PopupNotice:
            return Buttons::Notice;
        case PopupFreeCharge:
            return Buttons::FreeCharge;
        case PopupNoEnergy:
            return Buttons::NoEnergy;
        case PopupNoCoin:
            return Buttons::NoCoin;
        default:
            return Buttons::Ok;
    }
}

// The X and two bottom buttons of the "get more" popups, placed again from their left edges.
void showGetMore(CustomButton* close, CustomButton* first, CustomButton* second) {
    close->setVisible(true);
    for (CustomButton* b : {first, second}) {
        b->setVisible(true);
        b->setAnchorPoint(Vec2::ZERO);
    }
    first->setPositionM(Vec2(62, 32));
    second->setPositionM(Vec2(340, 32));
}

}  // namespace

// Codes without a text of their own (the notice aside) show an empty text.
void PopupView::setPopup(int code, int) {
    popupCode = code;
    hideButtons();
    messageText->setString("");
    if (code == PopupNotice) {
        messageText->setString(GS->noticeMessage);
    } else if (code >= 0 && code < kPopupMessageCount) {
        messageText->setString(popupMessages[textRow(GS->saveBlock.language)][code]);
    }
    switch (buttonsOf(code)) {
        case Buttons::Ok:
            okSingleButton->setVisible(true);
            break;
        case Buttons::OkCancel:
            okPairButton->setVisible(true);
            cancelButton->setVisible(true);
            break;
        case Buttons::Notice:
            if (GS->linkYn == 1) {
                okPairButton->setVisible(true);
                cancelButton->setVisible(true);
            } else {
                okSingleButton->setVisible(true);
            }
            break;
        case Buttons::FreeCharge:
            showGetMore(closeButton, coinAdButton, energyAdButton);
            break;
        case Buttons::NoEnergy:
            showGetMore(closeButton, energyAdButton, shopButton);
            break;
        case Buttons::NoCoin:
            showGetMore(closeButton, coinAdButton, shopButton);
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

namespace {

void openStorePage() {
    platform().openURL(GameSettings::get().storeUrl());
}

// The host shows a rewarded ad; what it pays is decided now (adRewardKind) and paid when the host
// reports it watched.
void askForRewardedAd(int rewardKind) {
    GS->adRewardKind = rewardKind;
    JavaJniCallTapjoy(GS->admobMode != 0 ? TapjoyRewardedAdAlt : TapjoyRewardedAd, GS->adRewardKind);
}

// The shop page's selection as an index into a table of count entries, or -1 when there is no
// valid one (then nothing is bought).
int selectedPack(int count) {
    MainView* main = GS->mainView;
    int i = (main && main->shopSubView) ? main->shopSubView->selectedIndex : -1;
    return (i >= 0 && i < count) ? i : -1;
}

// --- What OK does, code by code. Each returns whether the popup still closes afterwards. ---

bool repeatRegistration(PopupView&) {
    if (GS->pendingRequest == RequestDevice) GS->doGetDeviceID();
    return true;
}

bool leaveGame(PopupView&) {
    Director::getInstance()->end();
    platform().exitProcess(1);
    return false;
}

bool openStoreAndStay(PopupView&) {
    openStorePage();
    return false;
}

bool rate(PopupView&) {
    GS->saveBlock.rated = 1;
    GS->saveData();
    openStorePage();
    return true;
}

bool buyCoinPack(PopupView&) {
    if (int i = selectedPack(6); i >= 0)
        GS->doGetChangeValue(ProcBuyCoin, GS->coinGoods[i].price, StateBuyPack);
    return true;
}

bool buyGemPack(PopupView&) {
    if (int i = selectedPack(6); i >= 0) GS->doGetChangeValue(ProcGem, GS->gemGoods[i].amount, StateGemPack);
    return true;
}

bool buyEnergyPack(PopupView&) {
    if (int i = selectedPack(4); i >= 0)
        GS->doGetChangeValue(ProcBuyEnergy, GS->energyGoods[i].price, StateBuyPack);
    return true;
}

// A knife sold for money (or anything but gems and coins) is not bought here.
bool buyKnife(PopupView&) {
    if (int k = selectedPack(kKnifeKinds); k >= 0) {
        const shopItem& knife = GS->knifeItems[k];
        if (knife.currency == PriceGems) GS->doGetChangeValue(ProcKnifeByGem, knife.price, k, StateKnifeBuy);
        if (knife.currency == PriceCoins)
            GS->doGetChangeValue(ProcKnifeByCoin, knife.price, k, StateKnifeBuy);
    }
    return true;
}

bool buyOffer(PopupView&) {
    MainView* main = GS->mainView;
    if (main && main->shopSpecialView)
        GS->doGetChangeValue(ProcSpecial, main->shopSpecialView->selectedIndex, StateSpecialBuy);
    return true;
}

// Closes first, then opens the gem page.
bool goBuyGems(PopupView& popup) {
    popup.close();
    if (GS->mainView) GS->mainView->menuGemCallback(nullptr);
    return false;
}

// Today's reward once more for watching an ad: the daily bonus under the popup closes too. The ad
// is asked for whatever today's reward is, since only the host's answer hides the overlay; a
// reward type other than gems, coins or energy (and no check-in yet) pays nothing when watched.
bool watchForDoubleReward(PopupView&) {
    MainView* main = GS->mainView;
    if (main && main->dateCheckView) main->dateCheckView->close();
    GS->openLoadingView();
    const DailyReward* today = GS->todaysDailyReward();
    int type = today ? today->type : 0;
    askForRewardedAd(type >= AdGem && type <= AdEnergy ? type : 0);
    return true;
}

bool rateForReward(PopupView& popup) {
    GS->doGetChangeValue(ProcEnergy, 5, StateRateReward);
    return rate(popup);
}

// Only a web link is handed to the system; anything else from the server is ignored.
bool openNoticeLink(PopupView&) {
    if (GS->linkYn == 1 && isWebLink(GS->linkUrl)) platform().openURL(GS->linkUrl);
    return true;
}

struct OkAction {
    int code;
    bool (*act)(PopupView&);
};

// Codes that are not listed only close.
const OkAction kOkActions[] = {
    {PopupNetworkError, repeatRegistration},
    {PopupExit, leaveGame},
    {PopupUpdate, openStoreAndStay},
    {PopupRate, rate},
    {PopupBuyCoin, buyCoinPack},
    {PopupBuyGem, buyGemPack},
    {PopupBuyEnergy, buyEnergyPack},
    {PopupBuyKnife, buyKnife},
    {PopupBuyItem, buyOffer},
    {PopupNoGem, goBuyGems},
    {PopupDoubleReward, watchForDoubleReward},
    {PopupRateReward, rateForReward},
    {PopupNotice, openNoticeLink},
};

}  // namespace

void PopupView::okAction() {
    bool closes = true;
    for (const OkAction& a : kOkActions)
        if (a.code == popupCode) closes = a.act(*this);
    if (closes) close();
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
