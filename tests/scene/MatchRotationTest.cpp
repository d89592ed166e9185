// The target's rotation on the real scene and the engine's manual clock: whatever the frame rate,
// the angle and the speed follow the profile's closed form (speeds per 1/60 s frame, constant
// acceleration within each segment), a frame across a boundary is split, a frame longer than a
// segment is split at every boundary, and the cycle brings the speed back to its start.
#include <random>

#include "MatchTestSupport.h"

using namespace matchtest;

namespace {

constexpr double kMotionFrame = 0.016666668;

struct Motion {
    double angle, speed;
};

// The profile integrated exactly, from its tables, over this much time from a round's start.
Motion closedForm(const GameScene& s, int p, double seconds) {
    double frames = seconds / kMotionFrame;
    double length = s.profileSegmentTime[p] / 100.0 / kMotionFrame;
    double v = s.profileStartSpeed[p], angle = 0;
    for (int seg = 0; frames > 1e-12; seg = (seg + 1) % s.profileSegmentCount[p]) {
        double n = std::min(frames, length), a = s.profileAccel[p][seg];
        angle += v * n + a * n * n / 2;
        v += a * n;
        frames -= n;
    }
    return {std::fmod(std::fmod(angle, 360) + 360, 360), v};
}

class MatchRotationTest : public MatchTest {
  protected:
    // A round in play on profile p, on the bot's turn so that only the target moves.
    void spin(int p) {
        pair(1, true);
        GS->channelIndex = p;
        GS->gameInit();
        GS->rotateSpeed = GS->profileStartSpeed[p];
        GS->segmentTimer = 0;
        GS->segmentIndex = 0;
        GS->gameActive = true;
        GS->myTurn = false;
    }
};

TEST_F(MatchRotationTest, TheSameWallTimeGivesTheClosedFormAtEveryFrameRate) {
    struct Rate {
        const char* name;
        float dt;  // 0: jittered
        double tolerance;
    } rates[] = {{"1/64", 1.0f / 64, 5e-3},
                 {"1/60", 1.0f / 60, 0.05},
                 {"1/30", 1.0f / 30, 0.05},
                 {"1/120", 1.0f / 120, 0.05},
                 {"jittered", 0, 0.05}};
    for (int p : {0, 4, 5}) {
        for (const Rate& r : rates) {
            SCOPED_TRACE(testing::Message() << "profile " << p << " at " << r.name);
            spin(p);
            std::mt19937 jitter(1234 + p);
            std::uniform_real_distribution<float> dts(1.0f / 200, 1.0f / 25);
            double elapsed = 0;
            for (double checkpoint : {0.7, 3.3, 9.1, 20.05}) {
                while (elapsed < checkpoint) {
                    float dt = r.dt > 0 ? r.dt : dts(jitter);
                    env.step(1, dt);
                    elapsed += dt;
                }
                Motion want = closedForm(*GS, p, elapsed);
                EXPECT_LT(angleGap(GS->mTargetAngle, want.angle), r.tolerance) << "at " << elapsed << " s";
                EXPECT_NEAR(GS->rotateSpeed, want.speed, r.tolerance / 10) << "at " << elapsed << " s";
                EXPECT_GE(GS->mTargetAngle, 0);
                EXPECT_LT(GS->mTargetAngle, 360);
            }
        }
    }
}

// Profile 0 at the first boundary (2 s): one frame across it is the two frames that end and start
// at the boundary, and without a split the speed would overshoot.
TEST_F(MatchRotationTest, AFrameAcrossABoundaryEqualsItsTwoParts) {
    spin(0);
    env.step(127, 1.0f / 64);  // 1.984375 s
    env.step(1, 1.0f / 32);    // to 2.015625 s, across 2.0 s
    float angleSplit = GS->mTargetAngle, speedSplit = GS->rotateSpeed;
    EXPECT_EQ(GS->segmentIndex, 1);

    spin(0);
    env.step(127, 1.0f / 64);
    env.step(1, 1.0f / 64);  // to the boundary exactly
    env.step(1, 1.0f / 64);
    EXPECT_NEAR(angleSplit, GS->mTargetAngle, 1e-3);
    EXPECT_NEAR(speedSplit, GS->rotateSpeed, 1e-5);
    EXPECT_NEAR(speedSplit, closedForm(*GS, 0, 2.015625).speed, 1e-4);
}

// Profile 4's segments last 0.25 s: a hitch of 0.8 s spans three boundaries and still lands on
// the closed form.
TEST_F(MatchRotationTest, AFrameLongerThanASegmentIsSplitAtEveryBoundary) {
    spin(4);
    env.step(10, 1.0f / 64);
    env.step(1, 0.8f);
    double elapsed = 10.0 / 64 + 0.8;
    Motion want = closedForm(*GS, 4, elapsed);
    EXPECT_LT(angleGap(GS->mTargetAngle, want.angle), 1e-3);
    EXPECT_NEAR(GS->rotateSpeed, want.speed, 1e-4);
    EXPECT_EQ(GS->segmentIndex, 3);
}

// Every cycle ends where it started: the segment index wraps to 0 and the speed is the start
// speed again, cycle after cycle.
TEST_F(MatchRotationTest, EachCycleWrapsToTheFirstSegmentAndTheStartSpeed) {
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE(testing::Message() << "profile " << p);
        spin(p);
        int framesPerCycle =
            static_cast<int>(std::lround(GS->profileSegmentTime[p] * GS->profileSegmentCount[p] / 100 * 64));
        for (int cycle = 1; cycle <= 3; ++cycle) {
            env.step(framesPerCycle - 1, 1.0f / 64);
            EXPECT_EQ(GS->segmentIndex, GS->profileSegmentCount[p] - 1);
            env.step(1, 1.0f / 64);
            EXPECT_EQ(GS->segmentIndex, 0) << "cycle " << cycle;
            EXPECT_NEAR(GS->rotateSpeed, GS->profileStartSpeed[p], 1e-4) << "cycle " << cycle;
        }
    }
}

// Without a round in play the target stands still.
TEST_F(MatchRotationTest, NothingTurnsBetweenRounds) {
    spin(6);
    env.step(30);
    float angle = GS->mTargetAngle;
    ASSERT_GT(angle, 0);
    GS->gameActive = false;
    env.step(30);
    EXPECT_EQ(GS->mTargetAngle, angle);
}

// A knife is placed on its circle about the centre and turned with it: angle 0 straight below,
// growing clockwise.
TEST_F(MatchRotationTest, AKnifeIsPlacedOnItsCircleAboutTheCentre) {
    struct Case {
        float y, angle;
        engine::Vec2 at;
    } cases[] = {{506, 0, {360, 506}},         {506, 90, {160, 706}}, {506, 180, {360, 906}},
                 {506, 270, {560, 706}},       {249, 0, {360, 249}},  {306, -90, {760, 706}},
                 {606, 45, {289.29f, 635.29f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " at " << c.angle);
        GS->rotateAroundPoint2(knife(0), c.y, engine::Vec2(360, 706), c.angle);
        EXPECT_NEAR(knife(0)->getPositionX(), c.at.x, 0.01);
        EXPECT_NEAR(knife(0)->getPositionY(), c.at.y, 0.01);
        EXPECT_EQ(knife(0)->getRotation(), c.angle);
    }
    GS->rotateAroundPoint(knife(1), engine::Vec2(360, 706), 90);
    EXPECT_NEAR(knife(1)->getPositionX(), 160, 0.01);
    EXPECT_NEAR(knife(1)->getPositionY(), 706, 0.01);
}

}  // namespace
