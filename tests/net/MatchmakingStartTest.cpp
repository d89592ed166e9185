// Starting matchmaking on the real scene: the wait on the engine's clock with its random head
// start, leaving it, the clean match display, and what the match session is given to work with.
#include <chrono>
#include <string>
#include <thread>

#include "GameTest.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MatchView.h"
#include "match/MiniKnifeCountView.h"
#include "match/PlayerView.h"
#include "net/MThread.h"
#include "net/MatchJob.h"
#include "scene/KnifeSprite.h"

namespace {

// Starts matchmaking through menuReadyCallback and follows what that one call sets off: the match
// display is reset, a random head start is drawn, waitingTime is scheduled and a session job is
// queued on the shared worker. Time moves only when a test steps the engine, so the ticks can be
// counted exactly. The worker is shared by the whole process and is therefore reset before and
// after a test. MatchJob::capture is also called directly, to check the values that a session
// takes from the lobby.
class MatchmakingStartTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        MThread::sharedTextureCache()->resetForTests();
        GS->userToken = "u0042";
        GS->channel = 3;
    }
    void TearDown() override {
        MThread::sharedTextureCache()->resetForTests();
        GameTest::TearDown();
    }
    // One second of the engine's clock.
    void tick() { env.step(1, 1.0f); }
    // The lobby as far as it exists, with a home view and its channel panel.
    HomeView* openLobby() {
        GS->createMainView();
        MainView* main = GS->mainView;
        // Views are created only where they are missing, so the helper works whether or not
        // createMainView builds them.
        if (!main->homeView) {
            main->homeView = HomeView::createView();
            main->addChild(main->homeView);
        }
        HomeView* home = main->homeView;
        // A plain node is enough here, because the tests only ask whether the panel is visible.
        if (!home->channelPanel) {
            home->channelPanel = engine::Node::create();
            home->addChild(home->channelPanel);
        }
        return home;
    }
};

TEST_F(MatchmakingStartTest, TheWaitGivesUpOnTheTickThatPassesTen) {
    // The head start is random modulo 5 and the wait ends at 11: 9 gives 4 and seven ticks, 7
    // gives 2 and nine ticks. 10 and 0 both give 0 and need eleven ticks, since a wait of exactly
    // ten goes on.
    struct Case {
        uint32_t random;
        int giveUpTick;
    } cases[] = {{9, 7}, {10, 11}, {4, 7}, {0, 11}, {7, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.random);
        env.platform.queueRandom({c.random});
        // Left over from an earlier bot match, as it were; starting again must clear it.
        GS->botMode = true;
        GS->menuReadyCallback(nullptr);
        EXPECT_FALSE(GS->botMode);
        EXPECT_EQ(GS->waitingSeconds, float(c.random % 5));
        int tick = 0;
        // The bound of 20 turns a wait that does not end into a failed comparison instead of a
        // hang. The local tick hides the method of the same name, hence this->tick().
        while (GS->isScheduled(&GameScene::waitingTime) && tick < 20) {
            tick++;
            this->tick();
        }
        EXPECT_EQ(tick, c.giveUpTick);
        EXPECT_EQ(GS->waitingSeconds, 11.0f);
        this->tick();
        EXPECT_EQ(GS->waitingSeconds, 11.0f) << "no tick after the give-up";
    }
}

TEST_F(MatchmakingStartTest, LeavingMatchmakingEndsTheWait) {
    HomeView* home = openLobby();
    GS->screenStack[0] = ScreenHome;
    GS->screenStack[1] = ScreenChannels;
    GS->screenStack[2] = ScreenMatching;
    GS->screenDepth = 2;
    // A head start of 0 makes the seconds equal to the ticks, so three ticks give exactly 3.
    env.platform.queueRandom({0});
    GS->menuReadyCallback(nullptr);
    for (int i = 0; i < 3; ++i) tick();
    ASSERT_EQ(GS->waitingSeconds, 3.0f);

    back();
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels}));
    EXPECT_FALSE(GS->isScheduled(&GameScene::waitingTime));
    EXPECT_TRUE(home->channelPanel->isVisible());
    // Fifteen more ticks would carry a wait that was still scheduled past its give-up, so an
    // unchanged 3 shows that it was really stopped.
    for (int i = 0; i < 15; ++i) tick();
    EXPECT_EQ(GS->waitingSeconds, 3.0f);
}

TEST_F(MatchmakingStartTest, MatchmakingStartsFromACleanMatchDisplayAndQueuesTheSession) {
    // These nodes are made visible first, so that finding them hidden later is the work of the
    // callback and not their starting state.
    engine::Node* display[] = {GS->playerView,         GS->targetSprite,   GS->centerLight,
                               GS->miniKnifeCountView, GS->timeOverSprite, GS->resultTextSprite,
                               GS->countNumberSprite,  GS->waitingSprite};
    for (engine::Node* n : display) {
        ASSERT_NE(n, nullptr);
        n->setVisible(true);
    }
    // Three knives spread over the array are given non-default values; the check afterwards walks
    // all of them.
    for (int i : {0, 41, 99}) {
        KnifeSprite* knife = GS->knives[i];
        knife->setPosition(120, 300);
        knife->setState(KnifeStuck);
        knife->angle = 33;
        knife->failed = true;
        knife->setRotation(45);
        knife->setVisible(true);
    }

    GS->menuReadyCallback(nullptr);
    for (engine::Node* n : display) EXPECT_FALSE(n->isVisible()) << n->getDescription();
    for (KnifeSprite* knife : GS->knives) {
        EXPECT_EQ(knife->getPosition(), engine::Vec2(0, 0));
        EXPECT_EQ(knife->state, KnifeHidden);
        EXPECT_EQ(knife->angle, 0);
        EXPECT_FALSE(knife->failed);
        EXPECT_EQ(knife->getRotation(), 0);
        EXPECT_FALSE(knife->isVisible());
    }
    EXPECT_STREQ(GS->myId, "u0042");

    // The session is one job on the worker; until it is built it ends at once.
    MThread* worker = MThread::sharedTextureCache();
    // Checked before a frame runs, so the job is still counted even if the worker has already
    // finished with it.
    EXPECT_EQ(worker->pending(), 1);
    // Completion takes both the worker's time, given by the sleep, and a frame on this thread. The
    // limit of 2000 passes keeps a stuck job from hanging the test.
    for (int i = 0; i < 2000 && worker->pending() > 0; ++i) {
        env.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(worker->pending(), 0);
}

TEST_F(MatchmakingStartTest, TheSessionIsGivenACopyOfTheChoiceMadeInTheLobby) {
    HomeView* home = openLobby();
    // Battle mode off adds 10 to the channel, so 3 becomes 13 and 1 becomes 11, clear of channel
    // 10 in battle mode. Knife 10 is kept, while -1 and 11 are sent as 0. A token of 50 characters
    // is cut to 39.
    struct Case {
        bool battle;
        int channel, knife;
        std::string token;
        int loginCode, sentKnife;
        std::string id;
    } cases[] = {
        {true, 3, 4, "u0042", 3, 4, "u0042"},
        {false, 3, 10, "u0042", 13, 10, "u0042"},
        {true, 10, -1, "u0042", 10, 0, "u0042"},
        {false, 1, 11, std::string(50, 't'), 11, 0, std::string(39, 't')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loginCode);
        home->battleMode = c.battle;
        GS->channel = c.channel;
        GS->saveBlock.knifeIndex = c.knife;
        GS->userToken = c.token;
        MatchJob job = MatchJob::capture(*GS);
        EXPECT_EQ(job.loginCode, c.loginCode);
        EXPECT_EQ(job.knife, c.sentKnife);
        // Built from the array as a C string, so the comparison also shows that the cut id ends
        // with a zero.
        EXPECT_EQ(std::string(job.myId), c.id);
    }
}

}  // namespace
