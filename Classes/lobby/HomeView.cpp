#include "lobby/HomeView.h"

#include "lobby/MainView.h"
#include "match/MatchView.h"
#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

namespace {

// Back from the channel pages: the home panel again, with the Home tab, and the popped entry is
// cleared.
void closeChannels(GameScene& s, int poppedIndex) {
    if (MainView* main = s.mainView) {
        if (main->homeView) main->homeView->showHomePanel();
        main->setHomeBtn(1);
    }
    s.screenStack[poppedIndex] = 0;
}

void homeOnTopAgain(GameScene& s) {
    if (s.mainView && s.mainView->homeView) s.mainView->homeView->checkQuest();
}

}  // namespace

void HomeView::registerScreens(ScreenClosers& closers) {
    closers.onClose(ScreenChannels, closeChannels);
    closers.onRevealed(ScreenHome, homeOnTopAgain);
}

HomeView* HomeView::createView() {
    auto* v = new HomeView();
    return engine::autoreleasedOrNull(v, v->init());
}

void HomeView::showHomePanel() {
    if (homePanel) homePanel->setVisible(true);
    if (channelPanel) channelPanel->setVisible(false);
}

void HomeView::showChannelPanel() {
    if (channelPanel) channelPanel->setVisible(true);
}

void HomeView::removeMatchView() {
    if (!matchView) return;
    matchView->removeFromParent();
    matchView = nullptr;
}

void HomeView::setData() {
    QUILLET_NOT_BUILT_YET();
}
void HomeView::checkQuest() {
    QUILLET_NOT_BUILT_YET();
}
void HomeView::setChannel() {
    QUILLET_NOT_BUILT_YET();
}
void HomeView::createMatchView(int, int) {
    QUILLET_NOT_BUILT_YET();
}
void HomeView::showNickname(const char*) {
    QUILLET_NOT_BUILT_YET();
}
void HomeView::showKnifeUses() {
    QUILLET_NOT_BUILT_YET();
}
void HomeView::showLevel() {
    QUILLET_NOT_BUILT_YET();
}
