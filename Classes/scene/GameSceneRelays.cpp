// What the opponent's relays do on this client. The session has already dropped values that are
// not finite or out of range; here each relay is taken only in the phase of the match that
// expects it and is dropped otherwise. A peer can thus neither score a round twice, nor start a
// round that is not awaited, nor name knife slots out of turn or past the hundred. Reactions that
// wait (0 s or 0.1 s) do nothing once the match they were meant for is gone.
#include <algorithm>
#include <cmath>

#include "match/MiniKnifeCountView.h"
#include "match/ResultView.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"

namespace {

constexpr float kCanvasHeight = 1280;

float wrapAngle(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

// An online opponent's knife is announced only on its turn while the round is in play, for the
// next slot not yet flying in, while its turn still has knives to come and none of its knives in
// flight is a failed one.
bool takesIncomingKnife(const GameScene& s, int slot) {
    if (s.botMode || !s.gameActive || s.myTurn) return false;
    if (slot < 0 || slot >= 100 || slot != s.nextIncomingSlot()) return false;
    int first = std::max(s.knifeCount, 0);
    for (int i = first; i < slot; ++i)
        if (s.knives[i]->failed) return false;
    return s.thrownThisTurn + (slot - first) < s.knivesPerTurn;
}

void showKnivesLeft(GameScene& s, int thrown) {
    if (s.miniKnifeCountView) s.miniKnifeCountView->setKnifeCount(std::clamp(3 - thrown, 0, 3));
}

}  // namespace

void GameScene::rcvKnifeStuck(int slot, float angle, int thrown) {
    if (!std::isfinite(angle) || !takesIncomingKnife(*this, slot)) return;
    knives[slot]->setData2(360, 249, wrapAngle(angle));
    showKnivesLeft(*this, thrown);
}

void GameScene::rcvKnifeFailed(int slot, float angle, float stop, int thrown) {
    if (!std::isfinite(angle) || !std::isfinite(stop) || stop < 0 || stop > kCanvasHeight) return;
    if (!takesIncomingKnife(*this, slot)) return;
    KnifeSprite* knife = knives[slot];
    knife->failed = true;
    knife->setData2(360, 249, wrapAngle(angle));
    knife->stopY = stop;
    showKnivesLeft(*this, thrown);
}

// Player 1 is ready for the next round. Player 2 notes it while its own round is winding down,
// and starts the round at once when it is already waiting.
void GameScene::rcvReadyNext() {
    if (botMode || playerNumber != 2 || gameActive || !(roundOver || waitingNextRound)) return;
    opponentReady = true;
    if (!waitingNextRound) return;
    waitingNextRound = false;
    unschedule(kNoShowCheckKey);
    sendPlayerData(RelayNextRound, static_cast<float>(channelIndex), 0, 0, 0);
    afterDelay(0, "match.nextRound", [this] { gameReady(0); });
}

// Player 2 started the match: player 1, still on matchmaking, starts too.
void GameScene::rcvStart(int channel) {
    if (botMode || playerNumber != 1 || gameActive || channel != channelIndex) return;
    int at = matchScreenIndex();
    if (at < 0 || screenStack[at] != ScreenMatching) return;
    channelIndex = channel;
    afterDelay(0.1f, "match.start", [this] { sendPlayer2Start(); });
}

void GameScene::rcvLeft() {
    if (botMode) return;
    opponentLeft = true;
    afterDelay(0.1f, "match.channelOut", [this] { rcvChannelOut(0); });
}

// The opponent asks for a rematch from its result screen.
void GameScene::rcvRematchAsk() {
    if (botMode || !resultView.get()) return;
    if (playerNumber == 1) {
        rematchByP2 = true;
    } else {
        if (rematchByP2 && !rematchByP1 && !rematchAgreed) rematchAnswerDue = true;
        rematchByP1 = true;
    }
    afterDelay(0.1f, "match.rematch", [this] { rcvRematch(0); });
}

// Player 2 starts the next round: player 1 plays it if it is waiting for it.
void GameScene::rcvNextRound(int channel) {
    if (botMode || playerNumber != 1 || !readyNextSent || gameActive || channel != channelIndex) return;
    readyNextSent = false;
    unschedule(kNoShowCheckKey);
    channelIndex = channel;
    afterDelay(0, "match.nextRound", [this] { gameReady(0); });
}

// Player 2 gives the rematch start: player 1, which asked, restarts and pays.
void GameScene::rcvRematchStart(int channel) {
    if (botMode || playerNumber != 1 || !rematchByP1 || rematchAgreed || channel != channelIndex) return;
    if (!resultView.get()) return;
    channelIndex = channel;
    afterDelay(0.1f, "match.rematchStart", [this] { sendPlayer2RematchStart(); });
}

void GameScene::rcvEmoticonRelay(int id) {
    if (botMode || id < 1 || id > 4) return;
    receivedEmoticon = id;
    afterDelay(0.1f, "match.emoticon", [this] { rcvEmoticon(0); });
}
