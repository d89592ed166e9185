// Rounds and the match on the real scene: the start handshake and the screen stack, knives per
// turn for both roles, the turn clock with its cues and time-out, the opponent's silence, how a
// match ends (rounds played, the result and its one transaction), and the no-show between rounds.
// The round banner opens each round and the win digit moves the match on, as in play: the tests
// let them run (bannerEnds(), winDigitEnds()).
#include "MatchTestSupport.h"

using namespace matchtest;

namespace {

class MatchRoundsTest : public MatchTest {
  protected:
    // My turn's knives, thrown and stuck; then the knife in play shows once it is my turn again.
    void myTurnPlays() {
        ASSERT_TRUE(GS->myTurn);
        int n = GS->knivesPerTurn;
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(env.stepUntil([] { return GS->knives[GS->knifeCount]->isVisible(); }, 1.0));
            throwAndStick();
        }
        ASSERT_FALSE(GS->myTurn);
    }
    void opponentTurnPlays() {
        ASSERT_FALSE(GS->myTurn);
        int n = GS->knivesPerTurn;
        for (int i = 0; i < n; ++i) opponentKnifeLands();
        ASSERT_TRUE(GS->myTurn);
    }
    // The round ends my way or the opponent's: on the opponent's turn its time runs out (its
    // relay), on mine I let the clock run out.
    void winRound() {
        if (GS->myTurn) myTurnPlays();
        GS->rcvTimeOver();
        env.step();
        ASSERT_TRUE(GS->roundOver);
    }
    void loseRound() {
        if (!GS->myTurn) opponentTurnPlays();
        ASSERT_TRUE(env.stepUntil([] { return GS->roundOver; }, 10.0));
    }
    // After the win digit: the next round starts as the two clients agree, or the match ends.
    void nextRoundOrResult() {
        winDigitEnds();
        if (GS->topScreen() == ScreenResult) return;
        if (GS->playerNumber == 1) {
            ASSERT_TRUE(GS->readyNextSent);
            GS->rcvNextRound(GS->channelIndex);
        } else {
            GS->rcvReadyNext();
        }
        env.step();
        ASSERT_EQ(GS->topScreen(), ScreenInMatch);
        bannerEnds();
    }
};

TEST_F(MatchRoundsTest, RoundOneReplacesMatchmakingOnTheStack) {
    pair(1, true);
    ASSERT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenMatching}));
    GS->gameInit();
    GS->gameReady(0);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenInMatch}));
    EXPECT_EQ(GS->mainView->homeView->matchView, nullptr);
    EXPECT_TRUE(GS->matchLayer->isVisible());
    EXPECT_TRUE(GS->myTurn);
    EXPECT_EQ(GS->turnCounter, 1);
    EXPECT_EQ(knife(0)->state, KnifeReady);
    EXPECT_EQ(knife(0)->getPosition(), engine::Vec2(360, 149));
    EXPECT_TRUE(knife(0)->isVisible());
    EXPECT_EQ(GS->targetSprite->getSpriteFrameName(), "target_1.png");
    EXPECT_FALSE(GS->gameActive) << "the banner runs first";
    env.step(10);
    EXPECT_EQ(GS->mTargetAngle, 0);
    EXPECT_EQ(GS->turnTimer, 0);
}

// A popup over the match (a failed fee's network popup) stays on top and stays closable.
TEST_F(MatchRoundsTest, ARoundStartsUnderAPopupThatIsStillOpen) {
    pair(1, true);
    GS->setPopup(PopupNetworkError);
    GS->gameInit();
    GS->gameReady(0);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenInMatch, ScreenPopup}));
}

// The back key during a match takes the match's entry off the stack and the match goes on; the
// next round puts the entry back above the channel pages, under a popup opened since.
TEST_F(MatchRoundsTest, TheNextRoundPutsBackAnEntryTheBackKeyTookOff) {
    pair(1, true);
    startMatch();
    GS->onKeyReleased(engine::KeyCode::Back, nullptr);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels}));
    EXPECT_TRUE(GS->gameActive);
    GS->timeOver(0);
    winDigitEnds();
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenInMatch}));

    bannerEnds();
    GS->onKeyReleased(engine::KeyCode::Back, nullptr);
    GS->setPopup(PopupNetworkError);
    GS->endRound(2, 0.5f);  // 1-1: a third round
    winDigitEnds();
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenInMatch, ScreenPopup}));
}

TEST_F(MatchRoundsTest, KnivesPerTurnAreThreeForFourTurnsThenOneForBothRoles) {
    for (int player : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "player " << player);
        pair(player, false);
        thinKnives();
        startMatch();
        std::vector<int> perTurn;
        std::vector<bool> mine;
        for (int turn = 0; turn < 8; ++turn) {
            perTurn.push_back(GS->knivesPerTurn);
            mine.push_back(GS->myTurn);
            if (GS->myTurn)
                myTurnPlays();
            else
                opponentTurnPlays();
        }
        EXPECT_EQ(perTurn, (std::vector<int>{3, 3, 3, 3, 1, 1, 1, 1}));
        bool first = player == 1;
        EXPECT_EQ(mine, (std::vector<bool>{first, !first, first, !first, first, !first, first, !first}));
        EXPECT_EQ(GS->knifeCount, 16);
        EXPECT_TRUE(GS->gameActive);
    }
}

TEST_F(MatchRoundsTest, TheMatchEndsAfterTwoWinsOrThreeRoundsWithOneResultTransaction) {
    struct Case {
        const char* rounds;
        bool battle;
        std::vector<Proc> result;
    } cases[] = {
        {"WW", true, {{ProcCoin, 1000, 0, StateWin}}},
        {"LL", true, {{ProcCoin, 0, 0, StateLose}}},
        {"WLW", true, {{ProcCoin, 1000, 0, StateWin}}},
        {"LWL", true, {{ProcCoin, 0, 0, StateLose}}},
        {"WLL", true, {{ProcCoin, 0, 0, StateLose}}},
        {"LWW", true, {{ProcCoin, 1000, 0, StateWin}}},
        {"WLW", false, {}},
        {"LL", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rounds << (c.battle ? " battle" : " practice"));
        size_t before = procs().size();
        enterMatchmaking();
        pair(1, false, c.battle);
        thinKnives();
        startMatch();
        std::string played;
        for (char r : std::string(c.rounds)) {
            ASSERT_NE(GS->topScreen(), ScreenResult) << "the match ended after " << played;
            if (r == 'W')
                winRound();
            else
                loseRound();
            played += r;
            nextRoundOrResult();
        }
        EXPECT_EQ(GS->topScreen(), ScreenResult);
        EXPECT_FALSE(GS->matchLayer->isVisible());
        EXPECT_NE(GS->resultView.get(), nullptr);
        std::vector<Proc> sent = procs();
        EXPECT_EQ(std::vector<Proc>(sent.begin() + before, sent.end()), c.result);

        // The win digit of a round that was already counted does not end the match again.
        GS->nextGame();
        env.step(400);
        EXPECT_EQ(procs().size(), before + c.result.size());
        answerProcs();
        GS->leaveMatch(ScreenResult, GameScene::LeaveBy::BackKey);
    }
}

// My turn's clock at dt 1/64 (exact in binary): the digits count down 9..1, the ticking starts at
// 4 s and the red blink at 6 s, each once, and the turn times out at 9 s. The clock runs from the
// frame in which the banner opens the round (frame 1 below).
TEST_F(MatchRoundsTest, TheTurnClockCountsDownCuesOnceAndTimesOutAtNineSeconds) {
    pair(1, false);
    GS->gameInit();
    GS->gameReady(0);
    std::vector<std::string> digits;
    int tickingAt = -1, blinkAt = -1, timeOutAt = -1;
    for (int frame = 1; frame <= 600 && timeOutAt < 0; ++frame) {
        if (frame == 1)
            ASSERT_TRUE(env.stepUntil([] { return GS->gameActive; }, 1.2, 1.0f / 64));
        else
            env.step(1, 1.0f / 64);
        if (GS->countNumberSprite->isVisible()) {
            std::string d = GS->countNumberSprite->getSpriteFrameName();
            if (digits.empty() || digits.back() != d) digits.push_back(d);
        }
        if (tickingAt < 0 && env.audio->countPlays("sound/time.wav", true) > 0) tickingAt = frame;
        if (blinkAt < 0 && GS->warningLayer->isVisible()) blinkAt = frame;
        if (GS->roundOver) timeOutAt = frame;
    }
    std::vector<std::string> countdown;
    for (int d = 9; d >= 1; --d) countdown.push_back("Count_number_" + std::to_string(d) + ".png");
    EXPECT_EQ(digits, countdown);
    EXPECT_EQ(tickingAt, 256);  // 4 s
    EXPECT_EQ(blinkAt, 384);    // 6 s
    EXPECT_EQ(timeOutAt, 576);  // 9 s
    EXPECT_EQ(env.audio->countPlays("sound/time.wav", true), 1);
    EXPECT_FALSE(env.audio->isMusicPlaying()) << "the time-out stops the ticking";
    EXPECT_EQ(GS->opponentWins, 1);
    EXPECT_EQ(GS->resultTextSprite->getSpriteFrameName(), "text_lose.png");
    EXPECT_TRUE(GS->timeOverSprite->isVisible());
}

// A hitch (the app resumed, a slow frame) must not skip the time-out or draw a digit below 0.
TEST_F(MatchRoundsTest, ALongFrameStillTimesOutAndTheDigitStaysInRange) {
    for (float hitch : {1.5f, 30.0f}) {
        SCOPED_TRACE(hitch);
        pair(1, false);
        startMatch();
        env.stepSeconds(8.5, 1.0f / 64);
        ASSERT_FALSE(GS->roundOver);
        env.step(1, hitch);
        EXPECT_TRUE(GS->roundOver);
        EXPECT_EQ(GS->opponentWins, 1);
        EXPECT_EQ(GS->countNumberSprite->getSpriteFrameName(), "Count_number_0.png");
    }
}

// The online opponent's silence: more than 20 whole seconds of its turn, that is 21 s.
TEST_F(MatchRoundsTest, AnOnlineOpponentSilentForTwentyOneSecondsLosesTheRound) {
    pair(1, false);
    startMatch();
    myTurnPlays();
    env.step(1343, 1.0f / 64);  // 20.98 s
    EXPECT_TRUE(GS->gameActive);
    EXPECT_TRUE(GS->waitingSprite->isVisible());
    env.step(1, 1.0f / 64);  // 21 s
    EXPECT_FALSE(GS->gameActive);
    EXPECT_EQ(GS->myWins, 1);
    EXPECT_EQ(GS->resultTextSprite->getSpriteFrameName(), "text_win.png");
    env.step(600);
    EXPECT_EQ(GS->myWins, 1) << "scored once";
    // A silent opponent does not come back for the next round either: the no-show ends the match.
    EXPECT_EQ(GS->topScreen(), ScreenResult);
    answerProcs();
    GS->leaveMatch(ScreenResult, GameScene::LeaveBy::BackKey);

    // The bot takes its time: no silence rule.
    enterMatchmaking();
    pair(1, true);
    startMatch();
    myTurnPlays();
    GS->botArmed = false;
    GS->unschedule(&GameScene::shotBot);
    env.step(1500, 1.0f / 64);
    EXPECT_TRUE(GS->gameActive);
}

// Player 2 starts the match 3 s after the profile: it pays its half of the pot (or the energy),
// tells player 1, and plays round 1; player 1 starts on that word, 0.1 s later, and pays nothing
// here (it paid when the profile came).
TEST_F(MatchRoundsTest, PlayerTwoPaysAndStartsAndPlayerOneStartsOnItsWord) {
    struct Case {
        bool battle;
        int stake;
        Proc fee;
    } cases[] = {{true, 1001, {ProcCoin, -500, 4, StateEntryFee}},
                 {false, 3, {ProcEnergy, -3, 4, StateEntryFee}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stake);
        GS->saveBlock.knifeIndex = 4;
        size_t before = procs().size();
        enterMatchmaking();
        pair(2, false, c.battle, c.stake);
        GS->sendPlayer2Start();
        ASSERT_EQ(procs().size(), before + 1);
        EXPECT_EQ(procs().back(), c.fee);
        EXPECT_EQ(GS->topScreen(), ScreenInMatch);
        EXPECT_FALSE(GS->myTurn);
    }

    size_t before = procs().size();
    enterMatchmaking();
    pair(1, false, true, 1000, 3);
    GS->rcvStart(2);
    GS->rcvStart(2);  // a repeat inside the 0.1 s
    env.step(5);
    EXPECT_EQ(GS->topScreen(), ScreenMatching) << "0.1 s later";
    env.step(2);
    EXPECT_EQ(GS->topScreen(), ScreenInMatch);
    EXPECT_TRUE(GS->myTurn);
    EXPECT_EQ(GS->turnCounter, 1);
    EXPECT_EQ(procs().size(), before);
}

TEST_F(MatchRoundsTest, PlayerTwoWhoseOpponentLeftInTheThreeSecondsGetsThePopupAndPaysNothing) {
    pair(2, false);
    GS->rcvLeft();
    env.step(10);
    GS->sendPlayer2Start();
    EXPECT_EQ(popupCodes(), (std::vector<int>{PopupOpponentLeft}));
    EXPECT_FALSE(GS->opponentLeft);
    EXPECT_TRUE(procs().empty());
    EXPECT_FALSE(GS->matchLayer->isVisible()) << "no round starts";
}

// Between rounds the client that waits arms a 5 s check; an opponent that does not come back
// loses the match by default, and I get half the pot.
TEST_F(MatchRoundsTest, AnOpponentThatDoesNotComeBackWithinFiveSecondsLosesByDefault) {
    for (int player : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "player " << player);
        size_t before = procs().size();
        enterMatchmaking();
        pair(player, false, true, 1001);
        startMatch();
        winRound();
        winDigitEnds();
        EXPECT_TRUE(GS->isScheduled(GameScene::kNoShowCheckKey));
        env.stepSeconds(4.9);
        EXPECT_EQ(GS->topScreen(), ScreenInMatch);
        env.stepSeconds(0.2);
        EXPECT_EQ(GS->topScreen(), ScreenResult);
        EXPECT_TRUE(GS->opponentLeft);
        EXPECT_EQ(GS->stake, 500);
        ASSERT_EQ(procs().size(), before + 1);
        EXPECT_EQ(procs().back(), (Proc{ProcCoin, 500, 0, StateNoShow}));

        // The opponent's round-start relays come too late: nothing starts under the result.
        GS->rcvNextRound(GS->channelIndex);
        GS->rcvReadyNext();
        env.step(10);
        EXPECT_EQ(GS->topScreen(), ScreenResult);
        EXPECT_FALSE(GS->matchLayer->isVisible());
        EXPECT_FALSE(GS->gameActive);
        answerProcs();
        GS->leaveMatch(ScreenResult, GameScene::LeaveBy::BackKey);
    }
}

// Player 2 that reaches its next round after player 1's word starts at once; no check is armed.
TEST_F(MatchRoundsTest, PlayerTwoReadyAfterTheOpponentStartsAtOnce) {
    pair(2, false);
    startMatch();
    winRound();
    GS->rcvReadyNext();  // while its own win digit still runs
    EXPECT_TRUE(GS->opponentReady);
    winDigitEnds();
    EXPECT_FALSE(GS->isScheduled(GameScene::kNoShowCheckKey));
    EXPECT_EQ(GS->topScreen(), ScreenInMatch);
    EXPECT_FALSE(GS->roundOver);
    env.stepSeconds(6);
    EXPECT_EQ(GS->topScreen(), ScreenInMatch);

    // Player 2 first: it waits, and player 1's word starts the round and ends the wait.
    bannerEnds();
    loseRound();
    winDigitEnds();
    EXPECT_TRUE(GS->waitingNextRound);
    GS->rcvReadyNext();
    EXPECT_FALSE(GS->isScheduled(GameScene::kNoShowCheckKey));
    env.step();
    EXPECT_FALSE(GS->waitingNextRound);
    EXPECT_EQ(knife(0)->state, KnifeReady) << "round 3 is set up";
    EXPECT_EQ(GS->roundCount, 2);
    env.stepSeconds(6);
    EXPECT_EQ(GS->topScreen(), ScreenInMatch);
}

// A bot match: the next round starts at once, and the result refuses a rematch.
TEST_F(MatchRoundsTest, ABotMatchGoesStraightOnAndEndsWithTheOpponentGone) {
    pair(1, true);
    startMatch();
    myTurnPlays();
    GS->timeOver(0);  // stands in for the bot's failed knife
    winDigitEnds();
    EXPECT_FALSE(GS->isScheduled(GameScene::kNoShowCheckKey));
    EXPECT_EQ(GS->roundCount, 1);
    EXPECT_TRUE(GS->myTurn);
    bannerEnds();
    myTurnPlays();
    GS->timeOver(0);
    winDigitEnds();
    EXPECT_EQ(GS->topScreen(), ScreenResult);
    EXPECT_TRUE(GS->opponentLeft);
    EXPECT_EQ(procs(), (std::vector<Proc>{{ProcCoin, 1000, 0, StateWin}}));
}

}  // namespace
