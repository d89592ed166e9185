// CPU time of one frame of game logic and physics (no drawing): 100 sprites carrying box
// bodies under a turning, moving parent, each with actions and timers running. Beside it, the
// contact pass alone on the match's layout (stuck knives round a target, one knife flying
// through them) with the target still, turning slowly and turning at the fastest rate, and the
// number of allocations a steady step makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Physics.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/testing/Testing.h"

using namespace engine;

// Every allocation of the program is counted, so a case can say how many its steady steps make.
namespace {
std::atomic<long> g_allocations{0};

// Out of line, so the compiler does not pair a free with the new it was given.
[[gnu::noinline]] void release(void* p) noexcept {
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}

namespace {

long allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}

// A knife body as the match makes it: a box of the blade below the point that sticks.
PhysicsBody* knifeBody(const Size& size, const Vec2& offset, int tag) {
    PhysicsBody* body = PhysicsBody::createBox(size, PhysicsMaterial(), offset);
    body->setDynamic(false);
    body->setContactTestBitmask(1);
    body->setCollisionBitmask(2);
    body->setTag(tag);
    return body;
}

// The target's holder (400 x 400, centred at (360, 706)) with 100 knives stuck round its rim,
// pointing outwards; with tips, each knife also carries the 70-point tip box of a stuck knife.
Node* stuckKnives(Scene* scene, bool tips) {
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(nullptr, Rect(0, 0, 56, 240)),
                                                    "knife.png");
    Node* holder = Node::create();
    holder->setContentSize(Size(400, 400));
    holder->setAnchorPoint(Vec2(0.5f, 0.5f));
    holder->setPosition(360, 706);
    scene->addChild(holder);
    for (int i = 0; i < 100; ++i) {
        Sprite* knife = Sprite::createWithSpriteFrameName("knife.png");
        float angle = 3.6f * static_cast<float>(i);
        float rad = angle * 3.14159265f / 180;
        knife->setAnchorPoint(Vec2(0.5f, 1 - 99.0f / 240));
        knife->setPosition(200 + 200 * std::sin(rad), 200 + 200 * std::cos(rad));
        knife->setRotation(angle + 180);
        knife->setPhysicsBody(knifeBody(Size(40, 160), Vec2(0, -40), i));
        if (tips) {
            Node* tip = Node::create();
            tip->setContentSize(Size(56, 70));
            tip->setAnchorPoint(Vec2::ZERO);
            tip->setPhysicsBody(knifeBody(Size(56, 70), Vec2::ZERO, i));
            knife->addChild(tip);
        }
        holder->addChild(knife);
    }
    return holder;
}

long* countContacts(Scene* scene) {
    static long contacts;
    contacts = 0;
    auto* listener = EventListenerPhysicsContact::create();
    listener->onContactBegin = [](PhysicsContact&) {
        ++contacts;
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
    return &contacts;
}

}  // namespace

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

    long before = allocations();
    for (auto _ : state) Director::getInstance()->step(1.0f / 60);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations() - before), benchmark::Counter::kAvgIterations);
    state.counters["contacts"] = static_cast<double>(contacts);
    state.counters["timer_ticks"] = static_cast<double>(ticks);
}
BENCHMARK(BM_FrameWith100Bodies)->Unit(benchmark::kMicrosecond);

// The contact pass alone (PhysicsWorld::step), once per frame of the match's layout: 100 knives
// stuck round the target (with tips: 200 bodies), the target turning by the given degrees per
// frame (0: at rest; 3: the slow profiles; 44: the peak of the fastest), and one knife flying up
// through the target 40 points a frame and starting again below it. Warmed up over two passes
// of the flying knife first, so what is left is what a running match costs.
static void BM_ContactPass(benchmark::State& state) {
    const auto degreesPerFrame = static_cast<float>(state.range(0));
    const bool tips = state.range(1) != 0;
    testing::EngineFixture env;
    Scene* scene = Scene::createWithPhysics();
    Director::getInstance()->runWithScene(scene);
    Node* holder = stuckKnives(scene, tips);
    long* contacts = countContacts(scene);
    Node* flying = Node::create();
    flying->setContentSize(Size(56, 240));
    flying->setAnchorPoint(Vec2(0.5f, 1 - 99.0f / 240));
    flying->setPhysicsBody(knifeBody(Size(20, 200), Vec2(0, -20), 100));
    scene->addChild(flying);
    env.step();

    PhysicsWorld* world = scene->getPhysicsWorld();
    float rotation = 0;
    float y = 149;
    auto frame = [&] {
        rotation = std::fmod(rotation + degreesPerFrame, 360.0f);
        holder->setRotation(rotation);
        y = y > 1200 ? 149 : y + 40;
        flying->setPosition(360, y);
        world->step();
    };
    for (int i = 0; i < 64; ++i) frame();

    *contacts = 0;
    long before = allocations();
    for (auto _ : state) frame();
    state.counters["allocs_per_step"] =
        benchmark::Counter(static_cast<double>(allocations() - before), benchmark::Counter::kAvgIterations);
    state.counters["begins_per_step"] =
        benchmark::Counter(static_cast<double>(*contacts), benchmark::Counter::kAvgIterations);
    state.counters["pairs"] = static_cast<double>(world->overlappingPairs().size());
}
BENCHMARK(BM_ContactPass)
    ->ArgNames({"deg_per_frame", "tips"})
    ->Args({0, 0})
    ->Args({3, 0})
    ->Args({44, 0})
    ->Args({0, 1})
    ->Args({44, 1})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
