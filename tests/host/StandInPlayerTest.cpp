// The stand-in player of --play: its geometry, its policies, what it reads from the real game scene
// (and that reading changes nothing), its safe judgement against the game's own contacts, and its
// touches through the host's input path; and the session phases that set a headless run's pace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "MatchTestSupport.h"
#include "desktop/SceneReading.h"
#include "desktop/StandInPlayer.h"
#include "desktop/WindowInput.h"
#include "engine/Director.h"

namespace {

using namespace desktop;

constexpr float kPi = 3.14159265f;

HitBox box(float x, float y, float w, float h, float degreesCcw = 0) {
    return {engine::Vec2(x, y), engine::Vec2(w / 2, h / 2), degreesCcw * kPi / 180};
}

TEST(StandInGeometry, BoxesOverlapOnlyWhereTheyReallyMeet) {
    struct Case {
        HitBox a, b;
        bool overlap;
        const char* what;
    } cases[] = {
        {box(0, 0, 10, 10), box(9, 0, 10, 10), true, "side by side, overlapping"},
        {box(0, 0, 10, 10), box(10, 0, 10, 10), true, "edges touching"},
        {box(0, 0, 10, 10), box(10.5f, 0, 10, 10), false, "a gap between"},
        {box(0, 0, 10, 100), box(0, 60, 10, 10), false, "past the end of a long box"},
        // Their bounding squares overlap; the turned box's corner points away.
        {box(0, 0, 10, 10), box(12, 12, 10, 10, 45), false, "a turned box's side facing a corner"},
        {box(0, 0, 10, 10), box(11, 0, 10, 10, 45), true, "a turned box's corner reaching in"},
        {box(0, 0, 2, 200, 30), box(0, 0, 200, 2, 30), true, "a cross"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxesOverlap(c.a, c.b), c.overlap) << c.what;
        EXPECT_EQ(boxesOverlap(c.b, c.a), c.overlap) << c.what << ", the other way round";
    }
}

TEST(StandInGeometry, TheTargetTurnsBoxesClockwiseAboutItsCentre) {
    const engine::Vec2 centre(360, 706);
    HitBox below = box(360, 506, 50, 160);  // a knife stuck straight below the centre
    HitBox left = turnedAbout(below, centre, 90);
    EXPECT_NEAR(left.centre.x, 160, 1e-3);
    EXPECT_NEAR(left.centre.y, 706, 1e-3);
    EXPECT_NEAR(left.angle, -kPi / 2, 1e-6) << "the box turns with it";
    HitBox back = turnedAbout(turnedAbout(below, centre, 250), centre, 110);
    EXPECT_NEAR(back.centre.x, 360, 1e-3);
    EXPECT_NEAR(back.centre.y, 506, 1e-3);
}

TEST(StandInPolicy, IdleNeverThrowsRecklessAlwaysSafeOnlyWhenClear) {
    ThrowReading notReady;
    ThrowReading clear;
    clear.knifeReady = true;
    clear.knife = {box(360, 129, 50, 200)};
    clear.rise = 40;
    clear.toStick = 357;
    clear.frames = 9;
    clear.centre = engine::Vec2(360, 706);
    clear.turn = std::vector<float>(9, 0.0f);
    ThrowReading blocked = clear;
    blocked.stuck = {box(360, 466, 50, 160)};  // right where the knife would stick
    ThrowReading passing = blocked;
    // The stuck knife sits far to the right now, but the target brings it round to the bottom
    // while the knife is on its way.
    passing.stuck = {turnedAbout(blocked.stuck[0], clear.centre, -90)};
    for (int k = 0; k < 9; ++k) passing.turn[k] = 10.0f * (k + 1);

    struct Case {
        const ThrowReading* reading;
        const char* what;
        bool idle, safe, reckless;
    } cases[] = {
        {&notReady, "no knife ready", false, false, false},
        {&clear, "an empty target", false, true, true},
        {&blocked, "a knife at the point of impact", false, false, true},
        {&passing, "a knife the target turns into the way", false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wouldThrow(PlayPolicy::Idle, *c.reading), c.idle) << c.what;
        EXPECT_EQ(wouldThrow(PlayPolicy::Safe, *c.reading), c.safe) << c.what;
        EXPECT_EQ(wouldThrow(PlayPolicy::Reckless, *c.reading), c.reckless) << c.what;
    }
    ThrowReading turnedAway = passing;
    for (float& t : turnedAway.turn) t = -t;
    EXPECT_TRUE(throwIsSafe(turnedAway)) << "turned the other way it stays clear";
}

// ---------------------------------------------------------------------------------------------
// On the real game scene
// ---------------------------------------------------------------------------------------------

class StandInOnTheScene : public matchtest::MatchTest {
  protected:
    // My turn in round 1 of a match against an online opponent (no session: nothing is sent),
    // once the round banner has run.
    void myTurn(int channel = 1) {
        pair(1, false, true, 1000, channel);
        GS->gameInit();
        GS->gameReady(0);
        ASSERT_TRUE(env.stepUntil([] { return GS->gameActive; }, 2.0));
    }
    // Knives stuck at these on-screen angles in the first slots, and the next slot ready to throw.
    void stuckAt(const std::vector<float>& angles) {
        for (size_t i = 0; i < angles.size(); ++i) stickAt(static_cast<int>(i), angles[i]);
        GS->knifeCount = static_cast<int>(angles.size());
        KnifeSprite* k = knife(GS->knifeCount);
        k->setState(KnifeReady);
        k->setPosition(360, 149);
        k->setVisible(true);
    }
    // A frame as the host runs it: the stand-in's touch, then the frame.
    void hostFrame(StandInPlayer& player) {
        player.liftTouch(input, view);
        player.play(input, view);
        env.step();
    }
    WindowInput input;
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
};

TEST_F(StandInOnTheScene, AKnifeIsReadyOnlyOnMyTurnInARoundWhileItWaitsShown) {
    pair(1, false);
    GS->gameInit();
    GS->gameReady(0);
    EXPECT_FALSE(readThrow().knifeReady) << "the round banner still runs";
    bannerEnds();
    ThrowReading r = readThrow();
    EXPECT_TRUE(r.knifeReady);
    ASSERT_EQ(r.knife.size(), 1u) << "the ready knife's one box";
    EXPECT_EQ(r.knife[0].half.x, (matchtest::kKnifeW - 6) / 2) << "the basic knife's hit trim";
    EXPECT_EQ(r.rise, 40);
    EXPECT_EQ(r.toStick, 506 - 149);
    EXPECT_EQ(r.frames, 9);
    EXPECT_EQ(r.turn.size(), 9u);
    EXPECT_TRUE(r.stuck.empty());

    knife(0)->setVisible(false);
    EXPECT_FALSE(readThrow().knifeReady) << "not shown yet";
    knife(0)->setVisible(true);
    GS->myTurn = false;
    EXPECT_FALSE(readThrow().knifeReady) << "the opponent's turn";
    GS->myTurn = true;
    touch();
    EXPECT_FALSE(readThrow().knifeReady) << "in flight";
    ASSERT_GT(stepUntilStuck(0), 0);
    r = readThrow();
    EXPECT_TRUE(r.knifeReady) << "the next one";
    EXPECT_EQ(r.stuck.size(), 2u) << "the stuck knife's blade and tip";
    GS->knifeSpeedBonus = 100;
    EXPECT_EQ(readThrow().frames, 3) << "a fast knife";
}

TEST_F(StandInOnTheScene, LookingAheadLeavesTheRotationAsItWas) {
    myTurn(6);  // a profile that speeds up and slows down in short segments
    env.step(47);
    const float speed = GS->rotateSpeed, timer = GS->segmentTimer, angle = GS->mTargetAngle;
    const int segment = GS->segmentIndex;
    ThrowReading r = readThrow();
    ASSERT_TRUE(r.knifeReady);
    EXPECT_EQ(GS->rotateSpeed, speed);
    EXPECT_EQ(GS->segmentTimer, timer);
    EXPECT_EQ(GS->segmentIndex, segment);
    EXPECT_EQ(GS->mTargetAngle, angle);
    // And the turn it foresaw is the one that comes.
    for (int k = 0; k < r.frames; ++k) {
        env.step();
        EXPECT_NEAR(std::fmod(GS->mTargetAngle - angle + 720, 360.0f), std::fmod(r.turn[k] + 720, 360.0f),
                    1e-3)
            << "frame " << k + 1;
    }
}

// Many throws over stuck knives at random angles, on every rotation profile: when the stand-in
// judges a throw safe the knife sticks, and when it sees the knife meet a stuck one in flight (even
// with the boxes shrunk a point) the game ends the round on the contact.
TEST_F(StandInOnTheScene, TheSafeJudgementAgreesWithTheGamesContacts) {
    uint32_t seed = 2463534242u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    int judgedSafe = 0, judgedHit = 0;
    for (int scenario = 0; scenario < 80; ++scenario) {
        SCOPED_TRACE("scenario " + std::to_string(scenario));
        myTurn(scenario % 10 + 1);
        env.step(static_cast<int>(next() % 200));  // somewhere into the profile
        GS->turnTimer = 0;
        std::vector<float> angles;
        for (uint32_t n = next() % 6 + 1; n > 0; --n)
            angles.push_back(static_cast<float>(next() % 3600) / 10);
        stuckAt(angles);
        int slot = GS->knifeCount;

        ThrowReading r = readThrow();
        ASSERT_TRUE(r.knifeReady);
        bool safe = throwIsSafe(r), hits = throwMeetsKnife(r, -1);
        touch();
        bool stuck = false, lost = false;
        for (int f = 0; f < 30 && !stuck && !lost; ++f) {
            env.step();
            stuck = knife(slot)->state == KnifeStuck;
            lost = GS->opponentWins > 0;
        }
        if (safe) {
            ++judgedSafe;
            EXPECT_TRUE(stuck && !lost) << "judged safe, and yet it met a knife";
        }
        if (hits) {
            ++judgedHit;
            EXPECT_TRUE(lost) << "judged to meet a knife, and yet it stuck";
        }
        // The round's end plays out before the next round starts.
        if (lost) env.stepSeconds(3.5);
    }
    EXPECT_GT(judgedSafe, 10);
    EXPECT_GT(judgedHit, 10);
}

TEST_F(StandInOnTheScene, ItThrowsThroughTheInputPathOncePerReadyKnifeAndOnlyOnItsTurn) {
    myTurn();
    StandInPlayer reckless(PlayPolicy::Reckless);
    hostFrame(reckless);
    EXPECT_EQ(knife(0)->state, KnifeFlying) << "the touch reached the game";
    EXPECT_EQ(reckless.throws(), 1);
    for (int f = 0; f < 8; ++f) hostFrame(reckless);
    EXPECT_EQ(reckless.throws(), 1) << "one throw while the knife flies";
    // Thrown as soon as each is ready: on a target that barely turns yet, the second meets the
    // first, and the round is lost on it.
    for (int f = 0; f < 300 && GS->myTurn && GS->gameActive; ++f) hostFrame(reckless);
    EXPECT_EQ(reckless.throws(), 2);
    EXPECT_EQ(GS->opponentWins, 1);
    EXPECT_EQ(env.audio->countPlays("sound/knife_start.wav"), reckless.throws()) << "each touch threw once";
    for (int f = 0; f < 120; ++f) hostFrame(reckless);
    EXPECT_EQ(reckless.throws(), 2) << "nothing between rounds";

    myTurn();
    GS->myTurn = false;
    StandInPlayer theirTurn(PlayPolicy::Reckless);
    for (int f = 0; f < 60; ++f) hostFrame(theirTurn);
    EXPECT_EQ(theirTurn.throws(), 0) << "the opponent's turn";

    myTurn();
    StandInPlayer idle(PlayPolicy::Idle);
    for (int f = 0; f < 120; ++f) hostFrame(idle);
    EXPECT_EQ(idle.throws(), 0);
    EXPECT_EQ(knife(0)->state, KnifeReady);

    // A touch the script holds is not cut into: the stand-in waits for its release.
    StandInPlayer waiting(PlayPolicy::Reckless);
    GS->gameActive = false;  // so that the script's press throws nothing itself
    input.mouse(SDL_MOUSEBUTTONDOWN, 100, 1000, view);
    GS->gameActive = true;
    hostFrame(waiting);
    EXPECT_EQ(waiting.throws(), 0);
    input.mouse(SDL_MOUSEBUTTONUP, 100, 1000, view);
    hostFrame(waiting);
    EXPECT_EQ(waiting.throws(), 1);
}

TEST_F(StandInOnTheScene, OutsideAMatchItDoesNothing) {
    StandInPlayer reckless(PlayPolicy::Reckless);
    GS->knifeCount = 0;
    knife(0)->setState(KnifeReady);
    knife(0)->setVisible(true);
    GS->myTurn = true;  // left over from a match, but no round is in play
    for (int f = 0; f < 60; ++f) hostFrame(reckless);
    EXPECT_EQ(reckless.throws(), 0);
    EXPECT_EQ(stack().back(), ScreenMatching);
}

// What sets the pace of a headless run: a match-server session that waits on game time (for an
// opponent, or playing the bot) lets the frames run as fast as they go.
TEST_F(StandInOnTheScene, TheSessionPhasesAreReadFromTheScene) {
    GS->startMatchGeneration();
    GS->serverConnected = true;
    GS->waitingSeconds = 3;
    SessionReading r = readSession();
    EXPECT_TRUE(r.connected);
    EXPECT_TRUE(r.seekingOpponent) << "matchmaking, waiting";
    EXPECT_FALSE(r.botMatch);

    GS->waitingSeconds = 11;
    EXPECT_FALSE(readSession().seekingOpponent) << "given up: the bot is asked for";

    GS->pairedGeneration = GS->currentMatchGeneration();
    GS->botMode = true;
    r = readSession();
    EXPECT_TRUE(r.botMatch);
    EXPECT_FALSE(r.seekingOpponent);
    GS->gameReady(0);
    EXPECT_TRUE(readSession().botMatch) << "and through the match";

    GS->botMode = false;
    EXPECT_FALSE(readSession().botMatch) << "an online opponent";
    GS->botMode = true;
    GS->startMatchGeneration();  // the player left
    EXPECT_FALSE(readSession().botMatch);
    GS->serverConnected = false;
    EXPECT_FALSE(readSession().connected);
}

}  // namespace
