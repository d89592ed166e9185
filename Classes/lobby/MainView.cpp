/*
 * Builds the lobby shell: five screens made once and then only shown or hidden, two bars drawn
 * over them, and further screens made on demand and removed on closing. Tab and counter taps
 * decide which screen shows, while GS's screen stack records what is open and what lies below.
 * Openers write the stack and then build or show the view; closers, registered by screen id, run
 * after the pop and restore whatever is now on top. The member pointers are the shared state: null
 * means no such view, so the code here tests them before use.
 */
#include "lobby/MainView.h"

#include "economy/DateCheckView.h"
#include "economy/LuckyView.h"
#include "economy/QuestView.h"
#include "economy/RankView.h"
#include "economy/ShopMainView.h"
#include "economy/ShopSpecialView.h"
#include "economy/ShopSubView.h"
#include "engine/Action.h"
#include "lobby/HomeView.h"
#include "lobby/MoreGamesView.h"
#include "lobby/MyInfoView.h"
#include "lobby/OptionView.h"
#include "scene/GameScene.h"
#include "ui/CustomButton.h"
#include "ui/NumberSprite.h"
#include "ui/UiKit.h"

using namespace engine;
using uikit::frameSprite;

namespace {

constexpr int kOptionButtonTag = 1;
constexpr float kBarMoveSeconds = 0.2f;
// Where the bars wait while a match is on: just off the top and the bottom of the canvas.
const Vec2 kTopBarAway(0, 80);
const Vec2 kBottomBarAway(0, -156);

// The two frames of one tab. markTab puts `selected` in the normal slot too when the tab is the
// current one, so it looks pressed without being touched.
struct TabLook {
    const char* normal;
    const char* selected;
};
constexpr TabLook kHomeTab{"Main_Btn_Home.png", "Main_Btn_Home_Selected.png"};
constexpr TabLook kBackTab{"Main_Btn_Back.png", "Main_Btn_Back_push.png"};
constexpr TabLook kShopTab{"Main_Btn_Shop.png", "Main_Btn_Shop_Selected.png"};
constexpr TabLook kRankTab{"Main_Btn_Ranking.png", "Main_Btn_Ranking_Selected.png"};
constexpr TabLook kAnotherTab{"main_btn_another.png", "main_btn_another_seleted.png"};

// Takes null so that a view that could not be created, or has already been removed, is passed
// over.
void setVisibleIf(Node* node, bool visible) {
    if (node) node->setVisible(visible);
}

// Removes a screen view with clean-up of its actions and timers; the lobby forgets it as it goes.
template <class View>
void removeView(View*& view) {
    // The parameter is a reference to the lobby's own member, so the null reaches it. The
    // assignment also covers a view that had no parent, where no removeChild call would have
    // cleared the member.
    if (view) view->removeFromParent();
    view = nullptr;
}

// Opens an on-demand screen whose id the caller has just written: made, placed at the origin,
// built, remembered and added last, above the bars. One that is still there from an earlier
// opening goes first, so no screen is left on the canvas with nothing pointing at it.
template <class View>
void openOnDemand(MainView& lobby, View*& member) {
    removeView(member);
    View* view = View::createView();
    // On failure the member stays null, and the later closer's removeView then has nothing to do.
    if (!view) return;
    view->setAnchorPoint(Vec2::ZERO);
    view->setPosition(0, 0);
    view->setData();
    member = view;
    lobby.addChild(view);
}

// The shop hub, the rankings and the more-games list go back to the lobby's home panel; the Back
// tab stays when the channel pages are still below.
void closeTabScreen(GameScene& s, int poppedIndex) {
    // Runs after the pop: the closed id is still readable at poppedIndex, while topScreen()
    // already names the screen below. The shop hub needs no removal, since menuHomeCallback hides
    // it.
    MainView* main = s.mainView;
    if (!main) return;
    int popped = s.screenStack[poppedIndex];
    if (popped == ScreenRank) removeView(main->rankView);
    if (popped == ScreenMoreGames) removeView(main->moreGamesView);
    main->menuHomeCallback(nullptr);
    // menuHomeCallback has just put the Home tab in the corner. With ScreenChannels on top, for
    // instance, this swaps Back in again so the player can still leave the channel pages.
    if (s.topScreen() != ScreenHome) main->setHomeBtn(0);
}

// This closer and the three after it only remove their view. Opening these screens hid nothing
// beneath them, so there is nothing to show again.
void closeMyInfo(GameScene& s, int) {
    if (s.mainView) removeView(s.mainView->myInfoView);
}

void closeDailyBonus(GameScene& s, int) {
    if (s.mainView) removeView(s.mainView->dateCheckView);
}

void closeOptions(GameScene& s, int) {
    if (s.mainView) removeView(s.mainView->optionView);
}

void closeQuests(GameScene& s, int) {
    if (s.mainView) removeView(s.mainView->questView);
}

// A shop page (packs, knives, the wheel or the offers) hides, and what was below shows again: the
// shop hub, or the home panel (with the Back tab over the channel pages).
void closeShopPage(GameScene& s, int) {
    MainView* main = s.mainView;
    if (!main) return;
    // All three are hidden without asking which one was open, because one closer serves every shop
    // page and pages can replace one another.
    setVisibleIf(main->shopSubView, false);
    setVisibleIf(main->luckyView, false);
    setVisibleIf(main->shopSpecialView, false);
    int top = s.topScreen();
    if (top == ScreenShop) {
        setVisibleIf(main->shopMainView, true);
        // Returns before menuHomeCallback, which would hide the hub just shown and mark the Home
        // tab.
        return;
    }
    if (top != ScreenHome && top != ScreenChannels) return;
    if (HomeView* home = main->homeView) {
        home->checkQuest();
        home->setVisible(true);
    }
    main->menuHomeCallback(nullptr);
    if (top == ScreenChannels) main->setHomeBtn(0);
}

}  // namespace

void MainView::registerScreens(ScreenClosers& closers) {
    for (int id : {ScreenShop, ScreenRank, ScreenMoreGames}) closers.onClose(id, closeTabScreen);
    closers.onClose(ScreenMyInfo, closeMyInfo);
    closers.onClose(ScreenDailyBonus, closeDailyBonus);
    closers.onClose(ScreenOptions, closeOptions);
    closers.onClose(ScreenQuests, closeQuests);
    // Relies on the shop page ids being consecutive, with ScreenShopEnergy first and ScreenSpecial
    // last. A new id placed between them gets closeShopPage as well.
    for (int id = ScreenShopEnergy; id <= ScreenSpecial; ++id) closers.onClose(id, closeShopPage);
}

MainView* MainView::createView() {
    auto* v = new MainView();
    return engine::autoreleasedOrNull(v, v->init());
}

// ============================================================================================
// Building
// ============================================================================================

void MainView::setData() {
    // Null views are skipped, so one failed creation does not stop the rest. Children are added in
    // call order, which is also their drawing order.
    auto addHidden = [this](Node* view) {
        if (!view) return;
        view->setAnchorPoint(Vec2::ZERO);
        view->setPosition(0, 0);
        view->setVisible(false);
        addChild(view);
    };
    if ((homeView = HomeView::createView())) {
        homeView->setContentSize(Size(720, 1280));
        homeView->setData();
    }
    addHidden(homeView);
    if ((shopMainView = ShopMainView::createView())) {
        shopMainView->setContentSize(Size(720, 1280));
        shopMainView->setData();
    }
    addHidden(shopMainView);
    // The shop pages get their content when a page opens.
    if ((shopSubView = ShopSubView::createView())) shopSubView->setContentSize(Size(720, 1280));
    addHidden(shopSubView);
    if ((luckyView = LuckyView::createView())) luckyView->setData();
    addHidden(luckyView);
    // This setData runs again at each opening in createShopSubView, so it has to bear repeated
    // calls on the same view.
    if ((shopSpecialView = ShopSpecialView::createView())) shopSpecialView->setData();
    addHidden(shopSpecialView);

    // The bars come after the five screens, so they draw above them.
    buildTopBar();
    buildBottomBar();

    // Must follow buildBottomBar, because markTab and setHomeBtn skip tabs that do not exist yet.
    // It is also what makes the home view visible after addHidden hid it.
    menuHomeCallback(nullptr);
    GS->replaceTopScreen(ScreenHome);
}

void MainView::buildTopBar() {
    topBar = frameSprite("Main_Top_bg.png");
    topBar->setAnchorPoint(Vec2::ZERO);
    topBar->setPosition(0, 0);
    addChild(topBar);

    // The frame is made into two sprites because a node can have only one parent, and the item
    // holds its normal and selected images as separate children.
    auto counter = [](const char* frame, Vec2 at, MenuItem::Callback callback) {
        MenuItemSprite* item =
            MenuItemSprite::create(frameSprite(frame), frameSprite(frame), std::move(callback));
        item->setAnchorPoint(Vec2::ZERO);
        item->setPosition(at);
        return item;
    };
    energyItem = counter("Main_Top_Energy.png", Vec2(13, 1217), [this](Ref* s) { menuEnergyCallback(s); });
    coinItem = counter("Main_Top_Coin.png", Vec2(205, 1217), [this](Ref* s) { menuCoinCallback(s); });
    gemItem = counter("Main_Top_Gem.png", Vec2(440, 1217), [this](Ref* s) { menuGemCallback(s); });

    optionButton = CustomButton::createFrameButton(
        "Btn_Option.png", Vec2::ZERO, Vec2(642, 1220), kOptionButtonTag,
        [this](Ref* sender, ui::Widget::TouchEventType type) { touchEvent(sender, type); }, topBar, 100);

    Menu* counters = Menu::create(energyItem, coinItem, gemItem);
    counters->setPosition(0, 0);
    counters->setAnchorPoint(Vec2::ZERO);
    topBar->addChild(counters, 100);

    // Each balance is right-aligned inside its counter, left of the counter's own "+" end.
    auto number = [](MenuItemSprite* item, int32_t value) {
        NumberSprite* n = NumberSprite::createSprite();
        // The anchor is the middle of the right edge, so a longer balance grows to the left and
        // its last digit stays 45 units from the counter's right end.
        n->setAnchorPoint(Vec2(1.0f, 0.5f));
        const Size& size = item->getContentSize();
        n->setPosition(size.width - 45, size.height - 23);
        n->setData(NumberMoney, 3, static_cast<uint32_t>(value), true);
        item->addChild(n);
        return n;
    };
    energyNumber = number(energyItem, GS->energy);
    coinNumber = number(coinItem, GS->coin);
    gemNumber = number(gemItem, GS->gem);
}

void MainView::buildBottomBar() {
    bottomBar = frameSprite("Main_Bottom_Shadow.png");
    bottomBar->setAnchorPoint(Vec2::ZERO);
    bottomBar->setPosition(0, 0);
    addChild(bottomBar);

    // Tabs stand 180 apart, so four places fill the 720 canvas: 0, 180, 360 and 540. Home and Back
    // share x = 0, and setHomeBtn shows one of them at a time.
    auto tab = [](const TabLook& look, float x, MenuItem::Callback callback) {
        MenuItemSprite* item =
            MenuItemSprite::create(frameSprite(look.normal), frameSprite(look.selected), std::move(callback));
        item->setAnchorPoint(Vec2::ZERO);
        item->setPosition(x, 0);
        return item;
    };
    homeTabItem = tab(kHomeTab, 0, [this](Ref* s) { menuHomeCallback(s); });
    backTabItem = tab(kBackTab, 0, [this](Ref* s) { menuBackCallback(s); });
    backTabItem->setVisible(false);
    shopTabItem = tab(kShopTab, 180, [this](Ref* s) { menuShopCallback(s); });
    rankTabItem = tab(kRankTab, 360, [this](Ref* s) { menuRankCallback(s); });
    anotherTabItem = tab(kAnotherTab, 540, [this](Ref* s) { menuSnsCallback(s); });

    Menu* tabs = Menu::create(homeTabItem, backTabItem, shopTabItem, rankTabItem, anotherTabItem);
    tabs->setPosition(0, 0);
    tabs->setAnchorPoint(Vec2::ZERO);
    bottomBar->addChild(tabs, 100);
}

// ============================================================================================
// Tabs and counters
// ============================================================================================

void MainView::markTab(MenuItemSprite* marked) {
    const std::pair<MenuItemSprite*, const TabLook*> tabs[] = {{homeTabItem, &kHomeTab},
                                                               {backTabItem, &kBackTab},
                                                               {shopTabItem, &kShopTab},
                                                               {rankTabItem, &kRankTab},
                                                               {anotherTabItem, &kAnotherTab}};
    for (const auto& [item, look] : tabs) {
        if (!item) continue;
        bool isMarked = item == marked;
        // New sprites are made for each tab on each call, since the images belong to their item
        // and cannot be shared between tabs or slots.
        item->setNormalImage(frameSprite(isMarked ? look->selected : look->normal));
        item->setSelectedImage(frameSprite(look->selected));
    }
}

// The rankings and the more-games list are not in this list: they are removed instead of hidden,
// so their callers deal with them separately. The explicit list type is needed because the views
// have different classes.
void MainView::hideScreens() {
    for (Node* view :
         std::initializer_list<Node*>{homeView, shopMainView, shopSubView, luckyView, shopSpecialView})
        setVisibleIf(view, false);
}

// Leaves the screen stack alone, so closers can call it after a pop and setData before its own
// stack write. The sender is ignored, hence the nullptr arguments elsewhere.
void MainView::menuHomeCallback(Ref*) {
    markTab(homeTabItem);
    setHomeBtn(1);
    if (homeView) {
        homeView->checkQuest();
        homeView->setVisible(true);
    }
    setVisibleIf(shopMainView, false);
}

// Goes through the same handler as the Back key, so the tab and the key close screens in the same
// way.
void MainView::menuBackCallback(Ref*) {
    GS->onKeyReleased(KeyCode::Back, nullptr);
}

void MainView::menuShopCallback(Ref*) {
    markTab(shopTabItem);
    setHomeBtn(0);
    // No pop here: the hub's slot write below drops these entries from the stack.
    if (GS->topScreen() == ScreenRank) removeView(rankView);
    if (GS->topScreen() == ScreenMoreGames) removeView(moreGamesView);
    hideScreens();
    setVisibleIf(shopMainView, true);
    // Has to come after the topScreen() tests above: once the slot is rewritten, the stack no
    // longer tells which tab screen was open.
    if (shopMainView) shopMainView->setShopViewState(ScreenShop);
}

// Marks the tab and starts the request; the view itself is built in createRankView. A tap while
// the rankings are on top does nothing.
void MainView::menuRankCallback(Ref*) {
    if (GS->topScreen() == ScreenRank) return;
    markTab(rankTabItem);
    GS->doGetRank(true);
}

void MainView::menuSnsCallback(Ref*) {
    if (GS->topScreen() == ScreenMoreGames) return;
    markTab(anotherTabItem);
    setHomeBtn(0);
    // No pop: the list's slot write drops the rankings' entry.
    if (GS->topScreen() == ScreenRank) removeView(rankView);
    hideScreens();
    createMoreGamesView();
}

void MainView::openShopPageFromCounter(int page) {
    markTab(shopTabItem);
    setHomeBtn(0);
    // A shop page is pushed (or replaces a page) rather than taking the tab slot, so the tab
    // screen on top is closed here, entry and all.
    if (GS->topScreen() == ScreenRank) {
        // Example: with home, rankings on the stack, the pop leaves home and the page then goes on
        // top of it. If the rankings' entry stayed, closing the page would uncover an id whose
        // view is gone, and closeShopPage would show nothing.
        removeView(rankView);
        GS->popScreen();
    }
    if (GS->topScreen() == ScreenMoreGames) {
        removeView(moreGamesView);
        GS->popScreen();
    }
    createShopSubView(page);
    setVisibleIf(homeView, false);
}

void MainView::menuEnergyCallback(Ref*) {
    openShopPageFromCounter(ScreenShopEnergy);
}

void MainView::menuCoinCallback(Ref*) {
    openShopPageFromCounter(ScreenShopCoin);
}

void MainView::menuGemCallback(Ref*) {
    openShopPageFromCounter(ScreenShopGem);
}

void MainView::touchEvent(Ref* sender, ui::Widget::TouchEventType type) {
    if (type != ui::Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<Node*>(sender);
    if (node && node->getTag() == kOptionButtonTag) createOptionView();
}

// The counters hold copies of the balances, so this must be called after energy, coins or gems
// change. The casts expect values of zero or more.
void MainView::valueUpdate() {
    if (energyNumber) energyNumber->setData(static_cast<uint32_t>(GS->energy));
    if (coinNumber) coinNumber->setData(static_cast<uint32_t>(GS->coin));
    if (gemNumber) gemNumber->setData(static_cast<uint32_t>(GS->gem));
}

void MainView::setHomeBtn(int home) {
    setVisibleIf(homeTabItem, home == 1);
    setVisibleIf(backTabItem, home != 1);
}

// ============================================================================================
// The bars
// ============================================================================================

void MainView::slideBars(const Vec2& top, const Vec2& bottom) {
    auto slide = [](Node* bar, const Vec2& to) {
        if (!bar) return;
        // A move still running would pull against this one; and the end is set exactly, whatever
        // the interpolation's rounding.
        bar->stopAllActions();
        // The callback can hold the bare bar pointer because the bar itself runs the action, and
        // stopping its actions drops the callback too.
        bar->runAction(Sequence::create(MoveTo::create(kBarMoveSeconds, to),
                                        CallFunc::create([bar, to] { bar->setPosition(to); })));
    };
    slide(topBar, top);
    slide(bottomBar, bottom);
}

void MainView::showMenu() {
    slideBars(Vec2::ZERO, Vec2::ZERO);
}

void MainView::hideMenu() {
    slideBars(kTopBarAway, kBottomBarAway);
}

// ============================================================================================
// Screens
// ============================================================================================

void MainView::createShopSubView(int id) {
    // The wheel and the offers are recorded by setShopScreen at the end, while the other pages
    // return early because their setData has already done it. An unknown id changes neither views
    // nor stack.
    if (id == ScreenLucky) {
        setVisibleIf(luckyView, true);
        if (luckyView) luckyView->menuFreeCallback(nullptr);
        setVisibleIf(shopSpecialView, false);
    } else if (id == ScreenSpecial) {
        setVisibleIf(shopSpecialView, true);
        if (shopSpecialView) shopSpecialView->setData();
        setVisibleIf(luckyView, false);
    } else if (id >= ScreenShopEnergy && id <= ScreenShopKnife) {
        setVisibleIf(shopSubView, true);
        if (shopSubView) shopSubView->setData(id);  // records the page on the stack
        setVisibleIf(shopMainView, false);
        setVisibleIf(luckyView, false);
        setVisibleIf(shopSpecialView, false);
        setVisibleIf(homeView, false);
        return;
    } else {
        return;
    }
    setVisibleIf(shopMainView, false);
    setVisibleIf(shopSubView, false);
    setVisibleIf(homeView, false);
    GS->setShopScreen(id);
}

// Takes the tab slot, replacing another tab's screen, whereas the options, profile, quests and
// daily bonus are pushed and leave the screen below in place.
void MainView::createRankView() {
    GS->setSlotScreen(ScreenRank);
    openOnDemand(*this, rankView);
}

void MainView::createMoreGamesView() {
    GS->setSlotScreen(ScreenMoreGames);
    openOnDemand(*this, moreGamesView);
}

void MainView::createOptionView() {
    GS->pushScreen(ScreenOptions);
    openOnDemand(*this, optionView);
}

void MainView::createMyInfoView() {
    GS->pushScreen(ScreenMyInfo);
    openOnDemand(*this, myInfoView);
}

void MainView::createQuestView() {
    GS->pushScreen(ScreenQuests);
    openOnDemand(*this, questView);
}

void MainView::createDateCheckView() {
    GS->pushScreen(ScreenDailyBonus);
    openOnDemand(*this, dateCheckView);
}

// Clears whichever member points at the child; a null child or one that is not a screen, such as a
// bar, matches none. A new screen member must be added here, or it would dangle after removal.
void MainView::forget(Node* child) {
    auto clear = [child](auto*& member) {
        if (member && static_cast<Node*>(member) == child) member = nullptr;
    };
    clear(homeView);
    clear(shopMainView);
    clear(shopSubView);
    clear(luckyView);
    clear(shopSpecialView);
    clear(myInfoView);
    clear(dateCheckView);
    clear(optionView);
    clear(rankView);
    clear(questView);
    clear(moreGamesView);
}

void MainView::removeChild(Node* child, bool cleanup) {
    forget(child);
    // Comes after forget because removal may release the last reference and destroy the child.
    Node::removeChild(child, cleanup);
}

void MainView::removeAllChildrenWithCleanup(bool cleanup) {
    for (Node* child : getChildren()) forget(child);
    Node::removeAllChildrenWithCleanup(cleanup);
}

// ============================================================================================
// For the other screens
// ============================================================================================

void MainView::returnToChannels() {
    // Undoes hideMenu as well: the channel pages return, the matchmaking screen goes, and the bars
    // slide back to the origin.
    if (homeView) {
        homeView->showChannelPanel();
        homeView->removeMatchView();
    }
    showMenu();
}

void MainView::showNickname(const char* name) {
    if (homeView) homeView->showNickname(name);
}
