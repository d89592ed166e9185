// quillet: the game on a desktop. It stands where the phone's host activity stands: it starts the
// game library the same way (the library's initialisation hook, the application delegate, the
// frame loop at 60 frames a second) and answers what the host activity answers (DesktopHost).
//
// With a window (the default): SDL2 drawing, sound, the mouse as the touch and Escape as the back
// key. For tests and for machines without a display: --headless, --screenshot and --dump-tree
// step fixed 1/60 s frames as fast as they can and stop at --seconds (see --help); with --realtime
// each of those frames takes its 1/60 s of wall time.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "desktop/DesktopHost.h"
#include "desktop/DesktopPlatform.h"
#include "desktop/DeviceIdentity.h"
#include "desktop/HostOptions.h"
#include "desktop/InputScript.h"
#include "desktop/SceneReading.h"
#include "desktop/StandInPlayer.h"
#include "desktop/WindowInput.h"
#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Scene.h"
#include "engine/TreeDump.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/sdl/SdlInput.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/SdlText.h"
#include "net/MThread.h"
#include "scene/AppDelegate.h"
#include "scene/GameSettings.h"

namespace {

using namespace desktop;

constexpr double kFrame = 1.0 / 60.0;
// The game's log, in the writable folder; the previous run's is kept beside it with ".1".
constexpr const char* kLogFileName = "quillet.log";

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

int fail(const std::string& line, int status = 2) {
    std::cerr << "quillet: " << line << std::endl;
    return status;
}

bool makeDirectories(const std::string& dir) {
    std::string path;
    size_t at = 0;
    while (at != std::string::npos) {
        at = dir.find('/', at + 1);
        path = dir.substr(0, at);
        if (path.empty()) continue;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

std::string defaultWritableDir() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::string(data) + "/quillet";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/quillet";
    return "/tmp/quillet-" + std::to_string(::getuid());
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What the host draws over the game in its window: the message box and the advertisement.
void drawOverlays(engine::sdl::SdlRenderer& renderer, const DesktopPlatform& platform,
                  const DesktopHost& host) {
    int w = 0, h = 0;
    renderer.outputSize(w, h);
    float fw = static_cast<float>(w), fh = static_cast<float>(h);
    float unit = fh / 1280.0f;  // design points to pixels, vertically
    if (host.showingAd()) {
        renderer.fillScreenRect(0, fh * 0.38f, fw, fh * 0.24f, 20, 20, 28, 235);
        renderer.drawScreenText(
            "Advertisement\n(the desktop host plays it for a moment and reports it watched)", 28 * unit,
            fw * 0.05f, fh * 0.38f, fw * 0.9f, fh * 0.24f, 255, 230, 120, 255);
    }
    if (const DesktopPlatform::MessageBox* box = platform.currentMessageBox()) {
        renderer.fillScreenRect(0, 0, fw, fh, 0, 0, 0, 150);
        float x = fw * 0.08f, y = fh * 0.33f, bw = fw * 0.84f, bh = fh * 0.34f;
        renderer.fillScreenRect(x, y, bw, bh, 245, 240, 228, 255);
        renderer.fillScreenRect(x, y, bw, 64 * unit, 60, 90, 140, 255);
        renderer.drawScreenText(box->title, 30 * unit, x, y, bw, 64 * unit, 255, 255, 255, 255);
        renderer.drawScreenText(box->text, 28 * unit, x + bw * 0.05f, y + 64 * unit, bw * 0.9f,
                                bh - 120 * unit, 30, 30, 30, 255);
        renderer.drawScreenText("OK (click, Enter or Escape)", 24 * unit, x, y + bh - 56 * unit, bw,
                                56 * unit, 60, 90, 140, 255);
    }
}

struct Run {
    HostOptions options;
    std::unique_ptr<engine::sdl::TextRenderer> text;
    std::unique_ptr<DesktopPlatform> platform;
    std::unique_ptr<DesktopHost> host;
    WindowInput windowInput;  // the one input path: the window's events, the script's, the stand-in's
    std::unique_ptr<InputPlayer> input;
    std::unique_ptr<StandInPlayer> player;

    // Before a frame: the input script's steps and the stand-in player's touch, in that order, so
    // that neither cuts into a touch of the other.
    void feedInput(double gameTime, engine::GLView* view) {
        if (player) player->liftTouch(windowInput, view);
        if (input) input->feed(gameTime, view);
        if (player) player->play(windowInput, view);
    }
};

// Whether the frame just run must take its 1/60 s of real time in a fixed-step run: while
// something the game waits for is out on the network, so that the answer comes after as much game
// time as it really took. That is a web request, and a match-server session that is connecting,
// logging in, asking for the bot, or playing an online opponent (who plays in real time). A bot
// match and the wait for an opponent (counted in game time, after which the game asks for the bot)
// need nothing from the network and run as fast as they can.
bool networkIsOut() {
    engine::network::HttpClient* http = engine::network::HttpClient::peekInstance();
    if (http && http->inFlight() > 0) return true;
    if (MThread::sharedTextureCache()->pending() == 0) return false;
    SessionReading session = readSession();
    return !(session.connected && (session.botMatch || session.seekingOpponent));
}

// Fixed frames of 1/60 s as fast as they go: --headless, --screenshot, --dump-tree.
int runFixedStep(Run& run) {
    const HostOptions& o = run.options;
    int width = o.width ? o.width : 720, height = o.height ? o.height : 1280;
    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = engine::GLView::createWithFrameSize("Quillet", engine::Size(width, height));
    director->setOpenGLView(view);

    std::unique_ptr<engine::sdl::SdlRenderer> offscreen;
    if (!o.screenshot.empty()) {
        std::string error;
        offscreen = engine::sdl::SdlRenderer::createOffscreen(width, height, run.text.get(), &error);
        if (!offscreen) return fail(error, 1);
    }

    quilletAppInit(nullptr);
    if (!engine::Application::getInstance()->launch()) return fail("the game did not start", 1);

    // Without --seconds a headless run goes on (at the pace of real time) until the game ends.
    long frames = o.seconds ? std::max(1L, std::lround(*o.seconds / kFrame)) : -1;
    engine::sdl::SdlRenderer* drawing = nullptr;
    const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kFrame));
    auto due = std::chrono::steady_clock::now();  // --realtime: when the next frame ends
    for (long i = 0; (frames < 0 || i < frames) && !g_stop && !director->hasEnded(); ++i) {
        double now = static_cast<double>(i) * kFrame;
        run.host->deliverDue(now);
        run.feedInput(now, view);
        if (offscreen && i == frames - 1) {
            drawing = offscreen.get();
            director->setRenderer(std::move(offscreen));  // only the last frame is drawn
        }
        auto started = std::chrono::steady_clock::now();
        director->step(static_cast<float>(kFrame));
        if (o.realtime) {
            // Each frame on the wall clock's schedule; a late one starts the schedule afresh
            // rather than hurrying the frames after it.
            due += frame;
            auto now = std::chrono::steady_clock::now();
            if (due < now) due = now;
            std::this_thread::sleep_until(due);
            continue;
        }
        if (frames < 0 || networkIsOut()) std::this_thread::sleep_until(started + frame);
    }

    int status = 0;
    if (drawing) {
        std::string error;
        if (drawing->saveScreenshot(o.screenshot, &error))
            std::cout << "screenshot: " << o.screenshot << std::endl;
        else
            status = fail(error, 1);
    }
    if (!o.dumpTree.empty()) {
        std::ofstream out(o.dumpTree);
        out << engine::dumpTreeJson(director->getRunningScene()) << "\n";
        if (!out) status = fail("cannot write the node tree to " + o.dumpTree, 1);
    }
    return status;
}

// A window at 60 frames a second of real time.
int runWindow(Run& run) {
    const HostOptions& o = run.options;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("no display for the window (") + SDL_GetError() +
                        "); on a machine without one, try --screenshot FILE --seconds S (drawn offscreen), "
                        "or run under xvfb-run",
                    1);
    int width = o.width ? o.width : 540, height = o.height ? o.height : 960;
    SDL_Window* window = SDL_CreateWindow("Quillet", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::string why = SDL_GetError();
        SDL_Quit();
        return fail("cannot open the window: " + why, 1);
    }
    std::string error;
    auto renderer = engine::sdl::SdlRenderer::createForWindow(window, run.text.get(), &error);
    if (!renderer) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        return fail(error, 1);
    }
    engine::sdl::SdlRenderer* drawing = renderer.get();
    run.platform->setOpensUrls(true);
    run.platform->setShowsMessageBoxes(true);

    if (!o.mute) {
        // Without a sound device the game plays silently; the log says so once.
        if (auto audio = engine::sdl::MixerAudio::open(&error))
            engine::SimpleAudio::setBackend(std::move(audio));
        else
            engine::logTag("host", "%s; playing without sound", error.c_str());
    }

    engine::Director* director = engine::Director::getInstance();
    director->setRenderer(std::move(renderer));
    engine::GLView* view = engine::GLView::createWithFrameSize("Quillet", engine::Size(width, height));
    director->setOpenGLView(view);

    int status = 0;
    quilletAppInit(nullptr);
    if (!engine::Application::getInstance()->launch()) {
        status = fail("the game did not start", 1);
    } else {
        bool running = true;
        auto next = std::chrono::steady_clock::now();
        while (running && !g_stop && !director->hasEnded()) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) running = false;
                if (e.type == SDL_WINDOWEVENT) {
                    // The window's pixels may be gone: the next frame is drawn whole.
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        e.window.event == SDL_WINDOWEVENT_SHOWN ||
                        e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                        e.window.event == SDL_WINDOWEVENT_RESTORED)
                        drawing->invalidate();
                    if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                        engine::Application::getInstance()->applicationDidEnterBackground();
                    if (e.window.event == SDL_WINDOWEVENT_RESTORED && !director->isAnimating())
                        engine::Application::getInstance()->applicationWillEnterForeground();
                }
                // A message box on screen takes the input until it is dismissed.
                if (run.platform->currentMessageBox() && e.type != SDL_WINDOWEVENT) {
                    bool dismiss = (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) ||
                                   (e.type == SDL_KEYUP &&
                                    (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER ||
                                     e.key.keysym.sym == SDLK_ESCAPE));
                    if (dismiss) run.platform->dismissMessageBox();
                    continue;
                }
                run.windowInput.send(e, view);
            }
            // The view is as large as the window (the drawing stretches the canvas over it).
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window, &ww, &wh);
            if (ww > 0 && wh > 0) view->setFrameSize(static_cast<float>(ww), static_cast<float>(wh));

            double now = director->getTotalTime();
            run.host->deliverDue(now);
            run.feedInput(now, view);
            if (director->mainLoop()) {
                drawOverlays(*drawing, *run.platform, *run.host);
                drawing->present();  // a frame that repeats the one shown is not drawn again
            }
            if (o.seconds && director->getTotalTime() >= *o.seconds) break;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(kFrame));
            auto now2 = std::chrono::steady_clock::now();
            if (next < now2) next = now2;  // late: do not try to catch up
            std::this_thread::sleep_until(next);
        }
    }
    engine::Director::destroyInstance();  // the scene and its pictures go while the renderer still exists
    engine::SimpleAudio::setBackend(nullptr);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}

int runQuillet(const std::vector<std::string>& args) {
    Run run;
    std::string error;
    if (!parseOptions(args, run.options, error)) return fail(error);
    const HostOptions& o = run.options;
    if (o.help) {
        std::cout << usage();
        return 0;
    }

    // Deployment settings: one clear line naming a bad one, and nothing started.
    if (!GameSettings::get().applyEnvironment(&error)) return fail(error);

    std::string writable = o.writable.empty() ? defaultWritableDir() : o.writable;
    if (!makeDirectories(writable)) return fail("--writable: cannot use the folder " + writable);
    std::string assets = o.assets.empty() ? std::string(QUILLET_DESKTOP_ASSETS_DIR) : o.assets;
    if (!fileExists(assets + "/image/zw_image-0001-default.plist"))
        return fail(
            "--assets: " + assets +
            " does not hold the game's pictures (image/zw_image-0001-default.plist); build the target "
            "quillet_assets or point --assets at the art");

    std::vector<InputEvent> script;
    if (!o.input.empty()) {
        if (!loadInputScript(o.input, script, error)) return fail(error);
        run.input = std::make_unique<InputPlayer>(std::move(script), &run.windowInput);
    }
    if (o.play) run.player = std::make_unique<StandInPlayer>(*o.play);

    // From here on the game's log goes to the log file (and to the console with --verbose);
    // warnings go to both.
    run.platform = std::make_unique<DesktopPlatform>(std::cout, std::cerr);
    run.platform->setVerbose(o.verbose);
    engine::setPlatform(run.platform.get());
    std::string logPath = writable + "/" + kLogFileName;
    if (!run.platform->openLogFile(logPath, error)) std::cerr << "quillet: " << error << std::endl;
    // SDL's own messages are log lines like the engine's.
    SDL_LogOutputFunction sdlLog = nullptr;
    void* sdlLogData = nullptr;
    SDL_LogGetOutputFunction(&sdlLog, &sdlLogData);
    SDL_LogSetOutputFunction(
        [](void*, int, SDL_LogPriority, const char* message) { engine::logTag("SDL", "%s", message); },
        nullptr);

    std::string warning;
    auto identity = DeviceIdentity::loadOrCreate(writable, error, &warning);
    if (!identity) {
        SDL_LogSetOutputFunction(sdlLog, sdlLogData);
        engine::setPlatform(nullptr);
        return fail(error, 1);
    }
    if (!warning.empty()) engine::platform().warn("quillet", warning);
    // Seeded only now, so that a new device's identity is still drawn from the strong source and
    // two runs with one seed remain two devices.
    if (o.seed) run.platform->seedRandom(*o.seed);

    engine::FileUtils::getInstance()->setWritablePath(writable);
    engine::FileUtils::getInstance()->setResourceRoot(assets);

    // Text is measured with the real font in every mode, so that a headless run lays the
    // screens out exactly as the window shows them.
    std::string fontPath = o.font.empty() ? engine::sdl::defaultFontPath() : o.font;
    run.text = engine::sdl::TextRenderer::open(fontPath, &error);
    if (run.text)
        run.text->installAsMeasurer();
    else
        engine::platform().warn("quillet", error + "; texts are not drawn");

    DesktopHost::Config config;
    config.country = chooseCountry(o);
    config.token = o.deviceToken ? *o.deviceToken : identity->token;
    config.accountId = identity->accountId;
    config.accountName = identity->accountName;
    run.host = std::make_unique<DesktopHost>(config, std::cout);
    run.host->install();

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    int status = o.fixedStep() ? runFixedStep(run) : runWindow(run);
    engine::Director::destroyInstance();
    run.host.reset();
    run.text.reset();
    SDL_LogSetOutputFunction(sdlLog, sdlLogData);
    engine::setPlatform(nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return runQuillet(args);
}
