/*
 * Runs the lobby's home: a panel with profile, level, equipped knife and mode buttons, a hidden
 * panel of channel pages, and the matchmaking screen placed over them. setData builds both panels
 * once, and the show and set methods later redraw single pieces from the game scene's values. A
 * mode button stores battleMode and startCheck queues the online count; setChannel then fills the
 * pages for that mode, and a page's start button comes back through createMatchView. Most redraws
 * test their pointers, so they do nothing before the panels exist.
 */
#include "lobby/HomeView.h"

#include <algorithm>

#include "lobby/ChannelItem.h"
#include "lobby/MainView.h"
#include "match/MatchView.h"
#include "scene/GameScene.h"
#include "ui/CustomButton.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"
#include "ui/UiKit.h"

using namespace engine;
using uikit::frameSprite;

namespace {

// touchEvent tells the buttons apart by these values alone, so they must stay distinct.
enum HomeButtonTag {
    TagFreeCoins = 10,
    TagQuests = 20,
    TagBattle = 30,
    TagPractice = 40,
    TagKnifeShop = 50,
    TagProfile = 60,
};

// Sizes the tables below and bounds the loop in setChannel. Tables are indexed by channel - 1.
constexpr int kChannels = 10;
// Battle channels: the pot in coins (the entry fee is half of it) and the level that opens it.
constexpr int kBattlePot[kChannels] = {1000,  2000,   5000,   10000,  20000,
                                       50000, 100000, 200000, 500000, 1000000};
// Channel 4, for instance, is entry 3 and opens at level 10. A 0 leaves the channel open to
// everyone.
constexpr int kBattleMinimumLevel[kChannels] = {0, 0, 3, 10, 15, 20, 25, 30, 35, 40};
// Practice channels: the energy one game costs.
constexpr int kPracticeCost[kChannels] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2};

// The whole percent the gauge shows, 0..100 (a value outside that range cannot come from the
// level curve; it is held at the edge rather than converted out of range).
uint32_t wholePercent(float percent) {
    // Written as a negated comparison because every comparison with NaN is false; percent <= 0
    // would let NaN through to the conversion.
    if (!(percent > 0)) return 0;  // also NaN
    // The fraction is cut, not rounded: 73.9 gives 73, and 120 is held at 100.
    return static_cast<uint32_t>(std::min(percent, 100.0f));
}

// The digits have no value until the caller's setData. The anchor and position are set once, so
// later redraws only need to change the value.
NumberSprite* number(Node* parent, Vec2 anchor, Vec2 at) {
    NumberSprite* n = NumberSprite::createSprite();
    n->setAnchorPoint(anchor);
    n->setPosition(at);
    parent->addChild(n);
    return n;
}

// Whether quest kind k (0 shop buys, 1 battles, 2 levels, 3 ads) has a reward to claim. The
// step and count come from the server: a step outside its table, or one at or past the count
// (all steps done), never counts. Shop buys must meet their goal exactly.
bool questClaimable(const GameScene& s, int k) {
    const QuestStep* tables[4] = {s.questShop, s.questBattle, s.questLevel, s.questAd};
    constexpr int kTableSize[4] = {4, 10, 12, 10};
    // Progress entries sit one higher than the tables: shop buys, kind 0, are in questProgress[1],
    // and ads, kind 3, in questProgress[4].
    const QuestProgress& p = s.questProgress[k + 1];
    // This must come before the table is read, since step is used as an index right after. With 10
    // steps the last valid step is 9; step 10 means all are done and returns false.
    if (p.step < 0 || p.step >= s.questStepCount[k] || p.step >= kTableSize[k]) return false;
    int goal = tables[k][p.step].goal;
    // With a goal of 5, a progress of 7 counts for battles, levels and ads, but not for shop buys.
    return k == 0 ? p.progress == goal : p.progress >= goal;
}

// Back from the channel pages: the home panel again, with the Home tab, and the popped entry is
// cleared.
void closeChannels(GameScene& s, int poppedIndex) {
    if (MainView* main = s.mainView) {
        if (main->homeView) main->homeView->showHomePanel();
        main->setHomeBtn(1);
    }
    // Cleared even when there is no main view, so the stack entry goes whether or not there was a
    // panel to redraw.
    s.screenStack[poppedIndex] = 0;
}

// Progress may have changed while another screen covered the home, so the alarm icon is worked out
// afresh each time it is revealed.
void homeOnTopAgain(GameScene& s) {
    if (s.mainView && s.mainView->homeView) s.mainView->homeView->checkQuest();
}

}  // namespace

// Both handlers are free functions that find the home panel through the scene at the moment they
// run, so the registration holds no pointer to any particular HomeView.
void HomeView::registerScreens(ScreenClosers& closers) {
    closers.onClose(ScreenChannels, closeChannels);
    closers.onRevealed(ScreenHome, homeOnTopAgain);
}

HomeView* HomeView::createView() {
    auto* v = new HomeView();
    return engine::autoreleasedOrNull(v, v->init());
}

// A saved index outside the catalogue, such as -1, falls back to knife 0, so callers always get a
// real entry. The result is a reference into the scene's knifeItems, so it shows later changes to
// that knife.
const shopItem& HomeView::equippedKnife() {
    int k = GS->saveBlock.knifeIndex;
    return GS->knifeItems[(k >= 0 && k < kKnifeKinds) ? k : 0];
}

// ============================================================================================
// Building
// ============================================================================================

void HomeView::setData() {
    // The home panel comes first because checkQuest needs the alarm icon made there; without it
    // the check would return at once and the icon would stay hidden.
    buildHomePanel();
    buildChannelPanel();
    checkQuest();
}

// Creates each widget of the home panel and keeps pointers to those that change later. Some are
// filled on the spot through showLevel and showKnifeUses, so the widgets these use must exist
// before the calls.
void HomeView::buildHomePanel() {
    homePanel = Node::create();
    homePanel->setContentSize(Size(720, 1280));
    homePanel->setAnchorPoint(Vec2::ZERO);
    homePanel->setPosition(0, 0);
    addChild(homePanel);
    Node* p = homePanel;

    // Every button made here reports to touchEvent, and only the tag differs.
    auto button = [this, p](const char* frame, Vec2 anchor, Vec2 at, int tag) {
        return CustomButton::createFrameButton(
            frame, anchor, at, tag, [this](Ref* s, ui::Widget::TouchEventType t) { touchEvent(s, t); }, p);
    };

    // The whole card (avatar, flag, name) is the profile button, drawn invisible.
    CustomButton* profile = button("Shop_btn_mask.png", Vec2(0.5f, 0), Vec2(360, 884), TagProfile);
    const Size& mask = profile->getContentSize();
    // The mask is stretched to 260 by 260 whatever its own size: one 130 wide would be scaled by
    // 2. The test avoids dividing by zero when the picture has no size.
    if (mask.width > 0 && mask.height > 0) profile->setScale(260 / mask.width, 260 / mask.height);
    profile->setOpacity(0);

    uikit::placedFrame(p, "Main_Profile_Default.png", Vec2::ZERO, Vec2(289, 930));
    uikit::placedFrame(p, "Main_Profile_Line.png", Vec2::ZERO, Vec2(0, -50));
    // When there is no flag picture for the country code, the card is simply drawn without one.
    if (Sprite* flag = uikit::flagSprite(GS->countryCode)) {
        flag->setScale(0.8333f);
        flag->setAnchorPoint(Vec2::ZERO);
        flag->setPosition(280, 911);
        p->addChild(flag);
    }
    nicknameText = ui::Text::create(GS->myNickname, "", 30);
    nicknameText->setTextColor(Color4B::WHITE);
    nicknameText->setTextHorizontalAlignment(TextHAlignment::Center);
    nicknameText->setAnchorPoint(Vec2(0.5f, 0));
    nicknameText->setPosition(360, 882);
    p->addChild(nicknameText);

    uikit::placedFrame(p, "Main_Level_Bg.png", Vec2::ZERO, Vec2(248, 818));
    levelGauge = ProgressTimer::create(frameSprite("Main_Level_Gauge.png"));
    levelGauge->setType(ProgressTimer::Type::Bar);
    levelGauge->setMidpoint(Vec2::ZERO);
    // With the midpoint at 0 and change only along x, the bar fills from left to right at full
    // height.
    levelGauge->setBarChangeRate(Vec2(1, 0));
    levelGauge->setAnchorPoint(Vec2::ZERO);
    levelGauge->setPosition(253, 821);
    p->addChild(levelGauge);
    uikit::placedFrame(p, "Main_Level_Icon.png", Vec2::ZERO, Vec2(0, -50));
    levelNumber = number(p, Vec2(0.5f, 0), Vec2(259, 824));
    levelPercentNumber = number(p, Vec2(0.5f, 0), Vec2(360, 832));
    // Must run before the percent sign is placed, because the sign's position depends on the width
    // of the digits set here.
    showLevel();
    // The digits are centred on 360, so half their width leads to their right edge: digits 40 wide
    // put the sign at 380.
    uikit::placedFrame(p, "Money_Number_percent.png", Vec2::ZERO,
                       Vec2(360 + levelPercentNumber->getContentSize().width / 2, 832));

    CustomButton* knifeShop = button("Shop_btn_mask.png", Vec2(0.5f, 0), Vec2(360, 590), TagKnifeShop);
    knifeShop->setOpacity(0);
    uikit::placedFrame(p, "Knife_shadow.png", Vec2(0.5f, 0), Vec2(360, 446));
    uikit::placedFrame(p, "Speed_blue.png", Vec2::ZERO, Vec2(187, 615));
    uikit::placedFrame(p, "Number_blue_plus.png", Vec2::ZERO, Vec2(385, 695));
    knifeSpeedNumber = number(p, Vec2::ZERO, Vec2(399, 695));
    knifeUnlimitedSprite =
        uikit::placedFrame(p, "Number_orange_unlimited.png", Vec2(0.5f, 0), Vec2(420, 588));
    knifeUsesNumber = number(p, Vec2(0.5f, 0), Vec2(420, 588));
    // Both uses widgets sit at the same spot and start hidden; showKnifeUses, called below,
    // reveals the one that applies.
    knifeUnlimitedSprite->setVisible(false);
    knifeUsesNumber->setVisible(false);
    // The picture and name come from the scene's knifeImage and knifeNameImage, while speed and
    // uses come from equippedKnife, so those scene values must already describe the equipped
    // knife.
    knifePicture = uikit::placedFrame(p, GS->knifeImage.c_str(), Vec2(0.5f, 0.5f), Vec2(360, 633));
    knifePicture->setRotation(60);
    knifeNameSprite = uikit::placedFrame(p, GS->knifeNameImage.c_str(), Vec2(0.5f, 0), Vec2(360, 510));
    const shopItem& knife = equippedKnife();
    knifeSpeedNumber->setData(NumberKnifeSpeed, 1, static_cast<uint32_t>(knife.speed), true);
    showKnifeUses();

    button("Main_Btn_Freecoin.png", Vec2::ZERO, Vec2(59, 939), TagFreeCoins);
    button("Main_Btn_Quest.png", Vec2::ZERO, Vec2(551, 939), TagQuests);
    button("Main_Btn_Battle.png", Vec2::ZERO, Vec2(167, 345), TagBattle);
    button("Main_Btn_Practice.png", Vec2::ZERO, Vec2(207, 191), TagPractice);
    questAlarmIcon = uikit::placedFrame(p, "quest_alarm_icon.png", Vec2::ZERO, Vec2(618, 1036));
    questAlarmIcon->setVisible(false);
}

// Builds only the frame of the channel screen: the pager is left empty and the panel hidden.
// setChannel adds the pages and showChannelPanel makes them visible.
void HomeView::buildChannelPanel() {
    channelPanel = Node::create();
    channelPanel->setContentSize(Size(720, 1280));
    channelPanel->setAnchorPoint(Vec2::ZERO);
    channelPanel->setPosition(0, 0);
    uikit::placedFrame(channelPanel, "Ch_Reward_info_Bg.png", Vec2(0.5f, 0), Vec2(360, 0));

    channelPages = ui::PageView::create();
    channelPages->setDirection(ui::ScrollView::Direction::HORIZONTAL);
    channelPages->setContentSize(Size(720, 1280));
    channelPages->setAnchorPoint(Vec2::ZERO);
    channelPages->setPosition(0, 0);
    channelPages->setBounceEnabled(true);
    channelPanel->addChild(channelPages);

    practiceText = uikit::placedFrame(channelPanel, "practice_text.png", Vec2::ZERO, Vec2::ZERO);
    practiceLight = uikit::placedFrame(channelPanel, "practice_img_light.png", Vec2::ZERO, Vec2::ZERO);
    // The two practice pictures stay hidden until setChannel knows the mode.
    practiceText->setVisible(false);
    practiceLight->setVisible(false);

    channelPanel->setVisible(false);
    addChild(channelPanel);
}

// ============================================================================================
// Buttons
// ============================================================================================

void HomeView::touchEvent(Ref* sender, ui::Widget::TouchEventType type) {
    if (type != ui::Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    MainView* main = GS->mainView;
    switch (node->getTag()) {
        case TagFreeCoins:
            GS->setPopup(PopupFreeCharge);
            break;
        case TagQuests:
            if (main) main->createQuestView();
            break;
        case TagBattle:
            // The mode is stored before the check, because the pages built later read it from
            // here.
            battleMode = true;
            startCheck();
            break;
        case TagPractice:
            battleMode = false;
            startCheck();
            break;
        case TagKnifeShop:
            if (main) {
                main->markTab(main->shopTabItem);
                main->setHomeBtn(0);
                main->createShopSubView(ScreenShopKnife);
            }
            // Hides the entire view, not just homePanel, as the knife page takes its place on
            // screen.
            setVisible(false);
            break;
        case TagProfile:
            GS->doGetMyInfo();
            break;
        default:
            break;
    }
}

// Opens no channel page itself: it only refuses a used-up knife or queues the request for the
// online counts. The same knife test is made again by the page's start button.
void HomeView::startCheck() {
    if (equippedKnife().usesLeft == 0) {
        GS->setPopup(PopupNoKnife);
        return;
    }
    // The overlay swallows touches until the completion, so no second job can be queued.
    GS->openLoadingView();
    GS->queueOnlineCount();
}

// ============================================================================================
// The quest alarm and the channel pages
// ============================================================================================

void HomeView::checkQuest() {
    // Can be called before the panel is built, in which case there is no icon to update.
    if (!questAlarmIcon) return;
    bool any = false;
    // The loop stops at the first claimable quest, since one is enough to show the alarm.
    for (int k = 0; k < 4 && !any; ++k) any = questClaimable(*GS, k);
    questAlarmIcon->setVisible(any);
}

// Rebuilds the pages for the current battleMode with the online counts held by the scene at this
// moment, so both must be up to date before the call. It does not show the panel.
void HomeView::setChannel() {
    if (!channelPages) return;
    practiceText->setVisible(!battleMode);
    practiceLight->setVisible(!battleMode);
    // Pages of the other mode must not remain: their stored amount would be read as coins instead
    // of energy, or the reverse.
    channelPages->removeAllPages();
    for (int ch = 1; ch <= kChannels; ++ch) {
        ChannelItem* page = ChannelItem::createView();
        if (!page) continue;
        // onlineCount holds the battle channels in entries 0 to 9 and the practice channels in 10
        // to 19, so practice channel 3 reads entry 12. Practice passes 0 as the level because its
        // pages do not look at it.
        if (battleMode)
            page->setData(ch, kBattlePot[ch - 1], GS->onlineCount[ch - 1], kBattleMinimumLevel[ch - 1]);
        else
            page->setData(ch, kPracticeCost[ch - 1], GS->onlineCount[10 + ch - 1], 0);
        channelPages->addPage(page);
    }
    // Every rebuild starts again at the first channel.
    channelPages->setCurrentPageIndex(0);
}

// Replaces the channel pages with the matchmaking screen. The channel counts from 1 here but is
// stored from 0 in channelIndex, so channel 10 is kept as 9.
void HomeView::createMatchView(int channel, int potOrCost) {
    GS->channelIndex = channel - 1;
    if (GS->mainView) GS->mainView->hideMenu();
    if (channelPanel) channelPanel->setVisible(false);
    // An earlier matchmaking screen is taken away first, so there is one at most.
    removeMatchView();
    if ((matchView = MatchView::createView())) {
        matchView->setAnchorPoint(Vec2::ZERO);
        matchView->setPosition(0, 0);
        matchView->setData(channel, potOrCost);
        addChild(matchView);
    }
    // Comes last, when the matchmaking screen has been built and attached.
    GS->menuReadyCallback(nullptr);
}

// ============================================================================================
// Redraws
// ============================================================================================

void HomeView::setUserLevel() {
    // These calls pass only the value and no style, so they count on showLevel having set the
    // style when the panel was built.
    if (levelNumber) levelNumber->setData(static_cast<uint32_t>(GS->userLevel));
    if (levelPercentNumber) levelPercentNumber->setData(wholePercent(GS->levelPercent));
}

void HomeView::showLevel() {
    // The bar takes the exact percentage while the digits show whole percents: at 73.9 the bar
    // stands at 73.9 and the number reads 73.
    if (levelGauge) levelGauge->setPercentage(GS->levelPercent);
    if (levelNumber) levelNumber->setData(NumberLevel, 2, static_cast<uint32_t>(GS->userLevel), false, 0.9f);
    if (levelPercentNumber)
        levelPercentNumber->setData(NumberMoney, 2, wholePercent(GS->levelPercent), false);
}

void HomeView::showNickname(const char* name) {
    // A null name is turned into an empty text, because a string cannot be built from a null
    // pointer.
    if (nicknameText) nicknameText->setString(name ? name : "");
}

namespace {

// Exactly one of the two uses widgets shows: the "unlimited" picture for 999, else the number.
void drawUses(Sprite* unlimited, NumberSprite* uses, int32_t usesLeft) {
    // The two widgets work as a pair, so nothing is drawn unless both exist.
    if (!unlimited || !uses) return;
    bool endless = usesLeft == kUnlimitedUses;
    unlimited->setVisible(endless);
    uses->setVisible(!endless);
    // An endless knife leaves the hidden number untouched, so 999 is not drawn as digits. A knife
    // with 0 uses does show its 0.
    if (!endless) uses->setData(NumberKnifeUses, 2, static_cast<uint32_t>(usesLeft), true);
}

}  // namespace

// Redraws just the uses of the equipped knife, for when the count changes but the knife does not.
void HomeView::showKnifeUses() {
    drawUses(knifeUnlimitedSprite, knifeUsesNumber, equippedKnife().usesLeft);
}

// Draws the knife it is given, whether or not that is the equipped one. An entry without a picture
// name keeps the previous picture, while speed and uses are updated all the same.
void HomeView::showKnife(const shopItem& knife) {
    if (knifePicture && !knife.image.empty()) knifePicture->setSpriteFrame(knife.image);
    if (knifeNameSprite && !knife.nameImage.empty()) knifeNameSprite->setSpriteFrame(knife.nameImage);
    if (knifeSpeedNumber)
        knifeSpeedNumber->setData(NumberKnifeSpeed, 1, static_cast<uint32_t>(knife.speed), true);
    drawUses(knifeUnlimitedSprite, knifeUsesNumber, knife.usesLeft);
}

// ============================================================================================
// Panels and the matchmaking screen
// ============================================================================================

void HomeView::showHomePanel() {
    // The panels share the same area, so showing one here goes with hiding the other.
    if (homePanel) homePanel->setVisible(true);
    if (channelPanel) channelPanel->setVisible(false);
}

// Touches the channel panel alone and leaves homePanel as it is; showHomePanel is the call that
// sets both.
void HomeView::showChannelPanel() {
    if (channelPanel) channelPanel->setVisible(true);
}

// Can be called when no matchmaking screen is open; it then only leaves the pointer null.
void HomeView::removeMatchView() {
    if (matchView) matchView->removeFromParent();
    matchView = nullptr;
}

// Overridden so that matchView is cleared when the matchmaking screen is removed by a call to this
// method from elsewhere. The comparison comes before the base call, which may destroy the child.
void HomeView::removeChild(Node* child, bool cleanup) {
    if (child && child == matchView) matchView = nullptr;
    Node::removeChild(child, cleanup);
}

// The same protection for a removal of everything at once: the matchmaking screen goes with the
// other children, so its pointer is dropped first.
void HomeView::removeAllChildrenWithCleanup(bool cleanup) {
    matchView = nullptr;
    Node::removeAllChildrenWithCleanup(cleanup);
}
