// The quillet program end to end: started as a person or a script starts it, against the real
// devserver on loopback, and judged by what it writes (exit status, output, screenshot, tree).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DevserverClient.h"

namespace {

struct Result {
    int status = -1;  // exit status; -1 when killed or not started
    std::string out, err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Quillet : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillet-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        writable = dir + "/writable";
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // The devserver on free ports; the game is pointed at it.
    void startDevserver() {
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        control = std::make_unique<devserver::ControlClient>(server.webPort());
        env["QUILLET_WEB_API"] = server.webUrl();
        env["QUILLET_MATCH_SERVER"] = server.matchAddress();
    }

    // Runs quillet with these arguments (plus --writable) and the environment, at most 60 s.
    Result run(std::vector<std::string> args, bool withWritable = true) {
        if (withWritable) {
            args.push_back("--writable");
            args.push_back(writable);
        }
        std::string outPath = dir + "/out.txt", errPath = dir + "/err.txt";
        pid_t pid = fork();
        if (pid == 0) {
            for (auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv{const_cast<char*>(QUILLET_TEST_PROGRAM)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(QUILLET_TEST_PROGRAM, argv.data());
            _exit(127);
        }
        Result r;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "quillet did not finish";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        r.out = readFile(outPath);
        r.err = readFile(errPath);
        return r;
    }

    std::string dir, writable;
    std::map<std::string, std::string> env{{"SDL_AUDIODRIVER", "dummy"}};
    devserver::DevserverProcess server;
    std::unique_ptr<devserver::ControlClient> control;
};

// The registration is held at the devserver: the game stays on its loading overlay.
void holdRegistration(devserver::ControlClient& control) {
    control.addWebFault({{"endpoint", "device.php"}, {"kind", "hold"}, {"sticky", true}});
}

TEST_F(Quillet, HeadlessRunsTheGameForTheGivenGameTimeAndExits) {
    startDevserver();
    Result r = run({"--headless", "--seconds", "5"});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t country = r.out.find("host: country code asked; answering ");
    size_t device = r.out.find("host: device identity asked; answering");
    ASSERT_NE(country, std::string::npos) << r.out;
    ASSERT_NE(device, std::string::npos) << r.out;
    EXPECT_LT(country, device);
    EXPECT_TRUE(control->waitFor({{"kind", "web"}, {"path", "device.php"}}, 0, 1000))
        << "no registration arrived";
}

// Nothing is out on the network here (no web API answers), so only --realtime makes the frames
// take their time.
TEST_F(Quillet, ARealtimeHeadlessRunTakesItsGameTimeOnTheWallClock) {
    env["QUILLET_WEB_API"] = "http://127.0.0.1:9";
    auto started = std::chrono::steady_clock::now();
    Result r = run({"--headless", "--realtime", "--seconds", "2"});
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(took, 2.0);
}

TEST_F(Quillet, TheDeviceIdentityIsMadeOnceAndReachesTheWebApiButNeverTheOutput) {
    startDevserver();
    ASSERT_EQ(run({"--headless", "--seconds", "1", "--country", "jp"}).status, 0);
    std::string file = readFile(writable + "/desktop_identity");
    size_t at = file.find("token=");
    ASSERT_NE(at, std::string::npos);
    std::string token = file.substr(at + 6, file.find('\n', at) - at - 6);
    ASSERT_EQ(token.size(), 32u);

    Result second = run({"--headless", "--seconds", "1"});
    EXPECT_EQ(readFile(writable + "/desktop_identity"), file);  // one machine, one device
    EXPECT_EQ(second.out.find(token), std::string::npos);
    EXPECT_EQ(second.err.find(token), std::string::npos);

    auto first =
        control->waitFor({{"kind", "web"}, {"path", "device.php"}, {"request", {{"DEVICE_TOKEN", token}}}});
    ASSERT_TRUE(first) << "the stored token never reached the web API";
    EXPECT_EQ((*first)["request"]["COUNTRY_CODE"], "JP");

    Result overridden = run({"--headless", "--seconds", "1", "--device-token", "override-token-42"});
    EXPECT_EQ(overridden.status, 0);
    EXPECT_TRUE(control->waitFor(
        {{"kind", "web"}, {"path", "device.php"}, {"request", {{"DEVICE_TOKEN", "override-token-42"}}}}));
    EXPECT_EQ(readFile(writable + "/desktop_identity"), file);
}

TEST_F(Quillet, AScreenshotShowsTheBackgroundAndTheLoadingSpinnerWhereTheGamePutsThem) {
    startDevserver();
    holdRegistration(*control);
    struct Case {
        int width, height;
    } cases[] = {{720, 1280}, {1080, 2160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string png = dir + "/shot.png";
        Result r = run({"--screenshot", png, "--seconds", "1", "--window",
                        std::to_string(c.width) + "x" + std::to_string(c.height)});
        ASSERT_EQ(r.status, 0) << r.err;
        SDL_Surface* loaded = IMG_Load(png.c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        ASSERT_EQ(shot->w, c.width);
        ASSERT_EQ(shot->h, c.height);
        float sx = c.width / 720.0f, sy = c.height / 1280.0f;
        auto design = [&](float x, float y) {
            int px = static_cast<int>(x * sx), py = static_cast<int>(c.height - y * sy);
            const uint8_t* p = static_cast<const uint8_t*>(shot->pixels) + py * shot->pitch + px * 4;
            return std::vector<int>{p[0], p[1], p[2]};
        };
        auto near = [](const std::vector<int>& got, std::vector<int> want, int tolerance) {
            for (int i = 0; i < 3; ++i)
                if (std::abs(got[i] - want[i]) > tolerance) return false;
            return true;
        };
        // The background's gradient (its middle row is #172C42), seen through the overlay.
        EXPECT_TRUE(near(design(100, 640), {0x17, 0x2C, 0x42}, 4));
        EXPECT_TRUE(near(design(620, 640), {0x17, 0x2C, 0x42}, 4));
        EXPECT_TRUE(near(design(360, 1270), {0x22, 0x40, 0x5F}, 4));
        EXPECT_TRUE(near(design(360, 10), {0x0C, 0x18, 0x26}, 4));
        // The spinner's white middle at (360, 640), whatever its angle; its ring stays within
        // about 70 points.
        EXPECT_TRUE(near(design(360, 640), {255, 255, 255}, 10));
        EXPECT_TRUE(near(design(372, 640), {255, 255, 255}, 10));
        EXPECT_TRUE(near(design(360, 628), {255, 255, 255}, 10));
        EXPECT_TRUE(near(design(360 + 80, 640), {0x17, 0x2C, 0x42}, 4));
        SDL_FreeSurface(shot);
    }
}

TEST_F(Quillet, TheTreeDumpShowsTheLoadingOverlayAndTheBackground) {
    startDevserver();
    holdRegistration(*control);
    std::string path = dir + "/tree.json";
    ASSERT_EQ(run({"--headless", "--seconds", "2", "--dump-tree", path}).status, 0);
    nlohmann::json tree = nlohmann::json::parse(readFile(path));
    std::vector<nlohmann::json> shown;
    std::function<void(const nlohmann::json&, bool)> walk = [&](const nlohmann::json& n, bool visible) {
        visible = visible && n["visible"].get<bool>();
        if (visible) shown.push_back(n);
        for (const auto& c : n["children"]) walk(c, visible);
    };
    walk(tree, true);
    auto find = [&](const std::string& frame) -> const nlohmann::json* {
        for (const auto& n : shown)
            if (n.value("frame", "") == frame) return &n;
        return nullptr;
    };
    const nlohmann::json* bg = find("Bg.png");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ((*bg)["size"], nlohmann::json({720, 1280}));
    const nlohmann::json* spinner = find("loading01.png");
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ((*spinner)["position"], nlohmann::json({360, 640}));
    EXPECT_FLOAT_EQ((*spinner)["scale"][0].get<float>(), 1.2f);
    EXPECT_EQ(tree["class"], "Scene");
}

TEST_F(Quillet, AnInputScriptTapReachesTheGame) {
    startDevserver();
    std::string tree = dir + "/tree.json", script = dir + "/input.txt";
    // The title screen waits for a touch anywhere.
    ASSERT_EQ(run({"--headless", "--seconds", "4", "--dump-tree", tree}).status, 0);
    EXPECT_NE(readFile(tree).find("\"title_text_start.png\""), std::string::npos);
    std::ofstream(script) << "# touch the title\n3.5 360 640\n";
    ASSERT_EQ(run({"--headless", "--seconds", "4", "--dump-tree", tree, "--input", script}).status, 0);
    EXPECT_EQ(readFile(tree).find("\"title_text_start.png\""), std::string::npos);
}

TEST_F(Quillet, ABadSettingOrFlagGivesOneLineNamingItAndNothingStarts) {
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{{"QUILLET_REQUEST_IV", "xyz"}}, {"--headless", "--seconds", "1"}, "QUILLET_REQUEST_IV"},
        {{{"QUILLET_REQUEST_KEY", "short"}}, {"--headless", "--seconds", "1"}, "QUILLET_REQUEST_KEY"},
        {{{"QUILLET_MATCH_SERVER", "127.0.0.1:99999"}},
         {"--headless", "--seconds", "1"},
         "QUILLET_MATCH_SERVER"},
        {{{"QUILLET_WEB_API", "ftp://x"}}, {"--headless", "--seconds", "1"}, "QUILLET_WEB_API"},
        {{}, {"--headless", "--seconds", "soon"}, "--seconds"},
        {{}, {"--headless", "--assets", "/nonexistent"}, "--assets"},
        {{}, {"--headless", "--input", "/nonexistent/input.txt"}, "--input"},
    };
    for (const Case& c : cases) {
        env = c.env;
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.named << ": " << r.err;
        EXPECT_EQ(r.err.rfind(std::string("quillet: ") + c.named, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << c.named;
    }
}

TEST_F(Quillet, TheWindowOpensRunsAndCloses) {
    // SDL's offscreen video driver: a real window and renderer without a display.
    startDevserver();
    env["SDL_VIDEODRIVER"] = "offscreen";
    // Under AddressSanitizer the GL driver that SDL loads for the window leaks at exit and is
    // unloaded before the leak report, so its allocations cannot be told apart by library; leak
    // checking stays on for every headless run.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        env["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
    // A window keeps real time, and a loaded machine can take a while over the first frames:
    // two seconds leave the start-up chain room to ask its first question.
    Result r = run({"--seconds", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("host: country code asked"), std::string::npos) << r.out;
}

size_t countOf(const std::string& text, const std::string& fragment) {
    size_t n = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
    return n;
}

// The console shows what is meant for the person there: the host's lines and warnings. The game's
// log is in quillet.log in the writable folder (the previous run's in quillet.log.1), and on the
// console too with --verbose.
TEST_F(Quillet, TheGamesLogGoesToItsFileAndWarningsToTheConsole) {
    startDevserver();
    const std::string gameLine = "[quillet] call startJAVAReady";
    Result quiet = run({"--headless", "--seconds", "1"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(quiet.out.find("host: country code asked"), std::string::npos) << quiet.out;
    std::string firstLog = readFile(writable + "/quillet.log");
    EXPECT_EQ(countOf(firstLog, gameLine), 1u) << firstLog;

    Result verbose = run({"--headless", "--seconds", "1", "--verbose"});
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_EQ(countOf(verbose.err, gameLine), 1u) << verbose.err;
    EXPECT_EQ(readFile(writable + "/quillet.log.1"), firstLog) << "the previous run's log is kept once";
    EXPECT_EQ(countOf(readFile(writable + "/quillet.log"), gameLine), 1u) << "each run starts afresh";

    Result warned = run({"--headless", "--seconds", "1", "--font", dir + "/no-such-font.ttf"});
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_EQ(countOf(warned.err, "font file not found"), 1u) << warned.err;
    EXPECT_EQ(countOf(warned.err, gameLine), 0u) << warned.err;
    EXPECT_EQ(countOf(readFile(writable + "/quillet.log"), "font file not found"), 1u);
}

// On a machine without a sound card the sound library's complaints stay out of the console; the
// game plays silently and its log says once that there is no sound device.
TEST_F(Quillet, AWindowWithoutASoundDeviceKeepsTheConsoleQuiet) {
    startDevserver();
    env["SDL_VIDEODRIVER"] = "offscreen";
    env["SDL_AUDIODRIVER"] = "alsa";
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        env["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
    Result r = run({"--seconds", "0.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("ALSA"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("sound"), std::string::npos) << r.err;
    std::string log = readFile(writable + "/quillet.log");
    std::string cards = readFile("/proc/asound/cards");
    bool noCard = cards.empty() || cards.find("no soundcards") != std::string::npos;
    if (noCard) {
        EXPECT_EQ(countOf(log, "no sound device"), 1u) << log;
    }
}

}  // namespace
