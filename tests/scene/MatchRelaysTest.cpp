// The opponent's relays on the real scene, as the session hands them over after its range checks:
// each is taken only in the phase that expects it. Hostile or late relays (repeated time-outs,
// round starts out of phase, knife slots out of turn, past the hundred or flooded, values that are
// not numbers, emoticon floods) change nothing they should not, and reactions that wait do
// nothing once their match is gone.
#include <limits>

#include "MatchTestSupport.h"
#include "match/EmoticonView.h"

using namespace matchtest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class MatchRelaysTest : public MatchTest {
  protected:
    // Round 1 in play on the online opponent's turn (I am player 2), the target standing still.
    void opponentsTurn() {
        pair(2, false);
        startMatch();
        ASSERT_FALSE(GS->myTurn);
    }
    int incoming() const {
        int n = 0;
        for (KnifeSprite* k : GS->knives) n += k->state == KnifeIncoming || k->state == KnifeIncomingFlying;
        return n;
    }
    int bubbles() const {
        return static_cast<int>(engine::testing::findAllOf<EmoticonView>(GS->matchLayer).size());
    }
};

TEST_F(MatchRelaysTest, ATimeOutScoresOnceAndOnlyOnTheOpponentsTurnInARound) {
    opponentsTurn();
    GS->rcvTimeOver();
    GS->rcvTimeOver();
    env.step();
    EXPECT_EQ(GS->myWins, 1);
    EXPECT_TRUE(GS->timeOverSprite->isVisible());
    GS->rcvTimeOver();  // after the round ended
    env.step(5);
    EXPECT_EQ(GS->myWins, 1);

    // Ended by something else before the relay's turn comes: the late time-out scores nothing.
    GS->nextGame();
    GS->rcvReadyNext();
    env.step();
    bannerEnds();
    GS->rcvTimeOver();
    GS->timeOver(0);  // the silence rule, in the same frame
    env.step(5);
    EXPECT_EQ(GS->myWins, 2);
    GS->nextGame();
    GS->nextGame();  // the win digit once more
    EXPECT_EQ(GS->topScreen(), ScreenResult);
    EXPECT_EQ(procs(), (std::vector<Proc>{{ProcCoin, 1000, 0, StateWin}}));
}

// Player 1's readiness counts only once a round has ended on this side too.
TEST_F(MatchRelaysTest, ReadinessForTheNextRoundDuringARoundIsDropped) {
    opponentsTurn();
    GS->rcvReadyNext();
    EXPECT_FALSE(GS->opponentReady);
    GS->rcvTimeOver();
    env.step();
    GS->rcvReadyNext();
    EXPECT_TRUE(GS->opponentReady);
}

TEST_F(MatchRelaysTest, ATimeOutOnMyTurnOrInABotMatchIsDropped) {
    pair(1, false);
    startMatch();
    GS->rcvTimeOver();
    env.step(2);
    EXPECT_TRUE(GS->gameActive);
    pair(1, true);
    startMatch();
    GS->myTurn = false;
    GS->rcvTimeOver();
    env.step(2);
    EXPECT_TRUE(GS->gameActive);
}

TEST_F(MatchRelaysTest, RoundStartsAreTakenOnlyWhileAwaitedOnTheAgreedChannel) {
    // The match start: player 1 only, on matchmaking, on its own channel.
    pair(2, false, true, 1000, 4);
    GS->rcvStart(3);
    env.step(10);
    EXPECT_EQ(GS->topScreen(), ScreenMatching) << "player 2 gives the start itself";
    pair(1, false, true, 1000, 4);
    GS->rcvStart(2);
    env.step(10);
    EXPECT_EQ(GS->topScreen(), ScreenMatching) << "another channel";
    GS->rcvStart(3);
    env.step(10);
    ASSERT_EQ(GS->topScreen(), ScreenInMatch);
    bannerEnds();
    GS->rcvStart(3);  // late
    env.step(10);
    EXPECT_TRUE(GS->gameActive);
    EXPECT_EQ(GS->roundCount, 1);

    // The next round: only while player 1 waits for it, and again on the agreed channel.
    GS->rcvNextRound(3);
    GS->rcvReadyNext();
    GS->rcvRematchStart(3);
    env.step(10);
    EXPECT_TRUE(GS->gameActive) << "a round in play";
    GS->timeOver(0);
    GS->rcvNextRound(3);
    env.step(5);
    EXPECT_FALSE(GS->gameActive) << "the win digit still runs";
    EXPECT_TRUE(GS->roundOver);
    GS->nextGame();
    GS->rcvNextRound(7);
    env.step(5);
    EXPECT_TRUE(GS->readyNextSent) << "another channel";
    GS->rcvNextRound(3);
    GS->rcvNextRound(3);
    env.step(5);
    EXPECT_FALSE(GS->readyNextSent);
    EXPECT_FALSE(GS->isScheduled(GameScene::kNoShowCheckKey));
    EXPECT_EQ(GS->myTurn, true);
    EXPECT_EQ(GS->knifeCount, 0);

    // A match start between rounds or over the result starts nothing.
    bannerEnds();
    GS->timeOver(0);
    GS->rcvStart(3);
    env.step(10);
    EXPECT_EQ(GS->myWins, 2);
    GS->nextGame();
    ASSERT_EQ(GS->topScreen(), ScreenResult);
    GS->rcvStart(3);
    env.step(10);
    EXPECT_EQ(GS->topScreen(), ScreenResult);
    EXPECT_FALSE(GS->matchLayer->isVisible());
    EXPECT_EQ(GS->myWins, 2);
}

// The start relay arrives, and the player leaves matchmaking before its 0.1 s pass.
TEST_F(MatchRelaysTest, ADelayedReactionOfAMatchThatWasLeftDoesNothing) {
    pair(1, false);
    GS->rcvStart(0);
    GS->popScreen();  // what the back key does before it leaves
    GS->leaveMatch(ScreenMatching, GameScene::LeaveBy::BackKey);
    env.step(20);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels}));
    EXPECT_FALSE(GS->matchLayer->isVisible());
}

TEST_F(MatchRelaysTest, KnifeSlotsOutsideTheSlotInPlayAreDropped) {
    opponentsTurn();
    for (int slot : {500, -1, 100, 1, 2, 99}) GS->rcvKnifeStuck(slot, 10, 1);
    GS->rcvKnifeFailed(-1, 10, 400, 1);
    GS->rcvKnifeFailed(500, 10, 400, 1);
    EXPECT_EQ(incoming(), 0);
    GS->rcvKnifeStuck(0, 10, 1);
    GS->rcvKnifeStuck(0, 10, 1);  // the same slot again
    EXPECT_EQ(incoming(), 1);
    EXPECT_EQ(knife(0)->state, KnifeIncoming);
}

TEST_F(MatchRelaysTest, KnifeRelaysOutOfTurnOrOutOfARoundAreDropped) {
    pair(1, false);
    startMatch();
    GS->rcvKnifeStuck(0, 10, 1);  // my turn
    GS->gameActive = false;
    GS->myTurn = false;
    GS->rcvKnifeStuck(0, 10, 1);  // between rounds
    pair(1, true);
    startMatch();
    GS->myTurn = false;
    GS->rcvKnifeStuck(0, 10, 1);  // a bot match
    EXPECT_EQ(incoming(), 0);
}

TEST_F(MatchRelaysTest, AnglesAreWrappedAndValuesThatAreNotNumbersDropped) {
    opponentsTurn();
    GS->rcvKnifeStuck(0, kNaN, 1);
    GS->rcvKnifeStuck(0, kInf, 1);
    GS->rcvKnifeFailed(0, 10, kNaN, 1);
    GS->rcvKnifeFailed(0, 10, kInf, 1);
    GS->rcvKnifeFailed(0, 10, 1281, 1);
    GS->rcvKnifeFailed(0, kNaN, 400, 1);
    EXPECT_EQ(incoming(), 0);

    GS->rcvKnifeStuck(0, 1.0e30f, 1);
    GS->rcvKnifeStuck(1, -725, 2);
    EXPECT_GE(knife(0)->incomingAngle, 0);
    EXPECT_LT(knife(0)->incomingAngle, 360);
    EXPECT_FLOAT_EQ(knife(1)->incomingAngle, 355);
    ASSERT_GT(stepUntilStuck(1), 0);
    EXPECT_GE(GS->mTargetAngle, 0);
    EXPECT_LT(GS->mTargetAngle, 360);
}

// A flood of stuck-knife relays, each naming the next slot: only the knives left in the turn fly
// in, and nothing reaches past the hundred slots.
TEST_F(MatchRelaysTest, AThousandStuckKnifeRelaysBringOnlyTheTurnsKnives) {
    opponentsTurn();
    for (int i = 0; i < 1000; ++i) GS->rcvKnifeStuck(GS->nextIncomingSlot(), 3.0f * i, 1);
    EXPECT_EQ(incoming(), 3);
    ASSERT_TRUE(env.stepUntil([] { return GS->myTurn; }, 2));
    EXPECT_EQ(GS->knifeCount, 3);
    for (int i = 0; i < 1000; ++i) GS->rcvKnifeStuck(GS->nextIncomingSlot(), 0, 1);
    EXPECT_EQ(incoming(), 0) << "my turn now";

    // The last slot: one knife flies in, the slots run out, and the flood goes on for nothing.
    GS->knifeCount = 99;
    GS->knivesPerTurn = 1;
    GS->myTurn = false;
    GS->thrownThisTurn = 0;
    for (int i = 0; i < 1000; ++i) {
        GS->rcvKnifeStuck(GS->nextIncomingSlot(), 0, 1);
        GS->rcvKnifeStuck(99, 0, 1);
        GS->rcvKnifeStuck(100, 0, 1);
        if (i % 50 == 0) env.step();
    }
    EXPECT_FALSE(GS->gameActive) << "the slots ran out";
    EXPECT_EQ(GS->opponentWins, 1) << "and I was to throw next";
    EXPECT_EQ(GS->knifeCount, 0);
    EXPECT_EQ(incoming(), 0);
}

// After a failed knife the opponent's round is lost: nothing more flies in behind it.
TEST_F(MatchRelaysTest, AFailedKnifeFliesToItsHeightAndWinsMeTheRound) {
    opponentsTurn();
    GS->rcvKnifeFailed(0, 30, 420, 1);
    GS->rcvKnifeStuck(1, 0, 2);
    GS->rcvKnifeFailed(1, 0, 420, 2);
    EXPECT_EQ(incoming(), 1);
    EXPECT_TRUE(knife(0)->failed);
    EXPECT_EQ(knife(0)->stopY, 420);
    env.step(5);
    EXPECT_FALSE(GS->gameActive);
    EXPECT_EQ(knife(0)->posY, 420);
    EXPECT_EQ(knife(0)->state, KnifeIncomingFlying) << "it never sticks";
    EXPECT_EQ(GS->myWins, 1);
    EXPECT_EQ(GS->resultTextSprite->getSpriteFrameName(), "text_win.png");
}

TEST_F(MatchRelaysTest, EmoticonsOutsideTheFourAndFloodsAreDropped) {
    opponentsTurn();
    for (int id : {0, 5, 9, -1}) GS->rcvEmoticonRelay(id);
    env.step(10);
    EXPECT_EQ(bubbles(), 0);
    for (int i = 0; i < 40; ++i) {
        GS->rcvEmoticonRelay(1 + i % 4);
        env.step(7);
    }
    EXPECT_EQ(bubbles(), 4);
    // As the bubbles go, new ones come again.
    for (EmoticonView* v : engine::testing::findAllOf<EmoticonView>(GS->matchLayer)) v->removeFromParent();
    GS->rcvEmoticonRelay(2);
    env.step(7);
    EXPECT_EQ(bubbles(), 1);
}

}  // namespace
