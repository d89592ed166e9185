// The bot on the real scene, its random source scripted through the recording platform: where it
// aims (the gap rule and its knife width), where its knife lands whenever it throws, the throw
// window, the pauses between throws, and a whole bot turn.
#include <vector>

#include "MatchTestSupport.h"

using namespace matchtest;

namespace {

class MatchBotTest : public MatchTest {
  protected:
    // The bot's turn in round 1, the target standing at angle 0.
    void botsTurn(int botKnife = 0, float difficulty = 5) {
        pair(1, true);
        startMatch();
        GS->myTurn = false;
        GS->opponentKnife = botKnife;
        GS->botDifficulty = difficulty;
        GS->mTargetAngle = 0;
    }
    // Knives stuck at these on-screen angles, in slots 0.., and the knife in play after them.
    void stuckAt(const std::vector<float>& angles) {
        int slot = 0;
        for (float a : angles) stickAt(slot++, a);
        GS->knifeCount = slot;
        knife(slot)->setState(KnifeReady);
    }
    // The angle the bot aimed at, on the target as it stood when it aimed.
    float pick() const { return std::fmod(GS->mTargetAngle - GS->botAngle + 720, 360); }
};

// With no knife stuck the gap is the whole circle, and the aim lies between c - 12 and 345, c
// being the bot knife's width in degrees.
TEST_F(MatchBotTest, OnAnEmptyTargetTheAimSpansTheCircleLessTheKnifeWidth) {
    struct Case {
        int knife, hitTrim, c;
    } cases[] = {{9, 0, 22}, {8, 15, 25}, {2, 20, 26}, {1, 25, 27}, {0, 30, 28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hit trim " << c.hitTrim);
        ASSERT_EQ(GS->knifeItems[c.knife].hitTrim, c.hitTrim);
        uint32_t room = static_cast<uint32_t>(360 - c.c - 2);
        for (uint32_t e : {0u, room - 1}) {
            botsTurn(c.knife);
            stuckAt({});
            env.platform.queueRandom({0, e, 0, 7});  // fallback, spread, choice, jitter
            GS->shotBot(0);
            EXPECT_FALSE(GS->isBotFail);
            EXPECT_TRUE(GS->botArmed);
            EXPECT_EQ(GS->botJitter, 7);
            EXPECT_FLOAT_EQ(pick(), e == 0 ? 345 : c.c - 12);
        }
    }
}

// A gap is usable when wider than c + 2 x difficulty: 28.2 for a level-99 bot with the basic
// knife, 47.8 for a level-1 bot. Every other gap here is at most 28 wide.
TEST_F(MatchBotTest, AGapIsUsableOnlyWhenWiderThanTheKnifeAndTheDifficulty) {
    struct Case {
        float difficulty, gap;
        bool usable;
    } cases[] = {{0.1f, 28.21f, true}, {0.1f, 28.19f, false}, {9.9f, 47.81f, true}, {9.9f, 47.79f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.difficulty << " / " << c.gap);
        botsTurn(0, c.difficulty);
        std::vector<float> angles = {10, 10 + c.gap};
        while (angles.back() + 28 < 360) angles.push_back(angles.back() + 28);
        stuckAt(angles);
        GS->shotBot(0);
        EXPECT_EQ(GS->isBotFail, !c.usable);
        if (c.usable) {  // U - (r % room + 15), room = gap - c - 2 truncated (none below 1)
            float upper = 10 + c.gap;
            int room = static_cast<int>(c.gap - 28 - 2);
            EXPECT_LE(pick(), upper - 15 + 1e-3);
            EXPECT_GE(pick(), upper - 15 - std::max(room - 1, 0) - 1e-3);
        }
        EXPECT_TRUE(GS->botArmed);
    }
}

// The stretch across 0 counts as two gaps, [last, 360] and [0, first]: 20 + 20 here, each too
// narrow although together they would do. Marked to fail, the bot aims near the widest gap's
// upper end.
TEST_F(MatchBotTest, TheStretchAcrossZeroIsTwoGaps) {
    botsTurn(0, 0.1f);
    std::vector<float> angles;
    for (float a = 20; a <= 328; a += 28) angles.push_back(a);
    angles.push_back(340);
    stuckAt(angles);
    env.platform.queueRandom({4, 0});  // fallback 48 - 4, jitter
    GS->shotBot(0);
    EXPECT_TRUE(GS->isBotFail);
    EXPECT_FLOAT_EQ(pick(), 44);

    // One knife fewer leaves a gap of 56: the bot aims into it.
    botsTurn(0, 0.1f);
    angles.erase(angles.begin() + 3);
    stuckAt(angles);
    GS->shotBot(0);
    EXPECT_FALSE(GS->isBotFail);
    EXPECT_GT(pick(), angles[2]);
    EXPECT_LT(pick(), angles[3]);
}

// Wherever the window fires, the bot's knife lands at its aim measured from the stuck knives as
// they stood when it aimed.
TEST_F(MatchBotTest, TheKnifeLandsAtTheAimWheneverItIsThrown) {
    for (float jitter : {0.0f, 25.0f, 49.0f}) {
        SCOPED_TRACE(jitter);
        pair(1, true, true, 1000, 7);  // profile 6: the target turns from the start
        startMatch();
        GS->myTurn = false;
        env.step(30);
        stuckAt({40, 100, 250});
        GS->shotBot(0);
        GS->botJitter = jitter;
        float aim = pick();
        std::vector<float> before = {knife(0)->angle, knife(1)->angle, knife(2)->angle};
        int slot = GS->knifeCount;
        ASSERT_GT(stepUntilStuck(slot, 2000), 0);
        for (int j = 0; j < 3; ++j)
            EXPECT_LT(angleGap(knife(slot)->angle - knife(j)->angle, aim - before[j]), 1e-2) << "knife " << j;
    }
}

TEST_F(MatchBotTest, TheWindowOpensAheadOfTheAimInTheDirectionOfTurning) {
    struct Case {
        float botAngle, jitter, delta, t;
        bool fires;
    } cases[] = {
        {350, 0, 1, 351, true},    {350, 0, 1, 10, true},       {350, 0, 1, 19.9f, true},
        {350, 0, 1, 349, false},   {350, 0, 1, 25, false},      {100, 30, 2, 135, true},
        {100, 30, 2, 125, false},  {100, 30, 2, 150.5f, false}, {100, 30, -2, 75, true},
        {100, 30, -2, 95, false},  {10, 30, -2, 345, true},     {330, 40, 1, 15, true},
        {100, 30, 44, 135, false}, {100, 30, 10, 135, true},    {100, 30, -11, 75, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.botAngle << "+-" << c.jitter << " turning " << c.delta << " at " << c.t);
        botsTurn();
        knife(0)->setState(KnifeReady);
        GS->botAngle = c.botAngle;
        GS->botJitter = c.jitter;
        GS->botArmed = true;
        GS->mTargetAngle = c.t;
        GS->botWindow(c.delta);
        EXPECT_EQ(!GS->botArmed, c.fires);
        if (c.fires) {
            EXPECT_EQ(knife(0)->state, KnifeIncoming);
            EXPECT_EQ(knife(0)->incomingAngle, c.botAngle);
            EXPECT_EQ(knife(0)->posY, 249);
            EXPECT_EQ(GS->botThrown, 1);
        } else {
            EXPECT_EQ(knife(0)->state, KnifeReady);
        }
    }
}

// The pause before a throw: 0 to 1.4 s while the bot throws three a turn, 1.0 to 4.9 s later.
TEST_F(MatchBotTest, ThePauseBeforeEachThrowDependsOnTheKnivesOfTheTurn) {
    struct Case {
        int perTurn;
        uint32_t random;
        double seconds;
    } cases[] = {{3, 14, 1.4}, {3, 15, 0}, {1, 39, 4.9}, {1, 40, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.perTurn << " / " << c.random);
        botsTurn();
        stuckAt({});
        GS->knivesPerTurn = c.perTurn;
        GS->botArmed = true;
        env.platform.queueRandom({c.random});
        GS->playBot();
        EXPECT_FALSE(GS->botArmed);
        EXPECT_TRUE(GS->isScheduled(&GameScene::shotBot));
        if (c.seconds > 0.05) {
            env.stepSeconds(c.seconds - 0.05);
            EXPECT_FALSE(GS->botArmed);
        }
        env.stepSeconds(0.1);
        EXPECT_TRUE(GS->botArmed);
    }
    // A round that ends cancels the pending throw.
    botsTurn();
    GS->playBot();
    GS->timeOver(0);
    EXPECT_FALSE(GS->isScheduled(&GameScene::shotBot));
}

// After my last knife the bot throws its three, one after another, and hands the turn back.
TEST_F(MatchBotTest, ABotTurnThrowsItsKnivesAndHandsBack) {
    pair(1, true);
    thinKnives();
    startMatch();
    for (int i = 0; i < 3; ++i) throwAndStick();
    ASSERT_FALSE(GS->myTurn);
    EXPECT_TRUE(GS->isScheduled(&GameScene::shotBot));
    ASSERT_TRUE(env.stepUntil([] { return GS->myTurn || !GS->gameActive; }, 60));
    EXPECT_TRUE(GS->gameActive);
    EXPECT_EQ(GS->knifeCount, 6);
    EXPECT_EQ(GS->botThrown, 0);
    for (int slot = 3; slot < 6; ++slot) EXPECT_EQ(knife(slot)->state, KnifeStuck) << slot;
    EXPECT_EQ(GS->turnCounter, 2);
}

}  // namespace
