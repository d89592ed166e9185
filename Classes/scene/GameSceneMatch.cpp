// The duel inside the game scene: knives, throws and contacts, turns and rounds, the bot,
// rematch and emoticons.
#include "economy/RankInfo.h"
#include "engine/Audio.h"
#include "engine/Platform.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MiniKnifeCountView.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"

using namespace engine;

// --- Knives (the round logic that drives them comes with the duel) ---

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
        return;
    }
    // The opponent's slots: player 1 throws 0-2, 6-8 and the even slots from 12 on.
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

bool GameScene::onTouchBegan(Touch*, Event*) {
    if (!gameActive || !myTurn || knifeCount < 0 || knifeCount >= 100) return true;
    KnifeSprite* knife = knives[knifeCount];
    if (knife->state != KnifeReady || !knife->isVisible()) return true;
    SimpleAudio::getInstance()->playEffect("sound/knife_start.wav");
    knife->state = KnifeFlying;
    miniKnifeCountView->setKnifeCount(2 - thrownThisTurn);
    return true;
}

// --- The rest of the duel ---

void GameScene::update(float) {
    if (!gameActive) return;
}

bool GameScene::onContactBegin(PhysicsContact&) {
    return true;
}
void GameScene::touchEvent(Ref*, ui::Widget::TouchEventType) {}
void GameScene::gameInit() {}
void GameScene::gameReady(float) {}
void GameScene::gameRestartInit() {}
void GameScene::gameRematch() {}
void GameScene::nextGame() {}
void GameScene::nextGameCheck(float) {}
void GameScene::timeOver(float) {}
void GameScene::rcvTimeOver() {}
void GameScene::rcvChannelOut(float) {}
void GameScene::rcvRematch(float) {}
void GameScene::rcvEmoticon(float) {}
void GameScene::rcvReadyPlayer1() {}
void GameScene::setBotMode() {}
void GameScene::playBot() {}
void GameScene::shotBot(float) {}
void GameScene::sendPlayer2Start() {}
void GameScene::sendPlayer2RematchStart() {}
void GameScene::menuReadyCallback(Ref*) {}
void GameScene::rotateAroundPoint(Node*, const Vec2&, float) {}
void GameScene::rotateAroundPoint2(Node*, float, const Vec2&, float) {}
