// CPU time of one frame of the duel on the real game scene, headless (the null renderer: the frame's
// actions, updates, timers, posted functions and physics contacts, and no drawing), beside an
// empty scene's frame on the same engine in the same run.
//
// The match is the heaviest a frame gets: a bot match in battle on the channel whose rotation
// profile turns the target fastest (picked by running the scene's own rotation over one cycle of
// each profile), every one of the hundred knife slots in play (99 knives stuck, evenly round the
// target, and the bot's knife flying in), and the bot armed, so its throw window is checked every
// frame. Between frames, off the clock, the bot's knife is sent back to the start of its flight
// before it would land (a landing would take the last slot and end the round), and the bot is
// armed again with its window on the far side of the target, so it never throws; every other
// change is the game's own. The frame is Director::step(1/60 s), as the host's loop runs it.
//
// Per row: the thread's CPU time per frame (p50, p90, p99, max, mean, in microseconds), the spread
// of the p50 over the rounds, the p50 and p99 as a share of a 16.7 ms frame, and the heap
// allocations per frame after the warm-up: calls of operator new and, outside sanitizer builds,
// calls of malloc and its kin (C code such as the physics library's tree included, operator new's
// own too), and the bytes operator new was asked for. The machine may be shared: the load average
// is printed before and after; run it a few times.
//
//   bench_scene_match_frame [--frames N] [--rounds N] [--warmup N]
//     --frames  timed frames per round (5,000)
//     --rounds  rounds per row (5)
//     --warmup  untimed frames before the first round (240)
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/AllocationCount.h"
#include "../support/HeadlessGame.h"
#include "engine/ActionManager.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/HttpClient.h"
#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "match/PlayerView.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"

using namespace engine;

namespace {

constexpr float kDt = 1.0f / 60;
constexpr double kFrameMicros = 1e6 / 60;
constexpr double kGoalMicros = kFrameMicros / 100;  // 1% of the frame
constexpr int kStuck = 99;                          // slots 0..98; slot 99 is the knife in flight
const Vec2 kCentre(360, 706);
constexpr float kStickY = 506;
constexpr float kLaunchY = 249;       // where the bot's knife starts its flight
constexpr float kIncomingSpeed = 40;  // points per 1/60 s frame

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_scene_match_frame: %s\n", why.c_str());
    std::exit(1);
}

double threadMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// What one reading of the thread's CPU clock adds to a figure (each figure spans two readings).
double clockMicros() {
    std::vector<double> v;
    for (int i = 0; i < 10000; ++i) {
        const double t0 = threadMicros();
        v.push_back(threadMicros() - t0);
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5)];
}

struct Row {
    std::string label;
    std::vector<std::vector<double>> rounds;  // CPU microseconds of each timed frame
    double news = 0, mallocs = 0, bytes = 0;  // per timed frame

    std::vector<double> all() const {
        std::vector<double> v;
        for (const auto& r : rounds) v.insert(v.end(), r.begin(), r.end());
        std::sort(v.begin(), v.end());
        return v;
    }
};

// Times rounds x frames frames after warmup untimed ones. before() runs ahead of every frame and
// after() behind it, both off the clock (and outside the allocation count).
Row timeFrames(const std::string& label, int warmup, int rounds, int frames,
               const std::function<void()>& before, const std::function<void()>& after) {
    Director* director = Director::getInstance();
    for (int i = 0; i < warmup; ++i) {
        before();
        director->step(kDt);
        after();
    }
    Row row{label, {}, 0, 0, 0};
    alloccount::Counts spent{};
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> micros;
        micros.reserve(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            before();
            const alloccount::Counts a0 = alloccount::now();
            const double t0 = threadMicros();
            director->step(kDt);
            const double t1 = threadMicros();
            const alloccount::Counts a1 = alloccount::now();
            micros.push_back(t1 - t0);
            spent.news += a1.news - a0.news;
            spent.mallocs += a1.mallocs - a0.mallocs;
            spent.bytes += a1.bytes - a0.bytes;
            after();
        }
        row.rounds.push_back(std::move(micros));
    }
    const double n = static_cast<double>(rounds) * frames;
    row.news = static_cast<double>(spent.news) / n;
    row.mallocs = static_cast<double>(spent.mallocs) / n;
    row.bytes = static_cast<double>(spent.bytes) / n;
    return row;
}

// ---- the empty scene ------------------------------------------------------------------------------

Row emptySceneRow(int warmup, int rounds, int frames) {
    testing::EngineFixture env;
    Director::getInstance()->runWithScene(Scene::createWithPhysics());
    return timeFrames(
        "empty scene (baseline)", warmup, rounds, frames, [] {}, [] {});
}

// ---- the duel -------------------------------------------------------------------------------------

float wrap(float a) {
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

struct Profile {
    int index = 0;
    double meanSpeed = 0, peakSpeed = 0;  // degrees per 1/60 s frame
};

// The rotation profile that turns the target farthest over one cycle, by the scene's own rotation.
Profile fastestProfile() {
    Profile best{0, -1, 0};
    for (int p = 0; p < 10; ++p) {
        GS->channelIndex = p;
        GS->rotateSpeed = GS->profileStartSpeed[p];
        GS->segmentIndex = 0;
        GS->segmentTimer = 0;
        const double cycle = GS->profileSegmentCount[p] * GS->profileSegmentTime[p] / 100.0;
        const int frames = std::max(1, static_cast<int>(std::lround(cycle * 60)));
        double turned = 0, peak = 0;
        for (int f = 0; f < frames; ++f) {
            turned += std::fabs(GS->rotationStep(kDt));
            peak = std::max(peak, static_cast<double>(std::fabs(GS->rotateSpeed)));
        }
        if (turned / frames > best.meanSpeed) best = Profile{p, turned / frames, peak};
    }
    return best;
}

int countBodies(Node* node) {
    int n = node->getPhysicsBody() ? static_cast<int>(node->getPhysicsBody()->getShapes().size()) : 0;
    for (Node* child : node->getChildren()) n += countBodies(child);
    return n;
}

int countNodes(Node* node) {
    int n = 1;
    for (Node* child : node->getChildren()) n += countNodes(child);
    return n;
}

// The bot on its turn: the knife it has just thrown flying in, and armed for the next one with
// the window where the target is not.
void armBot() {
    GS->botArmed = true;
    GS->botJitter = 0;
    GS->botAngle = wrap(GS->mTargetAngle + 180);
}

void checkInPlay(const char* when) {
    KnifeSprite* flying = GS->knives[kStuck];
    if (!GS->gameActive || GS->knifeCount != kStuck || GS->myTurn || flying->state != KnifeIncomingFlying)
        fail(std::string("the match left its set-up ") + when + " (active " + std::to_string(GS->gameActive) +
             ", knifeCount " + std::to_string(GS->knifeCount) + ", knife state " +
             std::to_string(flying->state) + ")");
}

struct Duel {
    Profile profile;
    int bodies = 0, nodes = 0;
    long touching = 0;  // pairs of shapes that overlap when every knife is in
};

// Round 1 of a bot match in play, on the bot's turn, with every slot in play.
Duel setUpDuel(testing::EngineFixture& env) {
    Duel duel;
    if (!benchgame::launch(env)) fail("the game did not start");
    duel.profile = fastestProfile();
    const int channel = duel.profile.index + 1;
    benchgame::openMatchmaking(channel, true);
    GS->userToken = "bench-player";
    GS->coin = 100000;
    GS->stake = 1000;
    // As the bot's profile reply leaves it.
    GS->botMode = true;
    GS->playerNumber = 1;
    GS->opponentKnife = 0;
    GS->botDifficulty = 5;
    GS->saveBlock.knifeIndex = 0;
    GS->resetKnives();
    GS->setKnife(1, 0);
    GS->setKnife(2, 0);
    GS->gameInit();
    GS->gameReady(0);
    for (int i = 0; i < 600 && !GS->gameActive; ++i) env.step();  // the round banner
    if (!GS->gameActive) fail("round 1 did not start");

    // My three knives are in (with the 96 before them), and the bot has just thrown.
    for (int i = 0; i < kStuck; ++i) {
        KnifeSprite* k = GS->knives[i];
        const float angle = 360.0f * static_cast<float>(i) / kStuck;
        k->setData(360, kStickY, angle);
        k->setVisible(true);
        GS->rotateAroundPoint2(k, kStickY, kCentre, angle);
    }
    GS->knifeCount = kStuck;
    GS->myTurn = false;
    GS->turnCounter = 3;
    GS->knivesPerTurn = 3;
    GS->thrownThisTurn = 0;
    if (GS->playerView) GS->playerView->setTurn(2);
    armBot();
    KnifeSprite* bot = GS->knives[kStuck];
    bot->setState(KnifeReady);
    bot->setData2(360, kLaunchY, GS->botAngle);
    GS->botThrown = 1;
    armBot();
    // Every overlap is new in the frame after the knives went in; a listener of our own counts
    // them in that frame only (the game's own ignores a stuck knife touching a stuck knife).
    auto* counter = EventListenerPhysicsContact::create();
    counter->onContactBegin = [&duel](PhysicsContact&) {
        ++duel.touching;
        return true;
    };
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->addEventListenerWithSceneGraphPriority(counter, GS);
    env.step();  // the knife takes off
    dispatcher->removeEventListener(counter);
    checkInPlay("at the start");
    duel.bodies = countBodies(Director::getInstance()->getRunningScene());
    duel.nodes = countNodes(Director::getInstance()->getRunningScene());
    return duel;
}

void keepInPlay() {
    KnifeSprite* bot = GS->knives[kStuck];
    if (bot->posY + kIncomingSpeed >= kStickY) bot->posY = kLaunchY;
    armBot();
}

// ---- the duel's frame by phase --------------------------------------------------------------------

// The phases of Director::step, called one by one in its order (the renderer is the null one and
// is left out), each timed and counted on its own.
struct Phase {
    const char* name;
    std::function<void()> run;
    std::vector<double> micros;
    alloccount::Counts spent{};
};

std::vector<Phase> phaseRows(int frames) {
    Director* director = Director::getInstance();
    Scheduler* scheduler = director->getScheduler();
    PhysicsWorld* world = director->getRunningScene()->getPhysicsWorld();
    std::vector<Phase> phases;
    phases.push_back({"actions", [director] { director->getActionManager()->update(kDt); }, {}, {}});
    phases.push_back({"updates (the duel's)", [scheduler] { scheduler->runUpdates(kDt); }, {}, {}});
    phases.push_back({"timers", [scheduler] { scheduler->runTimers(kDt); }, {}, {}});
    phases.push_back({"posted functions", [scheduler] { scheduler->runPosted(); }, {}, {}});
    phases.push_back({"HTTP replies", [] { network::HttpClient::deliverCompleted(); }, {}, {}});
    phases.push_back({"physics contacts", [world] { world->step(); }, {}, {}});
    phases.push_back({"audio clock, release pool",
                      [director] {
                          SimpleAudio::getInstance()->advanceClock(kDt);
                          director->drainAutoreleasePool();
                      },
                      {},
                      {}});
    // Frame numbers go on from the director's, which later frames of its own never reach.
    uint64_t frame = director->getFrameCount() + 1000000;
    for (int i = 0; i < frames; ++i) {
        keepInPlay();
        scheduler->beginFrame(++frame);
        for (Phase& p : phases) {
            const alloccount::Counts a0 = alloccount::now();
            const double t0 = threadMicros();
            p.run();
            const double t1 = threadMicros();
            const alloccount::Counts a1 = alloccount::now();
            p.micros.push_back(t1 - t0);
            p.spent.news += a1.news - a0.news;
            p.spent.mallocs += a1.mallocs - a0.mallocs;
            p.spent.bytes += a1.bytes - a0.bytes;
        }
        checkInPlay("during the phase run");
    }
    return phases;
}

void printPhases(std::vector<Phase>& phases, int frames) {
    std::printf("\nthe duel's frame by phase, called one by one (%d frames):\n", frames);
    std::printf("%-26s %8s %8s %8s  %9s %12s %11s\n", "CPU us per frame", "p50", "p99", "mean", "new/frame",
                "malloc/frame", "bytes/frame");
    for (Phase& p : phases) {
        double sum = 0;
        for (double x : p.micros) sum += x;
        std::sort(p.micros.begin(), p.micros.end());
        char mallocs[24];
        if (alloccount::countsMalloc())
            std::snprintf(mallocs, sizeof mallocs, "%.1f", static_cast<double>(p.spent.mallocs) / frames);
        else
            std::snprintf(mallocs, sizeof mallocs, "n/a");
        std::printf("%-26s %8.1f %8.1f %8.1f  %9.1f %12s %11.0f\n", p.name, percentile(p.micros, 0.5),
                    percentile(p.micros, 0.99), sum / frames, static_cast<double>(p.spent.news) / frames,
                    mallocs, static_cast<double>(p.spent.bytes) / frames);
    }
}

// ---- the table ------------------------------------------------------------------------------------

void printRows(const std::vector<Row>& rows) {
    std::printf("%-24s %8s %8s %8s %8s %8s  %15s  %9s %9s  %9s %12s %11s\n", "CPU us per frame", "p50", "p90",
                "p99", "max", "mean", "p50 spread", "p50/16.7", "p99/16.7", "new/frame", "malloc/frame",
                "bytes/frame");
    for (const Row& row : rows) {
        const auto v = row.all();
        double lo = 1e300, hi = 0, sum = 0;
        for (const auto& r : row.rounds) {
            auto s = r;
            std::sort(s.begin(), s.end());
            lo = std::min(lo, percentile(s, 0.5));
            hi = std::max(hi, percentile(s, 0.5));
        }
        for (double x : v) sum += x;
        char spread[40], mallocs[24];
        std::snprintf(spread, sizeof spread, "%.1f..%.1f", lo, hi);
        if (alloccount::countsMalloc())
            std::snprintf(mallocs, sizeof mallocs, "%.1f", row.mallocs);
        else
            std::snprintf(mallocs, sizeof mallocs, "n/a");
        const double p50 = percentile(v, 0.5), p99 = percentile(v, 0.99);
        std::printf("%-24s %8.1f %8.1f %8.1f %8.0f %8.1f  %15s  %8.2f%% %8.2f%%  %9.1f %12s %11.0f\n",
                    row.label.c_str(), p50, percentile(v, 0.9), p99, v.empty() ? 0.0 : v.back(),
                    v.empty() ? 0.0 : sum / static_cast<double>(v.size()), spread, 100 * p50 / kFrameMicros,
                    100 * p99 / kFrameMicros, row.news, mallocs, row.bytes);
    }
}

int positive(const char* text) {
    const int n = std::atoi(text);
    if (n <= 0) fail(std::string("not a positive count: ") + text);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 5000, rounds = 5, warmup = 240;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc)
            frames = positive(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = positive(argv[++i]);
        else if (a == "--warmup" && i + 1 < argc)
            warmup = positive(argv[++i]);
        else
            fail("usage: bench_scene_match_frame [--frames N] [--rounds N] [--warmup N]");
    }
    const std::string loadBefore = loadAverage();

    std::vector<Row> rows;
    rows.push_back(emptySceneRow(warmup, rounds, frames));

    Duel duel;
    std::vector<Phase> phases;
    {
        testing::EngineFixture env;
        duel = setUpDuel(env);
        rows.push_back(timeFrames("duel, every slot in play", warmup, rounds, frames, keepInPlay,
                                  [] { checkInPlay("during the run"); }));
        phases = phaseRows(frames);
    }

    std::printf(
        "one frame (Director::step, 1/60 s, null renderer), thread CPU time; %d rounds x %d frames per "
        "row after %d warm-up frames; the clock's own cost, in every figure: %.2f us\n",
        rounds, frames, warmup, clockMicros());
    std::printf(
        "duel: bot match on channel %d (the fastest profile: mean %.1f, peak %.1f degrees per frame), %d "
        "knives stuck + the bot's in flight, bot armed; %d nodes, %d physics shapes in the scene, %ld "
        "pairs of them overlapping; art: %s\n",
        duel.profile.index + 1, duel.profile.meanSpeed, duel.profile.peakSpeed, kStuck, duel.nodes,
        duel.bodies, duel.touching,
        benchgame::artRoot().empty() ? "made-up frames" : "generated placeholder sheets");
    printRows(rows);
    const auto duelAll = rows[1].all(), emptyAll = rows[0].all();
    std::printf(
        "duel less the empty scene: p50 %.1f us; goal: at most %.0f us (1%% of the frame), aim %.0f us\n",
        percentile(duelAll, 0.5) - percentile(emptyAll, 0.5), kGoalMicros, kGoalMicros / 3);
    printPhases(phases, frames);
    std::printf("load average: before %s, after %s\n", loadBefore.c_str(), loadAverage().c_str());
    return 0;
}
