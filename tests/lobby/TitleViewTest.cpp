// The title screen's timeline on the manual clock.
#include "WebTestSupport.h"
#include "lobby/MainView.h"
#include "lobby/TitleView.h"

using namespace webtest;

namespace {

// Checks the title screen by stepping frames and reading back positions, angles, opacities,
// counted sounds and vibrations. A registration request and its reply bring the title up, and the
// frames run after that are summed into seconds of title time. Tests name moments on that timeline
// in rising order, since asking for one already passed runs no frames. The touch and back key
// tests then look at the global scene state to see whether the lobby has replaced the title.
class TitleViewTest : public WebTest {
  protected:
    // Registers, which shows the title; the title's time starts with the next frame.
    TitleView* showTitle() {
        size_t i = startRegistration();
        reply(i, DeviceReply().xml());
        // A fatal ASSERT cannot be used in a function that returns a value, so a missing title is
        // only recorded here and the caller gets null.
        EXPECT_NE(GS->titleView, nullptr);
        return GS->titleView;
    }
    int knifeSounds() const { return env.audio->countPlays("sound/knife_end.wav"); }
    // Runs frames until t seconds of the title's time have passed.
    void until(double t) {
        // The 1e-9 absorbs rounding in the summed frame times, which could otherwise cost an extra
        // frame at the mark.
        while (elapsed + 1e-9 < t) {
            env.step();
            elapsed += engine::testing::EngineFixture::kFrame;
        }
    }
    double elapsed = 0;
};

TEST_F(TitleViewTest, CreateViewPutsTheTitleOnTopWithoutPushing) {
    // Slot 0 holds another screen first, so the checks show the title overwriting that slot while
    // the depth stays 0.
    GS->screenStack[0] = ScreenHome;
    TitleView* view = TitleView::createView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GS->screenDepth, 0);
    EXPECT_EQ(GS->topScreen(), ScreenTitle);
}

TEST_F(TitleViewTest, KnivesStrikeWithSoundAndVibrationWhateverTheSoundSwitch) {
    TitleView* title = showTitle();
    // Switched off before any knife lands, yet both strikes below must still be counted.
    GS->saveBlock.effectSoundOn = 0;
    EXPECT_EQ(title->leftKnife->getPosition(), engine::Vec2(-125, 599));
    EXPECT_FLOAT_EQ(title->leftKnife->getRotation(), -180);
    EXPECT_EQ(title->rightKnife->getPosition(), engine::Vec2(845, 599));
    EXPECT_EQ(title->logoText->getOpacity(), 0);
    EXPECT_EQ(title->startText->getLocalZOrder(), 100);
    EXPECT_EQ(title->getChildren().back(), title->touchLayer) << "the touch layer is added last";

    // Samples lie 0.02 s either side of the strike at 0.3 s, and later of the one at 0.6 s,
    // leaving room for frame rounding.
    until(0.28);
    EXPECT_EQ(knifeSounds(), 0);
    until(0.32);
    EXPECT_EQ(knifeSounds(), 1);
    EXPECT_EQ(env.platform.vibrations, std::vector<float>{0.1f});
    EXPECT_EQ(title->leftKnife->getPosition(), engine::Vec2(360, 869));
    EXPECT_NEAR(title->leftKnife->getRotation(), -0.1f, 1e-4);
    until(0.58);
    EXPECT_EQ(knifeSounds(), 1);
    until(0.62);
    EXPECT_EQ(knifeSounds(), 2);
    EXPECT_EQ(env.platform.vibrations, (std::vector<float>{0.1f, 0.1f}));
    EXPECT_EQ(title->rightKnife->getPosition(), engine::Vec2(360, 869));
    EXPECT_NEAR(title->rightKnife->getRotation(), 0.1f, 1e-4);

    // The logo text fades in from 0.6 s to 3.6 s; the ring keeps turning.
    until(2.1);
    // At 2.1 s the fade is 1.5 s into its 3 s, so the opacity is near 255 * 0.5 = 127.
    EXPECT_NEAR(title->logoText->getOpacity(), 127, 3);
    until(3.7);
    EXPECT_EQ(title->logoText->getOpacity(), 255);
    EXPECT_EQ(knifeSounds(), 2);
    until(5.0);
    // 900 degrees in 5 s is 180 a second; the angle keeps growing and is not wrapped at 360.
    EXPECT_NEAR(title->logoCircleEffect->getRotation(), 900, 2);
}

TEST_F(TitleViewTest, OnlyALiftAfterOneAndAHalfSecondsOpensTheLobby) {
    TitleView* title = showTitle();
    title->retain();  // to look at it after it has gone
    until(1.45);
    EXPECT_FALSE(title->touchLayer->isVisible());
    EXPECT_EQ(title->startText->getOpacity(), 0);
    env.tap(360, 640);
    EXPECT_EQ(GS->mainView, nullptr) << "a tap while the title animates does nothing";

    until(1.55);
    EXPECT_TRUE(title->touchLayer->isVisible());
    EXPECT_EQ(title->startText->getOpacity(), 255);
    until(2.05);
    EXPECT_EQ(title->startText->getOpacity(), 0) << "the start text blinks";

    env.touchBegin(360, 640);
    env.touchMove(380, 660);
    env.step();
    EXPECT_EQ(GS->mainView, nullptr) << "only the lift counts";
    env.touchEnd(380, 660);
    ASSERT_NE(GS->mainView, nullptr);
    MainView* lobby = GS->mainView;
    EXPECT_EQ(GS->titleView, nullptr);
    EXPECT_EQ(title->getParent(), nullptr);
    EXPECT_EQ(lobby->getParent(), GS->backgroundSprite);

    // A second tap at the same place, with the title already gone, must neither replace the lobby
    // nor add another.
    env.step();
    env.tap(360, 640);
    env.step();
    EXPECT_EQ(GS->mainView, lobby) << "the lobby opens once";
    EXPECT_EQ(engine::testing::findAllOf<MainView>(GS).size(), 1u);
    title->release();
}

TEST_F(TitleViewTest, BackKeyOnTheTitleDoesNothing) {
    showTitle();
    env.pressBack();
    EXPECT_EQ(GS->screenDepth, 0);
    EXPECT_EQ(GS->topScreen(), ScreenTitle);
    EXPECT_TRUE(GS->openPopups.empty());
    EXPECT_NE(GS->titleView, nullptr);
}

}  // namespace
