#include "lobby/MainView.h"

#include "economy/DateCheckView.h"
#include "economy/LuckyView.h"
#include "economy/QuestView.h"
#include "economy/RankView.h"
#include "economy/ShopMainView.h"
#include "economy/ShopSpecialView.h"
#include "economy/ShopSubView.h"
#include "lobby/HomeView.h"
#include "lobby/MoreGamesView.h"
#include "lobby/MyInfoView.h"
#include "lobby/OptionView.h"
#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

using namespace engine;

namespace {

// Removes a screen view with clean-up of its actions and timers, and forgets it.
template <class View>
void removeView(View*& view) {
    if (!view) return;
    view->removeFromParent();
    view = nullptr;
}

// The shop hub, the rankings and the more-games list go back to the lobby's home panel; the Back
// tab stays when the channel pages are still below.
void closeTabScreen(GameScene& s, int poppedIndex) {
    MainView* main = s.mainView;
    if (!main) return;
    int popped = s.screenStack[poppedIndex];
    if (popped == ScreenRank) removeView(main->rankView);
    if (popped == ScreenMoreGames) removeView(main->moreGamesView);
    main->menuHomeCallback(nullptr);
    if (s.topScreen() != ScreenHome) main->setHomeBtn(0);
}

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
    if (main->shopSubView) main->shopSubView->setVisible(false);
    if (main->luckyView) main->luckyView->setVisible(false);
    if (main->shopSpecialView) main->shopSpecialView->setVisible(false);
    int top = s.topScreen();
    if (top == ScreenShop) {
        if (main->shopMainView) main->shopMainView->setVisible(true);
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
    for (int id = ScreenShopEnergy; id <= ScreenSpecial; ++id) closers.onClose(id, closeShopPage);
}

MainView* MainView::createView() {
    auto* v = new MainView();
    return engine::autoreleasedOrNull(v, v->init());
}

void MainView::returnToChannels() {
    if (homeView) {
        homeView->showChannelPanel();
        homeView->removeMatchView();
    }
    showMenu();
}

void MainView::showNickname(const char* name) {
    if (homeView) homeView->showNickname(name);
}

void MainView::setData() {
    QUILLET_NOT_BUILT_YET();
}
void MainView::menuHomeCallback(Ref*) {
    QUILLET_NOT_BUILT_YET();
}
void MainView::menuBackCallback(Ref*) {
    QUILLET_NOT_BUILT_YET();
}
void MainView::menuShopCallback(Ref*) {
    QUILLET_NOT_BUILT_YET();
}
void MainView::menuRankCallback(Ref*) {
    QUILLET_NOT_BUILT_YET();
}
void MainView::menuSnsCallback(Ref*) {
    QUILLET_NOT_BUILT_YET();
}
void MainView::menuEnergyCallback(Ref*) {
    QUILLET_NOT_BUILT_YET();
}
void MainView::menuCoinCallback(Ref*) {
    QUILLET_NOT_BUILT_YET();
}
void MainView::menuGemCallback(Ref*) {
    QUILLET_NOT_BUILT_YET();
}
void MainView::createShopSubView(int) {
    QUILLET_NOT_BUILT_YET();
}
void MainView::createRankView() {
    QUILLET_NOT_BUILT_YET();
}
void MainView::createMoreGamesView() {
    QUILLET_NOT_BUILT_YET();
}
void MainView::createOptionView() {
    QUILLET_NOT_BUILT_YET();
}
void MainView::createMyInfoView() {
    QUILLET_NOT_BUILT_YET();
}
void MainView::createQuestView() {
    QUILLET_NOT_BUILT_YET();
}
void MainView::createDateCheckView() {
    QUILLET_NOT_BUILT_YET();
}
void MainView::valueUpdate() {
    QUILLET_NOT_BUILT_YET();
}
void MainView::setHomeBtn(int) {
    QUILLET_NOT_BUILT_YET();
}
void MainView::showMenu() {
    QUILLET_NOT_BUILT_YET();
}
void MainView::hideMenu() {
    QUILLET_NOT_BUILT_YET();
}
