// CPU time of one frame of game logic and physics (no drawing): 100 sprites carrying box
// bodies under a turning, moving parent, each with actions and timers running.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Physics.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/testing/Testing.h"

using namespace engine;

static void BM_FrameWith100Bodies(benchmark::State& state) {
    testing::EngineFixture env;
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(nullptr, Rect(0, 0, 56, 240)),
                                                    "knife.png");
    Scene* scene = Scene::createWithPhysics();
    Director::getInstance()->runWithScene(scene);

    Node* holder = Node::create();
    holder->setContentSize(Size(400, 400));
    holder->setAnchorPoint(Vec2(0.5f, 0.5f));
    holder->setPosition(360, 706);
    scene->addChild(holder);
    holder->runAction(RepeatForever::create(RotateBy::create(2.0f, 360)));
    holder->runAction(RepeatForever::create(
        Sequence::create(MoveTo::create(0.1f, Vec2(360, 726)), MoveTo::create(0.1f, Vec2(360, 706)))));
    long contacts = 0;
    auto* listener = EventListenerPhysicsContact::create();
    listener->onContactBegin = [&](PhysicsContact&) {
        ++contacts;
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);

    long ticks = 0;
    for (int i = 0; i < 100; ++i) {
        Sprite* knife = Sprite::createWithSpriteFrameName("knife.png");
        // Stuck round the rim of the target, pointing outwards.
        float angle = 3.6f * static_cast<float>(i);
        float rad = angle * 3.14159265f / 180;
        knife->setAnchorPoint(Vec2(0.5f, 1 - 99.0f / 240));
        knife->setPosition(200 + 200 * std::sin(rad), 200 + 200 * std::cos(rad));
        knife->setRotation(angle + 180);
        PhysicsBody* body = PhysicsBody::createBox(Size(40, 160), PhysicsMaterial(), Vec2(0, -40));
        body->setDynamic(false);
        body->setContactTestBitmask(1);
        body->setCollisionBitmask(2);
        body->setTag(i);
        knife->setPhysicsBody(body);
        holder->addChild(knife);
        knife->runAction(
            RepeatForever::create(Sequence::create(FadeTo::create(0.3f, 128), FadeTo::create(0.3f, 255))));
        knife->schedule([&ticks](float) { ++ticks; }, 0.1f, "tick");
    }
    env.step();

    for (auto _ : state) Director::getInstance()->step(1.0f / 60);
    state.counters["contacts"] = static_cast<double>(contacts);
    state.counters["timer_ticks"] = static_cast<double>(ticks);
}
BENCHMARK(BM_FrameWith100Bodies)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
