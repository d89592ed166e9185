// The per-frame update of the duel: while a round is in play it runs, in this order, the turn
// clock, the target's rotation step, my knife's flight and sticking, the opponent's (or the bot's)
// knives flying in and landing, the target's turn, the knives turning with it, the stop of a
// failed incoming knife, and the bot's throw window. A round that ends in one step does not cut
// the frame short: the later steps run on the reset round state, but none of them can end the
// round again.
//
// Motion is counted in frames of 1/60 s whatever the real frame rate: speeds are degrees or pixels
// per such frame, and a frame of dt seconds is n = dt * 60 of them. The turn clocks count
// centiseconds.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Action.h"
#include "engine/Audio.h"
#include "engine/Platform.h"
#include "engine/ui/Layout.h"
#include "match/MiniKnifeCountView.h"
#include "match/PlayerView.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"

using namespace engine;

namespace {

constexpr double kFrame = 0.016666668;  // one frame of motion, in seconds
constexpr float kStickY = 506;          // a knife sticks 200 px below the centre
const Vec2 kCentre(360, 706);
const Vec2 kReadyAt(360, 149);
constexpr int kTimeOutSeconds = 9;
constexpr int kTickingSeconds = 4;
constexpr int kWarningSeconds = 6;
constexpr int kSilenceSeconds = 20;  // more than this many whole seconds of the opponent's turn
// Longer frames are taken as this long by the rotation (only the rotation; the clocks see all).
constexpr double kLongestRotationFrame = 60.0;

// Cues of the turn clock given in the current turn (GameScene::turnCues).
enum TurnCue : int32_t {
    CueTicking = 1,
    CueWarning = 2,
};

// Degrees in [0, 360).
float wrapAngle(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

void showCaption(Sprite* sprite, const char* frame) {
    if (!sprite) return;
    sprite->setSpriteFrame(frame);
    sprite->setVisible(true);
}

void setShown(Node* node, bool shown) {
    if (node) node->setVisible(shown);
}

// The falling "time over" text.
void dropTimeOver(Sprite* timeOver) {
    if (!timeOver) return;
    timeOver->stopAllActions();
    timeOver->setVisible(true);
    timeOver->setPosition(360, 0);
    timeOver->runAction(MoveTo::create(0.5f, Vec2(360, -500)));
}

void stopMusic() {
    SimpleAudio::getInstance()->stopBackgroundMusic();
}

}  // namespace

// ============================================================================================
// The target's rotation
// ============================================================================================

// Within a segment the speed changes by the segment's acceleration each frame: over n frames the
// target turns v n + a n^2 / 2 and the speed becomes v + a n. A boundary inside the frame splits
// it, the part before under the old acceleration and the part after under the new one; a frame
// that spans several segments is split at each boundary.
float GameScene::rotationStep(float dt) {
    int p = std::clamp(channelIndex, 0, 9);
    int segments = std::min<int>(profileSegmentCount[p], static_cast<int>(std::size(profileAccel[p])));
    double length = profileSegmentTime[p];  // centiseconds
    if (segments <= 0 || !(length > 0)) return 0;
    if (segmentIndex < 0 || segmentIndex >= segments) segmentIndex = 0;

    double seconds = std::min<double>(dt, kLongestRotationFrame);
    double v = rotateSpeed, delta = 0;
    double timer = segmentTimer + seconds * 100.0;
    double left = seconds;
    while (timer >= length) {
        double over = timer - length;
        double m = (left - over / 100.0) / kFrame;
        double a = profileAccel[p][segmentIndex];
        delta += v * m + a * m * m / 2;
        v += a * m;
        segmentIndex = (segmentIndex + 1) % segments;
        left = over / 100.0;
        timer = over;
    }
    double a = profileAccel[p][segmentIndex];
    double k = left / kFrame;
    delta += v * k + a * k * k / 2;
    v += a * k;
    rotateSpeed = static_cast<float>(v);
    segmentTimer = static_cast<float>(timer);
    return static_cast<float>(delta);
}

void GameScene::rotateAroundPoint2(Node* knife, float y, const Vec2& centre, float angle) {
    float t = -angle * 0.017453292f;
    float c = std::cos(t), s = std::sin(t);
    knife->setPosition(centre.x + c * (360 - centre.x) - s * (y - centre.y),
                       centre.y + s * (360 - centre.x) + c * (y - centre.y));
    knife->setRotation(angle);
}

void GameScene::rotateAroundPoint(Node* knife, const Vec2& centre, float angle) {
    rotateAroundPoint2(knife, kStickY, centre, angle);
}

// ============================================================================================
// The frame
// ============================================================================================

namespace {

// Ends the round on the slot that cannot be thrown: the side whose turn it is would throw it, and
// loses.
void slotsRunOut(GameScene& s) {
    stopMusic();
    setShown(s.countNumberSprite, false);
    setShown(s.waitingSprite, false);
    bool iThrowNext = s.myTurn;
    showCaption(s.resultTextSprite, iThrowNext ? "text_lose.png" : "text_win.png");
    s.endRound(iThrowNext ? 2 : 1, 0.5f);
}

// My turn reached its limit: the opponent wins the round.
void myTimeOut(GameScene& s) {
    stopMusic();
    if (!s.botMode) s.sendPlayerData(RelayTimeOver, 0, 0, 0, 0);
    setShown(s.countNumberSprite, false);
    setShown(s.waitingSprite, false);
    showCaption(s.resultTextSprite, "text_lose.png");
    dropTimeOver(s.timeOverSprite);
    s.endRound(2, 0.5f);
}

void myTurnClock(GameScene& s, float centiseconds) {
    setShown(s.timeOverSprite, false);
    setShown(s.resultTextSprite, false);
    setShown(s.waitingSprite, false);
    setShown(s.countNumberSprite, true);
    s.turnTimer += centiseconds;
    int whole = static_cast<int>(s.turnTimer / 100);
    char digit[32];
    std::snprintf(digit, sizeof digit, "Count_number_%d.png", std::clamp(kTimeOutSeconds - whole, 0, 9));
    if (s.countNumberSprite) s.countNumberSprite->setSpriteFrame(digit);

    if (whole >= kTimeOutSeconds) {
        myTimeOut(s);
        return;
    }
    SimpleAudio* audio = SimpleAudio::getInstance();
    if (whole >= kTickingSeconds && !(s.turnCues & CueTicking) && !audio->isBackgroundMusicPlaying()) {
        audio->playBackgroundMusic("sound/time.wav", true);
        s.turnCues |= CueTicking;
    }
    if (whole >= kWarningSeconds && !(s.turnCues & CueWarning) && s.warningLayer &&
        !s.warningLayer->isVisible()) {
        s.warningLayer->stopAllActions();
        s.warningLayer->setVisible(true);
        s.warningLayer->setOpacity(0);
        s.warningLayer->runAction(
            Repeat::create(Sequence::create(FadeIn::create(0.5f), FadeOut::create(0.5f)), 3));
        s.turnCues |= CueWarning;
    }
}

void opponentTurnClock(GameScene& s, float centiseconds) {
    if (s.warningLayer) {
        s.warningLayer->setVisible(false);
        s.warningLayer->setOpacity(0);
    }
    setShown(s.countNumberSprite, false);
    setShown(s.waitingSprite, true);
    s.turnTimer += centiseconds;
    if (static_cast<int>(s.turnTimer / 100) > kSilenceSeconds && !s.botMode) s.timeOver(0);
}

// The target jolts away from the knife that just hit it.
void shakeTarget(GameScene& s, const Vec2& towards) {
    SimpleAudio::getInstance()->playEffect("sound/knife_end.wav");
    platform().vibrate(0.1f);
    if (s.targetHolder)
        s.targetHolder->runAction(
            Sequence::create(MoveTo::create(0.1f, towards), MoveTo::create(0.1f, kCentre)));
}

void myKnifeSticks(GameScene& s, KnifeSprite* knife) {
    knife->setPositionY(kStickY);
    shakeTarget(s, Vec2(360, 726));
    if (s.centerLight)
        s.centerLight->runAction(Sequence::create(ScaleTo::create(0.1f, 1.2f), ScaleTo::create(0.1f, 1.0f)));

    s.thrownThisTurn += 1;
    if (!s.botMode)
        s.sendPlayerData(RelayKnifeStuck, s.mTargetAngle, static_cast<float>(s.thrownThisTurn),
                         static_cast<float>(s.knifeCount), 0);
    if (s.thrownThisTurn == s.knivesPerTurn) {
        stopMusic();
        s.thrownThisTurn = 0;
        s.myTurn = false;
        s.turnTimer = 0;
        s.turnCues = 0;
        if (s.miniKnifeCountView) s.miniKnifeCountView->setKnikeMax(s.knivesPerTurn);
        if (s.playerNumber != 1 && s.turnCounter > 1) {
            s.knivesPerTurn = 1;
            if (s.miniKnifeCountView) s.miniKnifeCountView->setKnikeMax(1);
        }
        if (s.playerView) s.playerView->setTurn(2);
        if (s.botMode) s.playBot();
    }
    knife->setData(knife->getPositionX(), kStickY, 0);
    knife->incomingAngle = s.mTargetAngle;

    s.knifeCount += 1;
    if (s.knifeCount >= 100) {
        if (s.gameActive) slotsRunOut(s);
        return;
    }
    KnifeSprite* next = s.knives[s.knifeCount];
    next->setState(KnifeReady);
    next->setPosition(kReadyAt);
    next->setVisible(s.myTurn);
}

void handOverToMe(GameScene& s) {
    s.myTurn = true;
    if (s.miniKnifeCountView) s.miniKnifeCountView->setKnikeMax(s.knivesPerTurn);
    s.turnCounter += 1;
    if (s.turnCounter > 2) {
        s.knivesPerTurn = 1;
        if (s.miniKnifeCountView) s.miniKnifeCountView->setKnikeMax(1);
    }
    s.turnTimer = 0;
    s.turnCues = 0;
    if (s.playerView) s.playerView->setTurn(1);
    SimpleAudio::getInstance()->playEffect("sound/turn.wav");
}

void incomingKnifeLands(GameScene& s, KnifeSprite* knife) {
    knife->posY = kStickY;
    knife->angle = knife->baseAngle;
    float rad = knife->baseAngle * 0.017453292f;
    if (s.targetHolder) {
        s.targetHolder->stopAllActions();
        s.targetHolder->setPosition(kCentre);
    }
    shakeTarget(s, Vec2(360 + 20 * std::sin(rad), 706 + 20 * std::cos(rad)));
    if (s.centerLight) {
        GameScene* scene = &s;
        s.centerLight->stopAllActions();
        s.centerLight->setScale(1);
        s.centerLight->runAction(Sequence::create(ScaleTo::create(0.1f, 1.2f), ScaleTo::create(0.1f, 1.0f),
                                                  CallFunc::create([scene] { scene->nextShot(); })));
    }
    knife->setState(KnifeStuck);

    s.knifeCount += 1;
    if (s.knifeCount < 100) {
        KnifeSprite* next = s.knives[s.knifeCount];
        if (next->state == KnifeHidden) next->setState(KnifeReady);
        if (next->state == KnifeReady) next->setPosition(kReadyAt);
    }
    if (s.botMode) {
        if (s.botThrown == s.knivesPerTurn) {
            s.botThrown = 0;
            handOverToMe(s);
        } else {
            s.playBot();
        }
    } else {
        s.thrownThisTurn += 1;
        if (s.thrownThisTurn == s.knivesPerTurn) {
            s.thrownThisTurn = 0;
            handOverToMe(s);
        }
    }
    if (s.knifeCount >= 100 && s.gameActive) slotsRunOut(s);
}

void incomingKnives(GameScene& s, float frames, float delta) {
    for (KnifeSprite* knife : s.knives) {
        if (knife->state == KnifeIncoming) {
            float diff = s.mTargetAngle - knife->incomingAngle;
            knife->angle = diff + 4 * delta;
            knife->baseAngle = diff;
            knife->state = KnifeIncomingFlying;
            knife->setVisible(true);
        }
        // It flies from the frame that announces it.
        if (knife->state == KnifeIncomingFlying) {
            knife->posY += frames * 40;
            if (!knife->failed && knife->posY >= kStickY) incomingKnifeLands(s, knife);
        }
    }
}

// The opponent's failed knife has reached the height where it touched: I win the round.
void failedKnifeStops(GameScene& s) {
    if (!s.gameActive || s.knifeCount < 0 || s.knifeCount >= 100) return;
    KnifeSprite* knife = s.knives[s.knifeCount];
    if (!knife->failed || knife->state != KnifeIncomingFlying || knife->posY < knife->stopY) return;
    knife->posY = knife->stopY;
    s.rotateAroundPoint2(knife, knife->stopY, kCentre, s.mTargetAngle - knife->incomingAngle);
    s.gameActive = false;
    knife->stopAllActions();
    knife->runAction(Repeat::create(Sequence::create(FadeOut::create(0.3f), FadeIn::create(0.3f)), 3));
    setShown(s.waitingSprite, false);
    showCaption(s.resultTextSprite, "text_win.png");
    setShown(s.countNumberSprite, false);
    s.endRound(1, 2.0f);
}

}  // namespace

void GameScene::update(float dt) {
    if (!gameActive) return;
    if (!std::isfinite(dt) || dt < 0) return;
    float centiseconds = dt * 100;
    float frames = static_cast<float>(dt / kFrame);

    if (myTurn)
        myTurnClock(*this, centiseconds);
    else
        opponentTurnClock(*this, centiseconds);

    float delta = rotationStep(dt);

    if (knifeCount >= 0 && knifeCount < 100) {
        KnifeSprite* mine = knives[knifeCount];
        if (mine->state == KnifeFlying) {
            mine->setPositionY(mine->getPositionY() + frames * (40 + knifeSpeedBonus));
            if (mine->getPositionY() >= kStickY) myKnifeSticks(*this, mine);
        }
    }

    incomingKnives(*this, frames, delta);

    mTargetAngle = wrapAngle(mTargetAngle + delta);
    if (targetSprite) targetSprite->setRotation(mTargetAngle);

    for (KnifeSprite* knife : knives) {
        if (knife->state == KnifeStuck)
            knife->angle = wrapAngle(knife->angle + delta);
        else if (knife->state == KnifeIncoming || knife->state == KnifeIncomingFlying)
            knife->baseAngle = wrapAngle(knife->baseAngle + delta);
        else
            continue;
        rotateAroundPoint2(knife, knife->posY, kCentre, knife->angle);
    }

    failedKnifeStops(*this);

    if (botArmed) botWindow(delta);
}
