// Knives on the real scene with real physics bodies: the bodies of each state and hit trim, the
// throw (one per ready knife), the flights, the contact table, dressing the opponent's slots, and
// the round that ends when the hundred slots run out.
#include "MatchTestSupport.h"
#include "engine/Physics.h"

using namespace matchtest;

namespace {

class MatchKnivesTest : public MatchTest {
  protected:
    // Round 1 in play, the target almost still (channel 1 starts from rest).
    void inPlay(int player = 1, bool bot = false) {
        pair(player, bot);
        startMatch();
    }
    // It is the opponent's (or the bot's) turn, with a knife stuck straight below the centre in
    // slot 0 and the knife in play, slot 1, ready.
    void opponentsTurnOverAStuckKnife() {
        stickAt(0, 0);
        GS->knifeCount = 1;
        GS->myTurn = false;
        knife(1)->setState(KnifeReady);
        knife(1)->setPosition(360, 149);
    }
    bool roundEnded() const { return !GS->gameActive && GS->roundOver; }
};

struct BodyBox {
    engine::Size size;
    engine::Vec2 offset;
    int collision;
};

BodyBox boxOf(engine::Node* node) {
    engine::PhysicsBody* body = node->getPhysicsBody();
    if (!body || !body->getFirstShape()) return {};
    return {body->getFirstShape()->getSize(), body->getFirstShape()->getOffset(),
            body->getCollisionBitmask()};
}

TEST_F(MatchKnivesTest, BodiesFollowTheStateAndTheHitTrim) {
    struct Case {
        int hitTrim;
        float width;
    } cases[] = {
        {30, kKnifeW - 6}, {25, kKnifeW - 11}, {20, kKnifeW - 16}, {15, kKnifeW - 21}, {0, kKnifeW - 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hitTrim);
        KnifeSprite* k = knife(7);
        k->setState(KnifeHidden, c.hitTrim);
        EXPECT_EQ(k->getPhysicsBody(), nullptr);
        EXPECT_EQ(k->tip->getPhysicsBody(), nullptr);

        k->setRotation(37);
        k->setState(KnifeReady);
        BodyBox ready = boxOf(k);
        EXPECT_EQ(ready.size, engine::Size(c.width, kKnifeH - 40));
        EXPECT_EQ(ready.offset, engine::Vec2(0, -20));
        EXPECT_EQ(ready.collision, 1);
        EXPECT_EQ(k->getPhysicsBody()->getContactTestBitmask(), 1);
        EXPECT_EQ(k->getPhysicsBody()->getTag(), 7);
        EXPECT_FALSE(k->getPhysicsBody()->isDynamic());
        EXPECT_EQ(k->getRotation(), 37) << "the body is built unrotated, the rotation put back";

        k->setState(KnifeStuck);
        BodyBox stuck = boxOf(k), tip = boxOf(k->tip);
        EXPECT_EQ(stuck.size, engine::Size(c.width, kKnifeH - 80));
        EXPECT_EQ(stuck.offset, engine::Vec2(0, -40));
        EXPECT_EQ(stuck.collision, 2);
        EXPECT_EQ(tip.size, engine::Size(kKnifeW, 70));
        EXPECT_EQ(tip.offset, engine::Vec2(0, 0));
        EXPECT_EQ(tip.collision, 2);
        EXPECT_EQ(k->tip->getPhysicsBody()->getTag(), 7);
        EXPECT_EQ(k->getRotation(), 37);

        k->setData2(360, 249, 10);
        EXPECT_EQ(boxOf(k).collision, 2) << "announcing a knife leaves its body";
    }
}

TEST_F(MatchKnivesTest, OneThrowPerReadyKnifeOnlyOnMyTurnInARound) {
    inPlay();
    touch();
    EXPECT_EQ(knife(0)->state, KnifeFlying);
    env.step(2);
    touch();  // while it flies
    EXPECT_EQ(env.audio->countPlays("sound/knife_start.wav"), 1);
    EXPECT_EQ(stepUntilStuck(0), 7) << "9 frames from the touch at speed 0";
    EXPECT_EQ(knife(0)->posY, 506);
    EXPECT_EQ(GS->knifeCount, 1);
    EXPECT_EQ(knife(1)->state, KnifeReady);
    EXPECT_TRUE(knife(1)->isVisible()) << "still my turn";
    EXPECT_EQ(GS->thrownThisTurn, 1);

    // Not my turn, or no round in play: a touch does nothing.
    GS->myTurn = false;
    touch();
    GS->myTurn = true;
    GS->gameActive = false;
    touch();
    EXPECT_EQ(knife(1)->state, KnifeReady);
    EXPECT_EQ(env.audio->countPlays("sound/knife_start.wav"), 1);
}

TEST_F(MatchKnivesTest, KnivesReachTheTargetInFramesOfTheirSpeed) {
    struct Case {
        float bonus;
        int frames;
    } cases[] = {{0, 9}, {100, 3}};  // speed levels 0 and 10
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bonus);
        inPlay();
        GS->knifeSpeedBonus = c.bonus;
        touch();
        EXPECT_EQ(stepUntilStuck(0), c.frames);
    }
    // The opponent's knife climbs 40 px a frame from 249, from the frame that announces it.
    inPlay(2);
    GS->rcvKnifeStuck(0, 0, 1);
    EXPECT_EQ(stepUntilStuck(0), 7);
    EXPECT_TRUE(knife(0)->isVisible());
}

// Each stuck knife keeps its place on the target: its angle less the target's stays the same,
// and a knife stuck while the target stood at A sits at -A from the picture.
TEST_F(MatchKnivesTest, StuckKnivesTurnWithTheTarget) {
    pair(1, false, true, 1000, 7);  // profile 6 turns from the start
    thinKnives();
    startMatch();
    env.step(20);
    throwAndStick();
    double relative = std::fmod(knife(0)->angle - GS->mTargetAngle + 720, 360);
    EXPECT_LT(angleGap(relative, -knife(0)->incomingAngle), 1e-3) << "the target stood at incomingAngle";
    for (int i = 0; i < 5; ++i) {
        env.step(17);
        EXPECT_LT(angleGap(std::fmod(knife(0)->angle - GS->mTargetAngle + 720, 360), relative), 1e-3);
        EXPECT_NEAR(knife(0)->getRotation(), knife(0)->angle, 1e-4);
    }
}

TEST_F(MatchKnivesTest, MyKnifeTouchingAStuckOneLosesTheRound) {
    inPlay();
    stickAt(0, 0);
    GS->knifeCount = 1;
    knife(1)->setState(KnifeReady);
    knife(1)->setPosition(360, 149);
    knife(1)->setVisible(true);
    touch();
    env.step(5);
    EXPECT_TRUE(roundEnded());
    EXPECT_EQ(GS->opponentWins, 1);
    EXPECT_EQ(GS->myWins, 0);
    EXPECT_EQ(knife(1)->state, KnifeFlying) << "it stays where it touched";
    EXPECT_LT(knife(1)->getPositionY(), 506);
    EXPECT_GT(knife(1)->getNumberOfRunningActions(), 0u) << "blinking";
    EXPECT_EQ(GS->resultTextSprite->getSpriteFrameName(), "text_lose.png");
    EXPECT_EQ(env.audio->countPlays("sound/knife_fail.wav"), 1);
    env.step(120);
    EXPECT_EQ(GS->opponentWins, 1) << "the overlap is reported once";
}

TEST_F(MatchKnivesTest, ContactsThatDecideNothing) {
    // Two stuck knives on top of each other.
    inPlay();
    stickAt(0, 0);
    stickAt(1, 2);
    GS->knifeCount = 2;
    env.step(5);
    EXPECT_TRUE(GS->gameActive);

    // No round in play: my knife placed onto a stuck one.
    knife(2)->setState(KnifeReady);
    knife(2)->state = KnifeFlying;
    knife(2)->setPosition(360, 300);
    GS->gameActive = false;
    env.step(2);
    EXPECT_FALSE(GS->roundOver);
    EXPECT_EQ(GS->opponentWins, 0);

    // The online opponent's knife lands whatever it touches.
    inPlay(2);
    opponentsTurnOverAStuckKnife();
    GS->rcvKnifeStuck(1, GS->mTargetAngle, 1);
    EXPECT_EQ(stepUntilStuck(1), 7);
    EXPECT_TRUE(GS->gameActive);
}

TEST_F(MatchKnivesTest, ABotKnifeLandsUnlessItIsMarkedToFail) {
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked);
        inPlay(1, true);
        opponentsTurnOverAStuckKnife();
        GS->isBotFail = marked;
        GS->scheduleOnce(&GameScene::shotBot, 5);  // a later throw of the bot's turn, pending
        knife(1)->setData2(360, 249, GS->mTargetAngle);
        GS->botThrown = 1;
        env.step(7);
        if (marked) {
            EXPECT_TRUE(roundEnded());
            EXPECT_EQ(GS->myWins, 1);
            EXPECT_FALSE(GS->isBotFail);
            EXPECT_FALSE(GS->isScheduled(&GameScene::shotBot));
            EXPECT_EQ(knife(1)->state, KnifeIncomingFlying);
            EXPECT_EQ(GS->resultTextSprite->getSpriteFrameName(), "text_win.png");
        } else {
            EXPECT_TRUE(GS->gameActive);
            EXPECT_EQ(knife(1)->state, KnifeStuck);
            EXPECT_EQ(GS->knifeCount, 2);
        }
    }
}

// As player 2 the opponent throws slots 0-2, 6-8 and the even slots from 12 on; as player 1 the
// others. Only those take the opponent's knife.
TEST_F(MatchKnivesTest, TheOpponentsKnifeDressesOnlyTheOpponentsSlots) {
    registerFrame("Ninja.png", 40, 200);
    for (int player : {1, 2}) {
        SCOPED_TRACE(player);
        GS->playerNumber = player;
        GS->setKnife(1, 0);
        GS->setKnife(2, 2);
        for (int slot = 0; slot < 100; ++slot) {
            bool firstPlayers = slot < 12 ? slot % 6 < 3 : slot % 2 == 0;
            bool opponents = (player == 2) == firstPlayers;
            EXPECT_EQ(knife(slot)->getSpriteFrameName(), opponents ? "Ninja.png" : "basic.png") << slot;
            EXPECT_EQ(knife(slot)->hitTrim, opponents ? 20 : 30) << slot;
        }
    }
    GS->setKnife(2, 11);  // past the catalogue's knives: the basic knife
    EXPECT_EQ(knife(0)->getSpriteFrameName(), "basic.png");
}

// Slot 99 is the last: when it lands, the side that would throw next loses the round.
TEST_F(MatchKnivesTest, WhenTheSlotsRunOutTheSideToThrowLoses) {
    // My knife in slot 99 ends my one-knife turn: the opponent would throw next.
    inPlay(2);
    GS->knifeCount = 99;
    GS->knivesPerTurn = 1;
    GS->myTurn = true;
    knife(99)->setState(KnifeReady);
    knife(99)->setPosition(360, 149);
    knife(99)->setVisible(true);
    touch();
    ASSERT_GT(stepUntilStuck(99), 0);
    EXPECT_TRUE(roundEnded());
    EXPECT_EQ(GS->myWins, 1);
    EXPECT_EQ(GS->knifeCount, 0);

    // The opponent's knife in slot 99 hands the turn to me, and I have no slot to throw.
    inPlay(1);
    GS->knifeCount = 99;
    GS->knivesPerTurn = 1;
    GS->myTurn = false;
    GS->rcvKnifeStuck(99, 0, 1);
    ASSERT_GT(stepUntilStuck(99), 0);
    EXPECT_TRUE(roundEnded());
    EXPECT_EQ(GS->opponentWins, 1);
    GS->rcvKnifeStuck(99, 0, 1);
    GS->rcvKnifeStuck(100, 0, 1);
    env.step(10);
    EXPECT_EQ(GS->opponentWins, 1);
}

}  // namespace
