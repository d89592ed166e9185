/*
 * Starts the game's scene and checks what it holds and how it reacts: the view settings, the item
 * and rotation tables, the HUD tree, the start-up requests, the advertising reports and the pause
 * in the background. Tests reach the scene through the global GS, advance frames with env, and
 * read what the game did from the recorded HTTP requests, audio calls, log lines, message boxes
 * and host calls. Two tests destroy the Director, which takes the scene with it; one launches a
 * new application afterwards, the other checks that GS is null.
 */
#include <cmath>
#include <string>
#include <vector>

#include "GameTest.h"
#include "engine/Audio.h"
#include "engine/Scene.h"
#include "scene/KnifeSprite.h"
#include "ui/LoadingView.h"
#include "ui/PopupView.h"

using namespace engine;

namespace {

using SceneTest = GameTest;

TEST_F(SceneTest, LaunchConfiguresTheViewAndBuildsTheScene) {
    Director* d = Director::getInstance();
    GLView* view = d->getOpenGLView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getViewName(), "test") << "an existing view is kept";
    EXPECT_EQ(view->getDesignResolutionSize(), Size(720, 1280));
    EXPECT_FALSE(d->isDisplayStats());
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 60);
    GLContextAttrs attrs = GLView::getGLContextAttrs();
    EXPECT_EQ(attrs.redBits + attrs.greenBits + attrs.blueBits + attrs.alphaBits, 32);
    EXPECT_EQ(attrs.depthBits, 24);
    EXPECT_EQ(attrs.stencilBits, 8);
    // GS is a child of the running scene and not the scene itself, so its physics world has to be
    // the one its parent owns.
    EXPECT_EQ(GS->getParent(), d->getRunningScene());
    EXPECT_EQ(GS->physicsWorld, d->getRunningScene()->getPhysicsWorld());
    // No frame has run yet. The start-up chain raises this to 101 within its first frames.
    EXPECT_EQ(GS->javaReady, -1);
    EXPECT_EQ(GS->knifeImage, "basic.png");
    EXPECT_EQ(GS->knifeNameImage, "Name_basic.png");
    EXPECT_EQ(GS->mainView, nullptr);
    EXPECT_TRUE(env.platform.hasLogLine("call startJAVAReady"));
    bool mainTag = false;
    for (auto& [tag, line] : env.platform.logLines) mainTag = mainTag || tag == "main";
    EXPECT_TRUE(mainTag) << "the init hook logs under the tag main";
    for (const char* sound : {"sound/knife_end.wav", "sound/time.wav", "sound/turn.wav"}) {
        bool preloaded = false;
        // Searches the whole call list, so the order of the preloads and other audio calls between
        // them do not matter.
        for (auto& c : env.audio->calls) preloaded = preloaded || (c.what == "preload" && c.file == sound);
        EXPECT_TRUE(preloaded) << sound;
    }
}

TEST_F(SceneTest, WithoutAViewTheDelegateMakesOneNamedQuillet) {
    // The view of the fixture goes with the Director, so the launch below finds none and has to
    // create its own.
    Director::destroyInstance();
    SpriteFrameCache::getInstance()->setPermissiveSize(Size(64, 64));
    quilletAppInit(nullptr);
    ASSERT_TRUE(Application::getInstance()->launch());
    EXPECT_EQ(Director::getInstance()->getOpenGLView()->getViewName(), "Quillet");
}

TEST_F(SceneTest, CataloguesHoldTheTables) {
    struct Knife {
        int id;
        const char* image;
        const char* name;
        int speed, currency, price, hitTrim, perBuy, left, level;
    };
    const Knife knives[] = {
        {31, "basic.png", "Name_basic.png", 0, 2, 0, 30, 999, 999, 0},
        {32, "Stic.png", "Name_stick.png", 1, 2, 10000, 25, 20, 0, 0},
        {33, "Ninja.png", "Name_ninja.png", 2, 2, 50000, 20, 40, 0, 5},
        {34, "military.png", "Name_military.png", 5, 2, 200000, 20, 50, 0, 20},
        {35, "Ice.png", "Name_Ice.png", 6, 2, 500000, 20, 50, 0, 30},
        {36, "FishBone.png", "Name_FishBone.png", 5, 1, 10, 30, 999, 0, 0},
        {37, "Chinese.png", "Name_chinese.png", 6, 1, 20, 30, 100, 0, 10},
        {38, "Camo.png", "Name_camo.png", 7, 1, 50, 20, 100, 0, 20},
        {39, "Bee.png", "Name_bee.png", 8, 1, 70, 15, 100, 0, 20},
        {40, "zigzag.png", "Name_zigzag.png", 9, 1, 200, 0, 100, 0, 40},
        {41, "Effe.png", "Name_Effe.png", 10, 1, 250, 0, 999, 0, 0},
    };
    // Runs twice, on the tables as built and again after a reset, so both must give the same
    // eleven rows.
    auto checkKnives = [&] {
        for (int i = 0; i < 11; ++i) {
            SCOPED_TRACE(i);
            const shopItem& k = GS->knifeItems[i];
            const Knife& t = knives[i];
            EXPECT_EQ(k.id, t.id);
            EXPECT_EQ(k.image, t.image);
            EXPECT_EQ(k.nameImage, t.name);
            EXPECT_EQ(k.speed, t.speed);
            EXPECT_EQ(k.currency, t.currency);
            EXPECT_EQ(k.price, t.price);
            EXPECT_EQ(k.hitTrim, t.hitTrim);
            EXPECT_EQ(k.usesPerBuy, t.perBuy);
            EXPECT_EQ(k.usesLeft, t.left);
            EXPECT_EQ(k.levelNeeded, t.level);
        }
        // The slot behind the eleven knives stays empty with id 0.
        EXPECT_EQ(GS->knifeItems[11].id, 0);
    };
    checkKnives();
    // The server lists knife 3 as owned with 7 uses; a reset puts the table back first.
    GS->knifeItems[3].price = 0;
    // Changes two fields that the table sets and, with amount, one that it does not. The reset
    // must undo the first two and leave the third alone.
    GS->knifeItems[3].usesLeft = 7;
    GS->knifeItems[3].amount = 42;
    GS->resetItemKnife();
    checkKnives();
    EXPECT_EQ(GS->knifeItems[3].amount, 42) << "fields outside the table are not touched";

    struct Pack {
        const shopItem* item;
        int id, amount, price, currency;
    };
    // Samples the first and last entry of each list, which pins its direction: the biggest pack
    // comes first. Energy, for example, runs from 100 for 5 at index 0 down to 10 for 1 at index
    // 3.
    const Pack packs[] = {
        {&GS->energyGoods[0], 4, 100, 5, 1},      {&GS->energyGoods[3], 1, 10, 1, 1},
        {&GS->coinGoods[0], 16, 2000000, 200, 1}, {&GS->coinGoods[5], 11, 10000, 2, 1},
        {&GS->gemGoods[0], 26, 1500, 0, 3},       {&GS->gemGoods[5], 21, 10, 0, 3},
    };
    for (const Pack& p : packs) {
        EXPECT_EQ(p.item->id, p.id);
        EXPECT_EQ(p.item->amount, p.amount);
        EXPECT_EQ(p.item->price, p.price);
        EXPECT_EQ(p.item->currency, p.currency);
    }
    EXPECT_EQ(GS->gemGoods[0].image, "Gem_goods_6.png");
    // Gem packs have price 0 in the table above; what they cost stands in these separate money
    // fields.
    EXPECT_FLOAT_EQ(GS->gemGoods[5].priceUsd, 1.09f);
    EXPECT_EQ(GS->gemGoods[5].priceKrw, 1000);
    EXPECT_EQ(GS->luckyGem[4].amount, 50000);
    EXPECT_EQ(GS->luckyCoin[4].type, 3);

    // Every rotation profile's accelerations sum to zero over a cycle.
    EXPECT_EQ(GS->profileSegmentCount[4], 18);
    EXPECT_EQ(GS->profileSegmentCount[5], 32);
    EXPECT_FLOAT_EQ(GS->profileStartSpeed[6], 1);
    // The segments of a profile share one length, so a zero sum means the speed ends a cycle where
    // it began. Profile 4 gives 8 * 0.05 - 8 * 0.05 + 1 - 1 = 0. With any remainder the target
    // would turn faster or slower after every cycle. The tolerance covers float rounding.
    for (int p = 0; p < 10; ++p) {
        float sum = 0;
        for (int s = 0; s < GS->profileSegmentCount[p]; ++s) sum += GS->profileAccel[p][s];
        EXPECT_NEAR(sum, 0, 1e-5) << "profile " << p;
    }
}

TEST_F(SceneTest, RotationProfilesHoldEverySegment) {
    // Makes n equal segments in a row; join strings such runs together. Profile 5 becomes 6 + 4 +
    // 12 + 4 + 6 = 32 segments, the count the test above expects.
    auto times = [](int n, float v) { return std::vector<float>(static_cast<size_t>(n), v); };
    auto join = [](std::initializer_list<std::vector<float>> parts) {
        std::vector<float> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Profile {
        float start, segmentTime;
        std::vector<float> accel;
    };
    const std::vector<float> slowSwing = {0, 0, 0, -0.8f, 0.8f};
    // Start speed, segment time and accelerations of each profile, indexed as in GS. The zero sum
    // checked above would not notice swapped segments or flipped signs, so the full sequence is
    // spelled out here.
    const Profile profiles[10] = {
        {0, 200, {0.05f, -0.05f}},
        {0, 200, {0.05f, -0.05f, -0.05f, 0.05f}},
        {0, 100, {0.1f, -0.1f}},
        {0, 100, {0.1f, -0.1f, -0.1f, 0.1f}},
        {0, 25, join({times(8, 0.05f), times(8, -0.05f), {1.0f, -1.0f}})},
        {0, 25,
         join({times(6, 0.09f),
               {1.2f, 1.2f, -1.2f, -1.2f},
               times(12, -0.09f),
               {-1.2f, -1.2f, 1.2f, 1.2f},
               times(6, 0.09f)})},
        {1, 25, {0, 0, 0, 0.5f, -0.5f}},
        {1, 20, slowSwing},
        {1, 20, slowSwing},
        {1, 20, slowSwing},
    };
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE("profile " + std::to_string(p));
        const Profile& want = profiles[p];
        EXPECT_FLOAT_EQ(GS->profileStartSpeed[p], want.start);
        EXPECT_FLOAT_EQ(GS->profileSegmentTime[p], want.segmentTime);
        ASSERT_EQ(GS->profileSegmentCount[p], static_cast<int>(want.accel.size()));
        // Every segment in order with its sign, then nothing past the last one.
        for (int s = 0; s < 50; ++s) {
            // Behind the last segment the expected value is 0, so a leftover entry fails even
            // though the segment count is right.
            float expected = s < static_cast<int>(want.accel.size()) ? want.accel[s] : 0.0f;
            EXPECT_FLOAT_EQ(GS->profileAccel[p][s], expected) << "segment " << s;
        }
    }
}

TEST_F(SceneTest, AClosedAdHidesTheOverlayOnlyWhenTheGameShowedIt) {
    // At start the overlay is up without the game having opened it: a closed ad leaves it.
    ASSERT_TRUE(GS->loadingView->isVisible());
    // This flag, not the overlay's visibility, tells whether the game opened it. Both are checked
    // after each report because they can differ, as they do here.
    ASSERT_FALSE(GS->loadingShown);
    GS->rcvTapjoy(10, 0, "");
    EXPECT_TRUE(GS->loadingView->isVisible());
    EXPECT_FALSE(GS->loadingShown);

    // Opened for an ad request: the closed ad hides it, and a second report changes nothing.
    GS->openLoadingView();
    GS->rcvTapjoy(10, 0, "");
    EXPECT_FALSE(GS->loadingView->isVisible());
    EXPECT_FALSE(GS->loadingShown);
    // A repeated report also has to cope with another result and a null text.
    GS->rcvTapjoy(10, 1, nullptr);
    EXPECT_FALSE(GS->loadingView->isVisible());
    EXPECT_FALSE(GS->loadingShown);
    EXPECT_EQ(env.http.count(), 0u);
}

TEST_F(SceneTest, TheHudIsBuiltOnceInItsOrderAndTheOverlayShowsFromTheFirstFrame) {
    // Children without a z-order of their own are drawn in list order, so the list is checked as
    // well as the members of GS.
    const auto& children = GS->targetHolder->getChildren();
    int knivesSeen = 0;
    bool targetAfterKnives = false;
    for (size_t i = 0; i < children.size(); ++i) {
        auto* knife = dynamic_cast<KnifeSprite*>(children[i]);
        if (knife) {
            // Tag, position among the knives and index in GS->knives are one number; code that
            // finds a knife by any of them relies on that.
            EXPECT_EQ(knife->getTag(), knivesSeen) << "knives in tag order";
            EXPECT_EQ(knife, GS->knives[knivesSeen]);
            EXPECT_FALSE(knife->isVisible());
            EXPECT_EQ(knife->state, KnifeHidden);
            EXPECT_EQ(knife->getPhysicsBody(), nullptr);
            ++knivesSeen;
        }
        // Becomes true only if all 100 knives were passed before the target. A target placed
        // earlier in the list leaves it false.
        if (children[i] == GS->targetSprite) targetAfterKnives = knivesSeen == 100;
    }
    EXPECT_EQ(knivesSeen, 100);
    EXPECT_TRUE(targetAfterKnives) << "the target draws over the stuck knives' blades";
    // On the 720 by 1280 design size this is the point (360, 706), since 0.5515625 * 1280 = 706.
    // The next check shows that the holder leaves this point where it is on the screen.
    EXPECT_EQ(GS->targetHolder->getAnchorPoint(), Vec2(0.5f, 0.5515625f));
    EXPECT_EQ(GS->targetHolder->convertToWorldSpace(Vec2(360, 706)), Vec2(360, 706));
    EXPECT_FALSE(GS->matchLayer->isVisible());
    EXPECT_EQ(GS->backgroundSprite->getContentSize(), Size(720, 1280));
    // The layer exists from the start but is fully transparent, and with touch off it cannot
    // swallow taps meant for the game.
    EXPECT_EQ(GS->warningLayer->getOpacity(), 0);
    EXPECT_FALSE(GS->warningLayer->isTouchEnabled());
    EXPECT_FLOAT_EQ(GS->emoticonBg->getScaleY(), 0);

    env.step();
    EXPECT_TRUE(GS->loadingView->isVisible());
    EXPECT_EQ(GS->loadingView->getLocalZOrder(), 3000);
    EXPECT_FALSE(GS->loadingShown);
    // While the overlay shows, a tap reaches nothing below (the scene's throw included).
    GS->gameActive = true;
    // Together with gameActive and a visible knife in the ready state this fulfils what a throw
    // needs, so the overlay is the one thing left that can stop the tap.
    GS->myTurn = true;
    GS->knives[0]->setState(KnifeReady);
    GS->knives[0]->setVisible(true);
    env.tap(360, 300);
    EXPECT_EQ(GS->knives[0]->state, KnifeReady);
    GS->loadingView->setVisible(false);
    // The same tap at the same point, with nothing changed but the overlay, proves that the
    // overlay held back the first one.
    env.tap(360, 300);
    EXPECT_EQ(GS->knives[0]->state, KnifeFlying) << "with the overlay gone a tap anywhere throws";
}

TEST_F(SceneTest, TheStartUpChainAsksForTheCountryThenTheIdentity) {
    EXPECT_EQ(host.count("country"), 0);
    // The request comes from the frame updates and not from the launch, so the count is 0 before
    // these steps and 1 after them.
    env.stepSeconds(0.1);
    env.step(2);
    EXPECT_EQ(GS->javaReady, 101);
    EXPECT_EQ(host.count("country"), 1);
    EXPECT_EQ(host.count("device"), 0);
    env.stepSeconds(1.0);
    EXPECT_EQ(host.count("country"), 1) << "the chain asks once";

    GS->returnCountryCode("KR", "extra");
    EXPECT_EQ(GS->countryCode, "KR");
    EXPECT_EQ(GS->countryExtra, "extra");
    // The answer is stored at once, but the next request waits for a later frame.
    EXPECT_EQ(host.count("device"), 0);
    env.step(2);
    EXPECT_EQ(host.count("device"), 1);

    // A null token is asked for again at once, as often as it comes.
    GS->returnDeviceID(nullptr, nullptr, nullptr);
    GS->returnDeviceID(nullptr, "x", "y");
    // One request from the chain and one for each null token. No frame runs in between, so the
    // repeats come straight from the callback, and a null token sends nothing to the server.
    EXPECT_EQ(host.count("device"), 3);
    EXPECT_TRUE(GS->deviceToken.empty());
    EXPECT_EQ(env.http.count(), 0u);
    GS->returnDeviceID("token-1234", "acct", "Kim 김");
    // A usable token ends the asking, and the count stays at 3.
    EXPECT_EQ(host.count("device"), 3);
    // Asserted, not just expected, because the next line reads request 0.
    ASSERT_EQ(env.http.count(), 1u) << "registration starts once";
    EXPECT_NE(env.http.request(0).url.find("/tz/view/api/device.php"), std::string::npos);
    EXPECT_EQ(GS->deviceToken, "token-1234");
    EXPECT_EQ(GS->googleId, "acct");
    EXPECT_EQ(GS->googleName, "Kim 김");
}

TEST_F(SceneTest, AdvertisingReportsFromTheHost) {
    // Kind 30 with result 0 while the overlay is hidden: nothing to hide, the message box shows.
    GS->rcvTapjoy(30, 0, "");
    ASSERT_EQ(env.platform.messageBoxes.size(), 1u);
    EXPECT_EQ(env.platform.messageBoxes[0].text, "Today's all available ads were watched.");
    EXPECT_EQ(env.platform.messageBoxes[0].title, "Information");

    GS->openLoadingView();
    // Kind 70 with result 1 closes the overlay and calls the host back with 72 and 0.
    GS->rcvTapjoy(70, 1, "");
    EXPECT_FALSE(GS->loadingShown);
    EXPECT_FALSE(GS->loadingView->isVisible());
    ASSERT_EQ(host.count("tapjoy"), 1);
    EXPECT_EQ(host.calls.back().a, 72);
    EXPECT_EQ(host.calls.back().b, 0);

    // Kinds 20 and 21 switch this flag on and off, and a null text is accepted for both.
    GS->rcvTapjoy(20, 0, nullptr);
    EXPECT_TRUE(GS->adOfferShown);
    GS->rcvTapjoy(21, 0, nullptr);
    EXPECT_FALSE(GS->adOfferShown);
    GS->rcvTapjoy(99, 1, "");  // unknown kinds do nothing
    // Still the single box from the first report; none of the later kinds opened another.
    EXPECT_EQ(env.platform.messageBoxes.size(), 1u);
}

TEST_F(SceneTest, BackgroundStopsFramesAndPausesAudioWithoutTouchingTheState) {
    env.step(3);
    uint64_t frames = Director::getInstance()->getFrameCount();
    int depth = GS->screenDepth;
    Application::getInstance()->applicationDidEnterBackground();
    // Thirty steps in the background must not advance the frame count.
    env.step(30);
    EXPECT_EQ(Director::getInstance()->getFrameCount(), frames);
    EXPECT_TRUE(env.audio->isPaused());
    Application::getInstance()->applicationWillEnterForeground();
    EXPECT_FALSE(env.audio->isPaused());
    env.step();
    // Exactly one more: the frames missed in the background are not made up on return.
    EXPECT_EQ(Director::getInstance()->getFrameCount(), frames + 1);
    EXPECT_EQ(GS->screenDepth, depth);
}

TEST_F(SceneTest, TheSceneIsGoneWithItsDirectorAndGSIsCleared) {
    // The running scene is released with the Director. From here on the test may compare GS but
    // not follow it.
    Director::destroyInstance();
    EXPECT_EQ(GS, nullptr);
}

}  // namespace
