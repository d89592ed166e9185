// Soak: bot matches one after another in one process, put together as the desktop host's headless
// run puts itself together (the host's platform, its answers, its device identity, the real font
// for measuring text, the generated art, fixed 1/60 s frames that take real time only while the
// network is out) against a quillet-devserver program started on free ports. The knives are
// thrown by the host's stand-in player on its safe policy, through the host's input path; the
// lobby is driven as a person would, by taps and keys on the same path: the title, the battle
// button once, then for each match a tap on
// the channel page's start button and, once the result is in, the back key.
//
// It prints, after matches 1, 10 and the last: the resident memory (and its peak), the heap in use
// (malloc's own count), the nodes alive (in the tree or not) and those in the running scene's
// tree, and the game and wall time so far;
// and at the end the devserver journal's result transactions (a win, a loss or a no-show win),
// counted after each match: each match must have exactly one. Exit status 1 when one does not, or
// when a match does not end.
//
//   bench_host_soak [--matches N] [--channel C] [--seed S]
//     --matches  matches to play (100)
//     --channel  the battle channel (1; its pot is 1,000 coins)
//     --seed     the game's random source (1)
//     --every    the figures after every Nth match too (0: only 1, 10 and the last)
//     --trace    the driver's steps, and every 10 s of game time where it is, on standard error
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "DevserverClient.h"
#include "desktop/DesktopHost.h"
#include "desktop/DesktopPlatform.h"
#include "desktop/DeviceIdentity.h"
#include "desktop/SceneReading.h"
#include "desktop/StandInPlayer.h"
#include "desktop/WindowInput.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Scene.h"
#include "engine/sdl/SdlText.h"
#include "engine/ui/ScrollView.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "lobby/TitleView.h"
#include "net/MThread.h"
#include "scene/AppDelegate.h"
#include "scene/GameScene.h"
#include "scene/GameSettings.h"
#include "ui/LoadingView.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60.0;
constexpr int kStartButtonTag = 10;          // a channel page's start button
constexpr int kBattleButtonTag = 30;         // the home panel's battle button
constexpr double kMatchGameSeconds = 600;    // a match that runs longer than this is stuck
constexpr double kResultShownSeconds = 1.0;  // the result screen stays this long before the back key
constexpr int kBattlePots[] = {1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000, 500000, 1000000};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_host_soak: %s\n", why.c_str());
    std::exit(1);
}

struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The /proc/self/status line's figure in KiB ("VmRSS", "VmHWM").
long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

long treeNodes(const engine::Node* node) {
    if (!node) return 0;
    long n = 1;
    for (const engine::Node* child : node->getChildren()) n += treeNodes(child);
    return n;
}

engine::Node* findVisibleByTag(engine::Node* node, int tag) {
    if (!node || !node->isVisible()) return nullptr;
    if (node->getTag() == tag) return node;
    for (engine::Node* child : node->getChildren())
        if (engine::Node* hit = findVisibleByTag(child, tag)) return hit;
    return nullptr;
}

// Where a tap meets the node: its middle, in canvas points.
engine::Vec2 centreOf(const engine::Node* node) {
    const engine::Size s = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
}

// As the host's fixed-step run judges it: a frame takes its 1/60 s of real time while a web
// request is out, or while the match-server session is on the network for something other than a
// bot match or the wait for an opponent.
bool networkIsOut() {
    engine::network::HttpClient* http = engine::network::HttpClient::peekInstance();
    if (http && http->inFlight() > 0) return true;
    if (MThread::sharedTextureCache()->pending() == 0) return false;
    desktop::SessionReading session = desktop::readSession();
    return !(session.connected && (session.botMatch || session.seekingOpponent));
}

bool webIdle() {
    engine::network::HttpClient* http = engine::network::HttpClient::peekInstance();
    return !http || http->inFlight() == 0;
}

bool popupOpen() {
    for (const auto& p : GS->openPopups)
        if (p.get()) return true;
    return false;
}

// The devserver's journal, read a piece at a time: how many result transactions came since the
// last read.
struct ResultCounter {
    devserver::ControlClient& control;
    std::uint64_t since = 0;
    long results = 0, fees = 0, wins = 0, losses = 0, noShows = 0;

    // Result transactions (and entry fees) journaled since the last call.
    long take() {
        nlohmann::json page = control.journal(since, "web");
        long found = 0;
        for (const auto& e : page["entries"]) {
            if (e.value("path", "").find("proc.php") == std::string::npos) continue;
            const auto& req = e["request"];
            if (!req.is_object() || !req.contains("PROC_STATE")) continue;
            const std::string state = req["PROC_STATE"].get<std::string>();
            if (state == "4" || state == "5" || state == "-1") ++found;
            wins += state == "4";
            losses += state == "5";
            noShows += state == "-1";
            if (state == "3") ++fees;
        }
        if (page.contains("next")) since = page["next"].get<std::uint64_t>();
        results += found;
        return found;
    }
};

struct Options {
    int matches = 100;
    int channel = 1;
    std::uint64_t seed = 1;
    int every = 0;       // --every N: the figures after every Nth match too
    bool trace = false;  // --trace: the driver's steps on standard error
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--trace") {
            o.trace = true;
            continue;
        }
        if (i + 1 >= argc) fail("usage: bench_host_soak [--matches N] [--channel 1..10] [--seed S]");
        const char* v = argv[++i];
        if (a == "--matches")
            o.matches = std::atoi(v);
        else if (a == "--channel")
            o.channel = std::atoi(v);
        else if (a == "--every")
            o.every = std::atoi(v);
        else if (a == "--seed")
            o.seed = std::strtoull(v, nullptr, 10);
        else
            fail("unknown option " + a);
    }
    if (o.matches < 1 || o.channel < 1 || o.channel > 10) fail("--matches >= 1, --channel 1..10");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options opt = parse(argc, argv);
    const Clock::time_point wallStart = Clock::now();

    char dirTemplate[] = "/tmp/quillet-soak-XXXXXX";
    if (!mkdtemp(dirTemplate)) fail("cannot make a temporary folder");
    const std::string dir = dirTemplate;

    devserver::DevserverProcess::Config serverConfig;
    serverConfig.logPath = dir + "/devserver.log";
    devserver::DevserverProcess server(serverConfig);
    std::string error;
    if (!server.start(&error)) fail("devserver: " + error);
    devserver::ControlClient control(server.webPort());
    // Enough coins for every entry fee, however the matches go.
    control.setConfig({{"newPlayer", {{"coin", 100000000}}}});
    if (!GameSettings::get().setWebApi(server.webUrl(), &error) ||
        !GameSettings::get().setMatchServer(server.matchAddress(), &error))
        fail(error);

    // The host's own parts, as its headless run sets them up.
    // What the host prints (notifications and the like) goes nowhere: kept, it would grow with
    // every match and blur the memory figures.
    NullBuffer discard;
    std::ostream hostLines(&discard);
    desktop::DesktopPlatform platform(hostLines, std::cerr);
    engine::setPlatform(&platform);
    if (!platform.openLogFile(dir + "/quillet.log", error)) std::fprintf(stderr, "%s\n", error.c_str());
    auto identity = desktop::DeviceIdentity::loadOrCreate(dir, error);
    if (!identity) fail(error);
    platform.seedRandom(opt.seed);
    engine::FileUtils::getInstance()->setWritablePath(dir);
    engine::FileUtils::getInstance()->setResourceRoot(QUILLET_BENCH_ASSETS_DIR);
    auto text = engine::sdl::TextRenderer::open(engine::sdl::defaultFontPath(), &error);
    if (text) text->installAsMeasurer();
    desktop::DesktopHost::Config hostConfig;
    hostConfig.country = "KR";
    hostConfig.token = identity->token;
    hostConfig.accountId = identity->accountId;
    hostConfig.accountName = identity->accountName;
    desktop::DesktopHost host(hostConfig, hostLines);
    host.install();

    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = engine::GLView::createWithFrameSize("Quillet", engine::Size(720, 1280));
    director->setOpenGLView(view);
    quilletAppInit(nullptr);
    if (!engine::Application::getInstance()->launch()) fail("the game did not start");

    desktop::WindowInput input;
    desktop::StandInPlayer player(desktop::PlayPolicy::Safe);
    ResultCounter counter{control};

    std::printf("soak: %d bot matches on battle channel %d, stand-in player safe, seed %llu; load %s\n",
                opt.matches, opt.channel, static_cast<unsigned long long>(opt.seed), loadAverage().c_str());
    std::printf("%6s %10s %10s %10s %8s %8s %10s %9s %8s\n", "match", "rss KiB", "peak KiB", "heap KiB",
                "live", "in tree", "game s", "wall s", "throws");
    std::fflush(stdout);

    enum class Phase { Launching, ToChannels, AtChannels, InMatch, Leaving };
    Phase phase = Phase::Launching;
    Phase traced = phase;
    int played = 0;
    std::vector<int> badMatches;
    double matchStarted = 0, resultSeen = -1;
    bool backDown = false;
    engine::Vec2 tapAt;
    long frame = 0;
    const int pot = kBattlePots[opt.channel - 1];

    while (played < opt.matches) {
        const double now = static_cast<double>(frame) * kFrame;
        host.deliverDue(now);
        player.liftTouch(input, view);
        if (backDown) {
            input.key(SDL_KEYUP, SDLK_ESCAPE, view);
            backDown = false;
        } else if (input.touching()) {
            input.mouse(SDL_MOUSEBUTTONUP, tapAt.x, tapAt.y, view);  // the start button's tap, released
        }

        HomeView* home = GS && GS->mainView ? GS->mainView->homeView : nullptr;
        const bool calm = home && webIdle() && !input.touching() && !popupOpen() &&
                          !(GS->loadingView && GS->loadingView->isVisible());
        switch (phase) {
            case Phase::Launching:
                // The title: a tap anywhere once it asks for one.
                if (GS && GS->titleView && GS->titleView->touchLayer &&
                    GS->titleView->touchLayer->isVisible() && webIdle() && !input.touching()) {
                    tapAt = engine::Vec2(360, 640);
                    input.mouse(SDL_MOUSEBUTTONDOWN, tapAt.x, tapAt.y, view);
                    break;
                }
                // The day's bonus, shown over the lobby at the first start: the back key.
                if (calm && GS->topScreen() == ScreenDailyBonus && frame % 60 == 0) {
                    input.key(SDL_KEYDOWN, SDLK_ESCAPE, view);
                    backDown = true;
                    break;
                }
                // Registered, the lobby up: a tap on the battle button.
                if (calm && GS->topScreen() == ScreenHome && !GS->userToken.empty()) {
                    engine::Node* button = findVisibleByTag(home, kBattleButtonTag);
                    if (!button) fail("the home panel has no battle button");
                    tapAt = centreOf(button);
                    input.mouse(SDL_MOUSEBUTTONDOWN, tapAt.x, tapAt.y, view);
                    phase = Phase::ToChannels;
                }
                break;
            case Phase::ToChannels:
            case Phase::AtChannels:
                if (calm && GS->topScreen() == ScreenChannels && home->channelPages && home->channelPanel &&
                    home->channelPanel->isVisible()) {
                    if (phase == Phase::ToChannels) {
                        home->channelPages->setCurrentPageIndex(opt.channel - 1);
                        phase = Phase::AtChannels;
                        break;
                    }
                    const auto& pages = home->channelPages->getPages();
                    const long at = home->channelPages->getCurrentPageIndex();
                    engine::Node* button =
                        at >= 0 && at < static_cast<long>(pages.size())
                            ? findVisibleByTag(pages[static_cast<size_t>(at)], kStartButtonTag)
                            : nullptr;
                    if (!button) fail("the channel page has no start button");
                    if (GS->coin < pot / 2) fail("out of coins");
                    tapAt = centreOf(button);
                    input.mouse(SDL_MOUSEBUTTONDOWN, tapAt.x, tapAt.y, view);
                    phase = Phase::InMatch;
                    matchStarted = now;
                    resultSeen = -1;
                }
                break;
            case Phase::InMatch:
                if (GS->topScreen() == ScreenResult && GS->resultView.get()) {
                    if (resultSeen < 0) resultSeen = now;
                    if (calm && now - resultSeen >= kResultShownSeconds) {
                        input.key(SDL_KEYDOWN, SDLK_ESCAPE, view);
                        backDown = true;
                        phase = Phase::Leaving;
                    }
                } else if (now - matchStarted > 5 && GS->topScreen() == ScreenChannels) {
                    fail("the start button's tap did not start matchmaking");
                }
                if (now - matchStarted > kMatchGameSeconds)
                    fail("match " + std::to_string(played + 1) + " did not end (top screen " +
                         std::to_string(GS->topScreen()) + ")");
                break;
            case Phase::Leaving:
                if (calm && GS->topScreen() == ScreenChannels) {
                    ++played;
                    const long found = counter.take();
                    if (found != 1) badMatches.push_back(played);
                    if (played == 1 || played == 10 || played == opt.matches ||
                        (opt.every > 0 && played % opt.every == 0)) {
                        struct mallinfo2 mi = mallinfo2();
                        const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
                        std::printf("%6d %10ld %10ld %10zu %8ld %8ld %10.1f %9.1f %8d\n", played,
                                    statusKiB("VmRSS"), statusKiB("VmHWM"), (mi.uordblks + mi.hblkhd) / 1024,
                                    engine::Node::liveCount(), treeNodes(director->getRunningScene()), now,
                                    wall, player.throws());
                        std::fflush(stdout);
                    }
                    phase = Phase::AtChannels;
                }
                break;
        }

        if (opt.trace && (phase != traced || frame % 600 == 0)) {
            std::fprintf(stderr, "trace: %.2f s phase %d top %d web idle %d popups %d\n", now,
                         static_cast<int>(phase), GS ? GS->topScreen() : -1, webIdle() ? 1 : 0,
                         GS && popupOpen() ? 1 : 0);
            traced = phase;
        }
        player.play(input, view);
        const Clock::time_point started = Clock::now();
        director->step(static_cast<float>(kFrame));
        if (networkIsOut()) std::this_thread::sleep_until(started + std::chrono::microseconds(16667));
        ++frame;
    }

    counter.take();
    std::printf(
        "devserver journal: %ld result transactions for %d matches (%ld won, %ld lost, %ld no-show; "
        "%ld entry fees); ",
        counter.results, played, counter.wins, counter.losses, counter.noShows, counter.fees);
    if (badMatches.empty()) {
        std::printf("exactly one after each match\n");
    } else {
        std::printf("not one after match");
        for (int m : badMatches) std::printf(" %d", m);
        std::printf("\n");
    }
    std::printf("load %s\n", loadAverage().c_str());
    std::fflush(stdout);

    engine::Director::destroyInstance();
    engine::setPlatform(nullptr);
    server.stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return badMatches.empty() && counter.results == played ? 0 : 1;
}
