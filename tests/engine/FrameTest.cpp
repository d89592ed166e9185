/*
 * Steps the engine by hand and checks what one frame runs, in which order, and what keeps a frame
 * from running. Callbacks append to a list or raise a counter, and the test compares these after
 * the step. Music is checked the same way, by letting stepped time pass and asking whether the
 * channel still plays.
 */
#include <string>
#include <thread>
#include <vector>

#include "EngineTest.h"
#include "engine/Action.h"
#include "engine/Audio.h"
#include "engine/Physics.h"

using namespace engine;

namespace {

// Notes each update in a list owned by the test. The pointer must be set before the first frame,
// because update() uses it without a check.
class Recorder : public Layer {
  public:
    std::vector<std::string>* out = nullptr;
    void update(float) override { out->push_back("update"); }
};

using FrameTest = EngineTest;

TEST_F(FrameTest, OneFrameRunsItsPhasesInTheFixedOrder) {
    std::vector<std::string> order;
    auto* layer = new Recorder();
    layer->init();
    layer->autorelease();
    layer->out = &order;
    scene->addChild(layer);
    layer->scheduleUpdate();
    // Started after the update was scheduled, yet expected before it, so the order comes from the
    // frame's phases and not from the order of these calls.
    layer->runAction(CallFunc::create([&] { order.push_back("action"); }));
    layer->scheduleOnce([&](float) { order.push_back("timer"); }, 0, "t");
    Director::getInstance()->getScheduler()->performFunctionInMainThread([&] { order.push_back("posted"); });

    auto* request = new network::HttpRequest();
    request->setUrl("http://fake/");
    request->setResponseCallback(
        [&](network::HttpClient*, network::HttpResponse*) { order.push_back("http"); });
    network::HttpClient::getInstance()->send(request);
    request->release();
    // The answer is ready before the step, but its callback must still wait for its place in the
    // frame.
    env.http.respond(0, 200, "ok");

    // Two boxes 20 wide with centres 10 apart overlap by 10, so contact begins in the very first
    // step.
    for (float x : {100.0f, 110.0f}) {
        Node* n = Node::create();
        n->setContentSize(Size(20, 20));
        n->setPosition(x, 100);
        PhysicsBody* body = PhysicsBody::createBox(Size(20, 20));
        body->setContactTestBitmask(1);
        n->setPhysicsBody(body);
        layer->addChild(n);
    }
    auto* contacts = EventListenerPhysicsContact::create();
    contacts->onContactBegin = [&](PhysicsContact&) {
        order.push_back("contact");
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(contacts, layer);

    env.step();
    EXPECT_EQ(order, (std::vector<std::string>{"action", "update", "timer", "posted", "http", "contact"}));
}

TEST_F(FrameTest, StoppedAnimationRunsNothingAndTheFirstFrameAfterARestartSkipsTheGap) {
    int ticks = 0;
    Node* n = Node::create();
    scene->addChild(n);
    n->schedule([&](float) { ++ticks; }, 0, "every frame");
    Director* d = Director::getInstance();
    d->stopAnimation();
    EXPECT_FALSE(d->step(1.0f / 60));
    EXPECT_FALSE(d->mainLoop());
    EXPECT_EQ(ticks, 0);
    d->startAnimation();
    // A real pause, because mainLoop() measures time itself; without it a zero delta would prove
    // little.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(d->mainLoop());
    EXPECT_EQ(d->getDeltaTime(), 0.0f) << "time in the background is not a frame";
    // The frame with zero delta still runs its scheduled callbacks.
    EXPECT_EQ(ticks, 1);
}

TEST_F(FrameTest, MusicChannelStateFollowsPlayLoopAndStop) {
    SimpleAudio* audio = SimpleAudio::getInstance();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->playBackgroundMusic("sound/coin_ani.wav", false);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    // The stepped time has to outlast the jingle for the channel to fall silent.
    env.stepSeconds(1.1);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying()) << "a jingle played once ends by itself";
    audio->playBackgroundMusic("sound/time.wav", true);
    env.stepSeconds(10);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->playEffect("sound/turn.wav");
    EXPECT_EQ(env.audio->countPlays("sound/turn.wav"), 1);
    EXPECT_EQ(env.audio->countPlays("sound/time.wav", true), 1);
}

TEST_F(FrameTest, EndingTheDirectorIsObservableAndStopsFrames) {
    Director::getInstance()->end();
    EXPECT_EQ(env.platform.directorEndCount, 1);
    // An ended director refuses a step with false, just as a stopped one does.
    EXPECT_FALSE(Director::getInstance()->step(1.0f / 60));
}

}  // namespace
