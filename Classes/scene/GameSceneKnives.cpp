// The knives of the duel: dressing them in the players' knife pictures, the throw (a touch
// anywhere), and the contact that ends a round when a thrown knife touches a stuck one.
//
// A ready or flying knife has a body of collision bits 1, a stuck knife (and its tip) bodies of
// bits 2; only a 1-2 pair while a round is in play can end it. On my turn that is my throw
// failing; on the bot's turn a bot knife marked to fail makes me win; the opponent's and every
// other bot knife land whatever they touch.
#include "engine/Action.h"
#include "engine/Audio.h"
#include "engine/Physics.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MiniKnifeCountView.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"

using namespace engine;

namespace {

constexpr int kBitsThrown = 1;
constexpr int kBitsStuck = 2;

// The knife that ended the round blinks where it stopped.
void blink(KnifeSprite* knife) {
    knife->stopAllActions();
    knife->runAction(Repeat::create(Sequence::create(FadeOut::create(0.3f), FadeIn::create(0.3f)), 3));
}

void roundCaptions(GameScene& s, const char* result) {
    if (s.waitingSprite) s.waitingSprite->setVisible(false);
    if (s.resultTextSprite) {
        s.resultTextSprite->setSpriteFrame(result);
        s.resultTextSprite->setVisible(true);
    }
    if (s.countNumberSprite) s.countNumberSprite->setVisible(false);
}

int collisionBits(PhysicsShape* shape) {
    return shape && shape->getBody() ? shape->getBody()->getCollisionBitmask() : 0;
}

}  // namespace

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

// The end of the centre light's pulse after a landing: my next knife shows once it is my turn.
void GameScene::nextShot() {
    if (gameActive && myTurn && knifeCount >= 0 && knifeCount < 100) knives[knifeCount]->setVisible(true);
}

int GameScene::nextIncomingSlot() const {
    int slot = knifeCount < 0 ? 0 : knifeCount;
    while (slot < 100 && (knives[slot]->state == KnifeIncoming || knives[slot]->state == KnifeIncomingFlying))
        ++slot;
    return slot < 100 ? slot : 100;
}

// A touch anywhere throws the ready knife on the player's turn.
bool GameScene::onTouchBegan(Touch*, Event*) {
    if (!gameActive || !myTurn || knifeCount < 0 || knifeCount >= 100) return true;
    KnifeSprite* knife = knives[knifeCount];
    if (knife->state != KnifeReady || !knife->isVisible()) return true;
    SimpleAudio::getInstance()->playEffect("sound/knife_start.wav");
    knife->state = KnifeFlying;
    if (miniKnifeCountView) miniKnifeCountView->setKnifeCount(2 - thrownThisTurn);
    return true;
}

bool GameScene::onContactBegin(PhysicsContact& contact) {
    int a = collisionBits(contact.getShapeA()), b = collisionBits(contact.getShapeB());
    bool thrownMeetsStuck = (a == kBitsThrown && b == kBitsStuck) || (a == kBitsStuck && b == kBitsThrown);
    if (!thrownMeetsStuck || !gameActive || knifeCount < 0 || knifeCount >= 100) return true;
    KnifeSprite* knife = knives[knifeCount];
    float y = knife->getPositionY();

    if (myTurn && knife->state == KnifeFlying) {
        SimpleAudio* audio = SimpleAudio::getInstance();
        audio->stopBackgroundMusic();
        audio->playEffect("sound/knife_fail.wav");
        thrownThisTurn += 1;
        if (!botMode)
            sendPlayerData(RelayKnifeFailed, mTargetAngle, y, static_cast<float>(thrownThisTurn),
                           static_cast<float>(knifeCount));
        gameActive = false;
        blink(knife);
        roundCaptions(*this, "text_lose.png");
        endRound(2, 2.0f);
    } else if (!myTurn && botMode && isBotFail && knife->state == KnifeIncomingFlying) {
        isBotFail = false;
        unschedule(&GameScene::shotBot);
        gameActive = false;
        blink(knife);
        roundCaptions(*this, "text_win.png");
        if (playerNumber == 1)
            endRound(1, 2.0f);
        else
            gameRestartInit();
    }
    return true;
}
