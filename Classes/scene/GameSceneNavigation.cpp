// The screen stack, the back key and the popups. Every screen is a node of the one scene; the stack
// records which one is on top. The back key (and every close or back button, which send it) pops
// the top id and runs the close step that id's screen registered (ScreenClosers.h). Popups open
// only through setPopup and close only through the back key.
#include "lobby/MainView.h"
#include "scene/GameScene.h"
#include "ui/PopupView.h"

using namespace engine;

namespace {
constexpr int kBackKey = 6;
}

// ============================================================================================
// The stack
// ============================================================================================

bool GameScene::isOnStack(int id) const {
    for (int i = 0; i <= screenDepth && i < kScreenStackSize; ++i)
        if (screenStack[i] == id) return true;
    return false;
}

void GameScene::pushScreen(int id) {
    if (screenDepth < kScreenStackSize - 1) ++screenDepth;
    screenStack[screenDepth] = id;
}

void GameScene::replaceTopScreen(int id) {
    screenStack[screenDepth] = id;
}

// The lobby's tab screens sit right above home, or above the channel pages when those are open;
// whatever was above goes.
void GameScene::setSlotScreen(int id) {
    screenDepth = screenStack[1] == ScreenChannels ? 2 : 1;
    screenStack[screenDepth] = id;
}

// Moving between shop pages replaces the page rather than stacking it.
void GameScene::setShopScreen(int id) {
    int top = topScreen();
    if (top >= ScreenShopEnergy && top <= ScreenSpecial)
        replaceTopScreen(id);
    else
        pushScreen(id);
}

void GameScene::popScreen() {
    if (screenDepth > 0) --screenDepth;
}

// ============================================================================================
// The back key
// ============================================================================================

void GameScene::onKeyReleased(KeyCode keyCode, Event*) {
    if (static_cast<int>(keyCode) != kBackKey) return;
    // Home is the bottom of the lobby: back there asks whether to leave the game.
    if (topScreen() == ScreenHome) {
        setPopup(PopupExit);
        return;
    }
    if (screenDepth == 0) return;  // the title screen: nothing to go back to
    if (screenClosers.refusesBack(*this, topScreen())) return;

    int popped = topScreen();
    int poppedIndex = screenDepth;
    popScreen();
    if (ScreenClosers::Revealed revealed = screenClosers.revealedOf(topScreen())) revealed(*this);
    if (ScreenClosers::Close close = screenClosers.closeOf(popped)) close(*this, poppedIndex);
}

// ============================================================================================
// Popups
// ============================================================================================

void GameScene::setPopup(int code, int value) {
    showPopup([&](PopupView* view) { view->setPopup(code, value); });
}

void GameScene::setPopup(int code, const char* text) {
    showPopup([&](PopupView* view) { view->setPopup(code, text ? text : ""); });
}

// Over the lobby and the match HUD; the loading overlay shares the z-order, so whichever came
// later draws on top.
void GameScene::showPopup(const std::function<void(PopupView*)>& fill) {
    PopupView* view = PopupView::createView();
    if (!view) return;
    pushScreen(ScreenPopup);
    openPopups.emplace_back(view);
    if (mainView) mainView->popupView = view;
    view->setAnchorPoint(Vec2::ZERO);
    view->setPosition(0, 0);
    view->setData();
    fill(view);
    addChild(view, 3000);
}

void GameScene::closePopupOnTop() {
    // Newest first; views that went some other way are skipped.
    while (!openPopups.empty()) {
        PopupView* view = openPopups.back().get();
        openPopups.pop_back();
        if (view) {
            view->removeFromParent();
            break;
        }
    }
    if (mainView) {
        mainView->popupView = nullptr;
        for (auto it = openPopups.rbegin(); it != openPopups.rend(); ++it)
            if ((mainView->popupView = it->get())) break;
    }
}

// The home panel's nickname label.
void GameScene::setUsetID(const char* name) {
    if (mainView) mainView->showNickname(name ? name : "");
}

// ============================================================================================
// The table
// ============================================================================================

void ScreenClosers::onClose(int id, Close close) {
    if (known(id)) _close[id] = close;
}

void ScreenClosers::onRevealed(int id, Revealed revealed) {
    if (known(id)) _revealed[id] = revealed;
}

void ScreenClosers::onRefuse(int id, Refuses refuses) {
    if (known(id)) _refuses[id] = refuses;
}

bool ScreenClosers::refusesBack(const GameScene& scene, int id) const {
    return known(id) && _refuses[id] && _refuses[id](scene);
}

ScreenClosers::Close ScreenClosers::closeOf(int id) const {
    return known(id) ? _close[id] : nullptr;
}

ScreenClosers::Revealed ScreenClosers::revealedOf(int id) const {
    return known(id) ? _revealed[id] : nullptr;
}
