// The scene's side of two small exchanges between the clients: the rematch after a match (both
// ask from the result screen, player 2 gives the start, each pays the entry fee once: player 1 when
// the start reaches it, player 2 in ResultView::rematchPlayer) and the emoticons sent during a
// match (mine at the left, the opponent's at the right).
#include "engine/Action.h"
#include "engine/Platform.h"
#include "match/EmoticonView.h"
#include "match/MiniKnifeCountView.h"
#include "match/PlayerView.h"
#include "match/ResultView.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"
#include "ui/CustomButton.h"

using namespace engine;

namespace {

const char* const kRematchNotice = "상대방이 Rematch를 신청 했습니다.";
constexpr int kMostReceivedEmoticons = 4;
// The panel buttons by their place in emoticonButtons.
constexpr int kOpenButton = 4;
constexpr int kCloseButton = 5;

void showEmoticon(GameScene& s, int id, const Vec2& at, engine::WeakPtr<Node>* kept) {
    if (!s.matchLayer) return;
    EmoticonView* view = EmoticonView::createView();
    if (!view) return;
    view->setAnchorPoint(Vec2::ZERO);
    view->setPosition(at);
    view->setData(id);
    s.matchLayer->addChild(view);
    if (kept) *kept = view;
}

void foldPanel(GameScene& s, bool open) {
    if (s.emoticonButtons[kOpenButton]) s.emoticonButtons[kOpenButton]->setVisible(!open);
    if (s.emoticonButtons[kCloseButton]) s.emoticonButtons[kCloseButton]->setVisible(open);
    if (!s.emoticonBg) return;
    s.emoticonBg->stopAllActions();
    s.emoticonBg->runAction(ScaleTo::create(0.2f, 1.0f, open ? 1.0f : 0.0f));
}

}  // namespace

// ============================================================================================
// Rematch
// ============================================================================================

// The rematch press was accepted: the match display is cleared for the restart.
void GameScene::gameRematch() {
    rematchStarted = true;
    clearMatchDisplay();
}

// The opponent asked for a rematch: the result screen says so, and player 2, who had asked first,
// answers with the start.
void GameScene::rcvRematch(float) {
    ResultView* view = resultView.get();
    if (view && view->getParent()) {
        if (view->infoBackground) view->infoBackground->setVisible(true);
        if (view->infoText) view->infoText->setString(kRematchNotice);
    }
    if (playerNumber == 2 && rematchAnswerDue) {
        rematchAnswerDue = false;
        afterDelay(0, "match.rematchAnswer", [this] { sendPlayer2RematchStart(); });
    }
}

// Runs once per result screen, whichever way the agreement came (player 2's press after player
// 1's ask, or player 1's ask after player 2's): player 2 sends the start; while the result is
// still the match's screen (popups over it do not matter, they stay over the new match), the
// restart follows in 3 s and player 1 pays its fee now.
void GameScene::sendPlayer2RematchStart() {
    if (rematchAgreed) return;
    rematchAgreed = true;
    if (playerNumber == 2) sendPlayerData(RelayRematchStart, static_cast<float>(channelIndex), 0, 0, 0);
    ResultView* view = resultView.get();
    int at = matchScreenIndex();
    if (!view || !view->getParent() || at < 0 || screenStack[at] != ScreenResult) return;

    view->scheduleRematchPlayer();
    if (playerNumber == 1) payEntryFee();
    view->actionPrize2();
    if (view->btnBack) view->btnBack->setVisible(false);
}

// ============================================================================================
// Emoticons
// ============================================================================================

// The panel's buttons: open (50) and close (60) fold it; the four faces (10..40) send one.
void GameScene::touchEvent(Ref* sender, ui::Widget::TouchEventType type) {
    if (type != ui::Widget::TouchEventType::ENDED) return;
    auto* button = dynamic_cast<Node*>(sender);
    if (!button) return;
    int tag = button->getTag();
    switch (tag) {
        case 50:
            foldPanel(*this, true);
            break;
        case 60:
            foldPanel(*this, false);
            break;
        case 10:
        case 20:
        case 30:
        case 40:
            if (!botMode) sendPlayerData(RelayEmoticon, static_cast<float>(tag / 10), 0, 0, 0);
            showEmoticon(*this, tag / 10, Vec2(15, 960), nullptr);
            break;
        default:
            break;
    }
}

// The opponent's emoticon, at the right. A few play at once; more are dropped.
void GameScene::rcvEmoticon(float) {
    std::erase_if(receivedEmoticons, [](const WeakPtr<Node>& bubble) {
        Node* n = bubble.get();
        return !n || !n->getParent();
    });
    if (static_cast<int>(receivedEmoticons.size()) >= kMostReceivedEmoticons) return;
    WeakPtr<Node> kept;
    showEmoticon(*this, receivedEmoticon, Vec2(581, 960), &kept);
    if (kept) receivedEmoticons.push_back(kept);
}
