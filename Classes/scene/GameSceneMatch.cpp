// The duel inside the game scene: knives, throws and contacts, turns and rounds, the bot, rematch
// and emoticons, and starting matchmaking and leaving a match for the channel pages. The rounds,
// the target's rotation, the contacts and the bot are not built yet: their bodies say so in the
// log.
#include "bridge/JniBridge.h"
#include "engine/Audio.h"
#include "engine/Platform.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MiniKnifeCountView.h"
#include "match/PlayerView.h"
#include "match/ResultView.h"
#include "net/MThread.h"
#include "net/MatchJob.h"
#include "net/ReplyFields.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"
#include "scene/NotBuiltYet.h"

using namespace engine;

// ============================================================================================
// Knives
// ============================================================================================

// who 1: the player's own knives (all hundred take the picture, speed and hit trim); any other
// value: the opponent's slots, which player 1 throws from 0-2, 6-8 and the even slots from 12 on.
void GameScene::setKnife(int who, int k) {
    if (k < 0 || k >= kKnifeKinds) k = 0;
    const shopItem& r = knifeItems[k];
    if (who == 1) {
        knifeImage = r.image;
        knifeNameImage = r.nameImage;
        knifeSpeedBonus = static_cast<float>(r.speed * 10);
        for (int i = 0; i < 100; ++i) {
            KnifeSprite* knife = knives[i];
            knife->setSpriteFrameM(knifeImage);
            knife->angle = 0;
            knife->failed = false;
            knife->setVisible(false);
            knife->setTag(i);
            knife->setState(KnifeHidden, r.hitTrim);
        }
        // The lobby's knife panel shows the knife just equipped.
        if (mainView && mainView->homeView) mainView->homeView->showKnife(r);
        return;
    }
    for (int i = 0; i < 100; ++i) {
        bool playerOneSlot = i < 12 ? (i % 6) < 3 : (i % 2) == 0;
        bool opponents = playerNumber == 1 ? !playerOneSlot : playerOneSlot;
        if (!opponents) continue;
        knives[i]->setSpriteFrameM(r.image);
        knives[i]->setState(KnifeHidden, r.hitTrim);
    }
}

void GameScene::nextShot() {
    if (myTurn && knifeCount >= 0 && knifeCount < 100) knives[knifeCount]->setVisible(true);
}

// A touch anywhere throws the ready knife on the player's turn.
bool GameScene::onTouchBegan(Touch*, Event*) {
    if (!gameActive || !myTurn || knifeCount < 0 || knifeCount >= 100) return true;
    KnifeSprite* knife = knives[knifeCount];
    if (knife->state != KnifeReady || !knife->isVisible()) return true;
    SimpleAudio::getInstance()->playEffect("sound/knife_start.wav");
    knife->state = KnifeFlying;
    miniKnifeCountView->setKnifeCount(2 - thrownThisTurn);
    return true;
}

// ============================================================================================
// Leaving a match
// ============================================================================================

// One way out of matchmaking and out of the result screen, whoever asks. From the back key the
// opponent is told the player left; the opponent-left popup comes when the opponent is gone, so
// matchmaking then only tells the server. Leaving the result with the back key also tells the host
// about an ad offer it announced.
void GameScene::leaveMatch(int screen, LeaveBy by) {
    if (screen == ScreenMatching || screen == ScreenResult) startMatchGeneration();
    if (screen == ScreenMatching) {
        if (by == LeaveBy::BackKey) sendPlayerData(RelayLeft, 0, 0, 0, 0);
        sendPlayerToServer(MsgLeave, 0);
        channel = -1;
        stake = -1;
        unschedule(&GameScene::waitingTime);
    } else if (screen == ScreenResult) {
        rematchStarted = rematchByP1 = rematchByP2 = false;
        if (ResultView* view = resultView.get()) view->removeFromParent();
        resultView.reset();
        sendPlayerData(RelayLeft, 0, 0, 0, 0);
        sendPlayerToServer(MsgLeave, 0);
    } else {
        return;
    }
    if (mainView) mainView->returnToChannels();
    if (screen == ScreenResult && by == LeaveBy::BackKey && adOfferShown) {
        JavaJniCallTapjoy(TapjoyResultLeft, 0);
        adOfferShown = false;
    }
}

// ============================================================================================
// The rest of the duel
// ============================================================================================

void GameScene::update(float) {
    if (!gameActive) return;
    QUILLET_NOT_BUILT_YET();
}

bool GameScene::onContactBegin(PhysicsContact&) {
    QUILLET_NOT_BUILT_YET();
    return true;
}

void GameScene::touchEvent(Ref*, ui::Widget::TouchEventType) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::gameInit() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::gameReady(float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::gameRestartInit() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::gameRematch() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::nextGame() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::nextGameCheck(float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::timeOver(float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvTimeOver() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvChannelOut(float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvRematch(float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvEmoticon(float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvReadyPlayer1() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::playBot() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::shotBot(float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::sendPlayer2Start() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::sendPlayer2RematchStart() {
    QUILLET_NOT_BUILT_YET();
}
// Matchmaking starts: the wait with its random head start, a clean match display, and the match
// session queued on the worker with what it needs copied now.
void GameScene::menuReadyCallback(Ref*) {
    startMatchGeneration();
    waitingSeconds = static_cast<float>(random32() % 5);
    botMode = false;
    schedule(&GameScene::waitingTime, 1.0f);

    if (playerView) {
        playerView->setVisible(false);
        playerView->deletePlayerInfo();
    }
    Node* display[] = {targetSprite,     centerLight,       miniKnifeCountView, timeOverSprite,
                       resultTextSprite, countNumberSprite, waitingSprite};
    for (Node* n : display)
        if (n) n->setVisible(false);
    log("knifeCount = %d", knifeCount);
    for (KnifeSprite* knife : knives) {
        if (!knife) continue;
        knife->setPosition(0, 0);
        knife->setState(KnifeHidden);
        knife->angle = 0;
        knife->failed = false;
        knife->setRotation(0);
        knife->setVisible(false);
    }

    queueMatchSession();
}
void GameScene::rotateAroundPoint(Node*, const Vec2&, float) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvKnifeStuck(int, float, int) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvKnifeFailed(int, float, float, int) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvReadyNext() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvStart(int) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvLeft() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvRematchAsk() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvNextRound(int) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvRematchStart(int) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rcvEmoticonRelay(int) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::rotateAroundPoint2(Node*, float, const Vec2&, float) {
    QUILLET_NOT_BUILT_YET();
}
