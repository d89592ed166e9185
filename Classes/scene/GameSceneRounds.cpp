// The match flow: a best-of-three duel between me and one opponent (an online player or the bot).
// Player 1 throws first in every round; turns 1 to 4 have three knives each and every later turn
// one. A round ends when a knife touches a stuck one, when a turn runs out (9 s), when the online
// opponent stays silent for more than 20 s, or when the hundred knife slots run out; the match ends
// after the third round or at two wins, with the result screen and, in battle, the prize.
//
// Every round-ending event acts only while a round is in play, so it scores once; nextGame runs
// once per round that ended; and the waits between rounds act only while they still wait. Delayed
// work is bound to the match generation it was made in.
#include <algorithm>
#include <cstdio>

#include "engine/Action.h"
#include "engine/Audio.h"
#include "engine/Platform.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MiniKnifeCountView.h"
#include "match/PlayerView.h"
#include "match/ResultView.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"
#include "ui/CustomButton.h"
#include "ui/PopupView.h"

using namespace engine;

namespace {

constexpr float kNoShowSeconds = 5.0f;
constexpr int kResultWon = 1;
constexpr int kResultLost = 2;
const char* const kOpponentLeftNotice = "상대방이 퇴장 했습니다.";

bool isMatchEntry(int id) {
    return id == ScreenMatching || id == ScreenInMatch || id == ScreenResult;
}

}  // namespace

// ============================================================================================
// Helpers of the whole match
// ============================================================================================

bool GameScene::inBattle() const {
    return mainView && mainView->homeView && mainView->homeView->battleMode;
}

int GameScene::matchScreenIndex() const {
    for (int i = std::min<int>(screenDepth, kScreenStackSize - 1); i >= 0; --i) {
        if (isMatchEntry(screenStack[i])) return i;
        if (screenStack[i] != ScreenPopup) return -1;
    }
    return -1;
}

void GameScene::placeMatchScreen(int id) {
    int at = matchScreenIndex();
    if (at >= 0) {
        screenStack[at] = id;
        return;
    }
    if (screenDepth >= kScreenStackSize - 1) {
        replaceTopScreen(id);
        return;
    }
    int below = screenDepth;
    while (below > 0 && screenStack[below] == ScreenPopup) --below;
    for (int i = screenDepth; i > below; --i) screenStack[i + 1] = screenStack[i];
    screenStack[below + 1] = id;
    ++screenDepth;
}

void GameScene::payEntryFee() {
    if (inBattle())
        doGetChangeValue(ProcCoin, -(stake / 2), saveBlock.knifeIndex, StateEntryFee);
    else
        doGetChangeValue(ProcEnergy, -stake, saveBlock.knifeIndex, StateEntryFee);
}

void GameScene::clearMatchDisplay() {
    if (playerView) {
        playerView->setVisible(false);
        playerView->deletePlayerInfo();
    }
    Node* display[] = {targetSprite,     centerLight,       miniKnifeCountView, timeOverSprite,
                       resultTextSprite, countNumberSprite, waitingSprite};
    for (Node* n : display)
        if (n) n->setVisible(false);
    log("knifeCount = %d", knifeCount);
    resetKnives();
}

void GameScene::resetKnives() {
    for (KnifeSprite* knife : knives) {
        if (!knife) continue;
        knife->setPosition(0, 0);
        knife->setState(KnifeHidden);
        knife->angle = 0;
        knife->failed = false;
        knife->setRotation(0);
        knife->setVisible(false);
    }
}

void GameScene::afterDelay(float seconds, const char* key, std::function<void()> work) {
    int generation = currentMatchGeneration();
    scheduleOnce(
        [this, generation, work = std::move(work)](float) {
            if (isCurrentMatch(generation)) work();
        },
        seconds, key);
}

// ============================================================================================
// Match and round start
// ============================================================================================

void GameScene::gameInit() {
    if (matchLayer) matchLayer->setVisible(true);
    gameRestartInit();
    roundCount = myWins = opponentWins = 0;
}

void GameScene::gameRestartInit() {
    gameActive = false;
    turnCounter = 0;
    botArmed = false;
    unschedule(&GameScene::shotBot);
    knivesPerTurn = 3;
    mTargetAngle = 0;
    knifeCount = 0;
    myTurn = false;
    thrownThisTurn = 0;
    botThrown = 0;
    opponentReady = false;
    waitingNextRound = false;
    readyNextSent = false;
}

// The round banner runs now; the round is in play when it ends (PlayerView::callbackSetPlay).
void GameScene::gameReady(float) {
    // The match takes the place of matchmaking (or of the last round, or of the result for a
    // rematch), on screen and on the stack; popups over it stay where they are.
    if (mainView && mainView->homeView) mainView->homeView->removeMatchView();
    placeMatchScreen(ScreenInMatch);
    unschedule(kNoShowCheckKey);

    if (playerNumber == 1) {
        myTurn = true;
        SimpleAudio::getInstance()->playEffect("sound/ready.wav");
        turnCounter += 1;
        if (playerView) playerView->setTurn(1);
    } else {
        myTurn = false;
        if (playerView) playerView->setTurn(2);
    }
    if (playerView) {
        playerView->setPlayer1(myNickname, userLevel, countryCode, "");
        playerView->setPlayer2(opponentNick, opponentLevel, opponentCountry, "");
        playerView->setRoundCount(roundCount + 1);
        playerView->setVisible(true);
    }

    if (emoticonBg) {
        emoticonBg->stopAllActions();
        emoticonBg->setScaleY(0);
    }
    if (emoticonButtons[5]) emoticonButtons[5]->setVisible(false);
    if (emoticonButtons[4]) emoticonButtons[4]->setVisible(true);
    if (warningLayer) {
        warningLayer->stopAllActions();
        warningLayer->setVisible(false);
    }

    opponentReady = waitingNextRound = opponentLeft = rematchByP1 = rematchByP2 = false;
    readyNextSent = roundOver = rematchAgreed = rematchAnswerDue = false;
    thrownThisTurn = botThrown = 0;
    knivesPerTurn = 3;
    if (miniKnifeCountView) miniKnifeCountView->setKnikeMax(3);

    if (channelIndex < 0 || channelIndex > 9) channelIndex = 0;
    turnTimer = 0;
    turnCues = 0;
    segmentTimer = 0;
    rotateSpeed = profileStartSpeed[channelIndex];
    segmentIndex = 0;

    char target[32];
    std::snprintf(target, sizeof target, "target_%d.png", channelIndex + 1);
    if (targetSprite) {
        targetSprite->setSpriteFrame(target);
        targetSprite->setRotation(0);
        targetSprite->setVisible(true);
    }
    if (centerLight) centerLight->setVisible(true);
    if (miniKnifeCountView) miniKnifeCountView->setVisible(true);

    if (knifeCount >= 0 && knifeCount < 100) {
        KnifeSprite* knife = knives[knifeCount];
        knife->setState(KnifeReady);
        knife->setPosition(360, 149);
        knife->setVisible(true);
    }
}

// Player 2 starts the match (3 s after the opponent's profile came) and tells player 1, which
// starts on that word; each then plays round 1.
void GameScene::sendPlayer2Start() {
    if (playerNumber == 2) {
        if (opponentLeft) {
            setPopup(PopupOpponentLeft);
            opponentLeft = false;
            return;
        }
        payEntryFee();
        sendPlayerData(RelayStart, static_cast<float>(channelIndex), 0, 0, 0);
    }
    gameInit();
    gameReady(0);
}

void GameScene::rcvReadyPlayer1() {
    log("GAME_READY!!!!");
    afterDelay(0.1f, "match.readyPlayer1", [this] { sendPlayer2Start(); });
}

// ============================================================================================
// Round end
// ============================================================================================

void GameScene::endRound(int winnerSide, float delay) {
    gameRestartInit();
    roundOver = true;
    int wins = winnerSide == 1 ? ++myWins : ++opponentWins;
    if (playerView) playerView->setWinCount(winnerSide, wins, delay);
}

// The opponent ran out of time (its relay), or stayed silent too long: I win the round.
void GameScene::timeOver(float) {
    if (!gameActive) return;
    if (timeOverSprite) {
        timeOverSprite->stopAllActions();
        timeOverSprite->setVisible(true);
        timeOverSprite->setPosition(360, 0);
        timeOverSprite->runAction(MoveTo::create(0.5f, Vec2(360, -500)));
    }
    if (waitingSprite) waitingSprite->setVisible(false);
    if (resultTextSprite) {
        resultTextSprite->setSpriteFrame("text_win.png");
        resultTextSprite->setVisible(true);
    }
    if (countNumberSprite) countNumberSprite->setVisible(false);
    endRound(1, 0.5f);
}

void GameScene::rcvTimeOver() {
    if (botMode || !gameActive || myTurn) return;
    afterDelay(0, "match.timeOver", [this] { timeOver(0); });
}

// ============================================================================================
// After a round: the next one or the result
// ============================================================================================

void GameScene::nextGame() {
    if (!roundOver) return;
    roundOver = false;
    if (resultTextSprite) resultTextSprite->setVisible(false);
    if (timeOverSprite) timeOverSprite->setVisible(false);

    if (roundCount >= 3 || myWins >= 2 || opponentWins >= 2) {
        roundCount = 0;
        if (matchLayer) matchLayer->setVisible(false);
        rematchAgreed = rematchAnswerDue = false;
        ResultView* view = ResultView::createView();
        if (botMode) opponentLeft = true;
        bool won = myWins >= 2;
        if (inBattle()) {
            if (won)
                doGetChangeValue(ProcCoin, stake, StateWin);
            else
                doGetChangeValue(ProcCoin, 0, StateLose);
        }
        if (view) {
            view->setAnchorPoint(Vec2::ZERO);
            view->setPosition(0, 0);
            resultView = view;
            view->setData(channel, stake, won ? kResultWon : kResultLost);
            addChild(view);
        }
        // Whoever cannot pay for a rematch leaves the channel now, so the opponent's result screen
        // says so and refuses one. The balances are those held before the prize arrives.
        bool affordable = inBattle() ? coin >= stake / 2 : energy >= stake;
        if (!affordable || HomeView::equippedKnife().usesLeft == 0) {
            sendPlayerData(RelayLeft, 0, 0, 0, 0);
            sendPlayerToServer(MsgLeave, 0);
        }
        return;
    }

    resetKnives();
    if (playerNumber == 1 && botMode) {
        gameReady(0);
    } else if (playerNumber == 1) {
        sendPlayerData(RelayReadyNext, 0, 0, 0, 0);
        readyNextSent = true;
        afterDelay(kNoShowSeconds, kNoShowCheckKey, [this] { nextGameCheck(0); });
    } else if (opponentReady) {
        sendPlayerData(RelayNextRound, static_cast<float>(channelIndex), 0, 0, 0);
        gameReady(0);
    } else {
        waitingNextRound = true;
        afterDelay(kNoShowSeconds, kNoShowCheckKey, [this] { nextGameCheck(0); });
    }
}

// The opponent did not come back for the next round: I win the match by default, with half the
// pot in battle, and leave the channel.
void GameScene::nextGameCheck(float) {
    bool waiting = playerNumber == 1 ? readyNextSent : waitingNextRound;
    if (!waiting || gameActive) return;
    readyNextSent = waitingNextRound = false;
    unschedule(kNoShowCheckKey);

    roundCount = 0;
    if (matchLayer) matchLayer->setVisible(false);
    rematchAgreed = rematchAnswerDue = false;
    ResultView* view = ResultView::createView();
    opponentLeft = true;
    stake = stake / 2;
    if (inBattle()) doGetChangeValue(ProcCoin, stake, StateNoShow);
    if (view) {
        view->setAnchorPoint(Vec2::ZERO);
        view->setPosition(0, 0);
        resultView = view;
        view->setData(channel, stake, kResultWon);
        addChild(view);
    }
    sendPlayerData(RelayLeft, 0, 0, 0, 0);
    sendPlayerToServer(MsgLeave, 0);
}

// The opponent left while the result is shown: the result screen says so.
void GameScene::rcvChannelOut(float) {
    ResultView* view = resultView.get();
    if (topScreen() != ScreenResult || !view || !view->getParent()) return;
    if (view->infoBackground) view->infoBackground->setVisible(true);
    if (view->infoText) view->infoText->setString(kOpponentLeftNotice);
}
