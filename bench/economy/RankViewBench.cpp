// CPU time of building the rankings screen on the real game scene (headless, no drawing) with
// 1,000 rows on each list, the most a ranking reply keeps: the screen opening on the national
// list, then the world tab rebuilding the list. Counters: open_ms and world_tab_ms, the thread's
// CPU time of each step, and frame_share, both together as a share of one 16.7 ms frame at 60
// frames per second (under 1: both fit in one frame).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "bridge/JniBridge.h"
#include "economy/RankInfo.h"
#include "economy/RankView.h"
#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "engine/SpriteFrame.h"
#include "engine/testing/Testing.h"
#include "lobby/MainView.h"
#include "scene/AppDelegate.h"
#include "scene/GameScene.h"

using namespace engine;

namespace {

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kRows = 1000;

// Flag pictures for some of the rows' codes (a PNG header is all the headless engine reads); the
// other codes have none, as on a phone.
void writeFlags(const std::string& root) {
    std::filesystem::create_directories(root + "country");
    const unsigned char png[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                   'I',  'H', 'D', 'R', 0,    0,    0,    72,   0, 0, 0, 48};
    for (const char* code : {"kr", "us", "jp"})
        std::ofstream(root + "country/" + code + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png), sizeof png);
}

void fill(Vector<RankInfo>& list, const char* prefix) {
    const char* codes[] = {"KR", "US", "JP", "BR", "DE"};
    for (int i = 0; i < kRows; ++i) {
        RankInfo* info = RankInfo::create();
        std::string name = std::string(prefix) + std::to_string(i);
        info->setSongData(i + 1, name.c_str(), 0, codes[i % 5], static_cast<unsigned>(5000000 - i * 37));
        list.pushBack(info);
    }
}

// CPU time of this thread, in seconds.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

static void BM_RankingsScreenWith1000RowsOnEachTab(benchmark::State& state) {
    testing::EngineFixture env;
    SpriteFrameCache::getInstance()->setPermissiveSize(Size(64, 64));
    writeFlags(env.writableDir() + "res/");
    FileUtils::getInstance()->setResourceRoot(env.writableDir() + "res/");
    setHostServices(nullptr);
    quilletAppInit(nullptr);
    if (!Application::getInstance()->launch() || !GS) {
        state.SkipWithError("the game did not start");
        return;
    }
    GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd);  // no daily bonus
    GS->createMainView();
    GS->replaceTopScreen(ScreenHome);
    fill(GS->rankNational, "national");
    fill(GS->rankWorld, "world");
    env.step();

    double openSeconds = 0, switchSeconds = 0;
    for (auto _ : state) {
        double t0 = threadSeconds();
        GS->mainView->createRankView();  // the national list
        double t1 = threadSeconds();
        GS->mainView->rankView->menuWorldCallback(nullptr);  // the world list in its place
        double t2 = threadSeconds();
        openSeconds += t1 - t0;
        switchSeconds += t2 - t1;
        state.PauseTiming();
        GS->onKeyReleased(KeyCode::Back, nullptr);  // closed, and its nodes gone, off the clock
        env.step();
        state.ResumeTiming();
    }
    double n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = openSeconds / n * 1e3;
    state.counters["world_tab_ms"] = switchSeconds / n * 1e3;
    state.counters["frame_share"] = (openSeconds + switchSeconds) / n / kFrameSeconds;
}
BENCHMARK(BM_RankingsScreenWith1000RowsOnEachTab)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
