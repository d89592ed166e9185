// What the end-to-end runs of the quillet program share: starting the program itself against the
// devserver (its environment, output and exit status), reading the node trees it dumps, and
// comparing the screenshots it takes. Header only.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DevserverClient.h"

extern char** environ;

namespace e2e {

using nlohmann::json;

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One devserver for a whole test suite: a suite's SetUpTestSuite starts it (false, and a failure,
// when it cannot), and it stops after the suite's last test. Suite is the deriving class, so each
// suite has its own.
template <class Suite, class Base = ::testing::Test>
class DevserverSuite : public Base {
  protected:
    static inline std::unique_ptr<devserver::DevserverProcess> server;

    static bool startServer(devserver::DevserverProcess::Config config = {}) {
        server = std::make_unique<devserver::DevserverProcess>(std::move(config));
        std::string error;
        if (server->start(&error)) return true;
        ADD_FAILURE() << "the devserver did not start: " << error;
        return false;
    }
    static void TearDownTestSuite() {
        if (server) server->stop();
        server.reset();
    }
};

// A fresh folder under /tmp named after the prefix; kept when the test failed, for a look.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() {
        if (path.empty()) return;
        if (!::testing::Test::HasFailure())
            std::system(("rm -rf '" + path + "'").c_str());
        else
            std::cout << "the runs' screenshots, trees and folders are kept in " << path << "\n";
    }
    std::string path;
};

// ---------------------------------------------------------------------------------------------
// Running the program
// ---------------------------------------------------------------------------------------------

struct Exit {
    int status = -1;  // the exit status; -1 when it was killed or did not start
    std::string out, err;
    double seconds = 0;  // wall time it took
};

// Runs the quillet program with these arguments, its environment pointed at the devserver,
// English and silent (plus `extra` variables), standard output and error kept in outPrefix.out and
// outPrefix.err. Killed after timeout.
inline Exit runProgram(const std::string& program, std::vector<std::string> args,
                       const devserver::DevserverProcess& server, const std::string& outPrefix,
                       std::chrono::seconds timeout = std::chrono::seconds(60),
                       const std::map<std::string, std::string>& extra = {}) {
    args.insert(args.begin(), program);
    std::map<std::string, std::string> set = {{"QUILLET_WEB_API", server.webUrl()},
                                              {"QUILLET_MATCH_SERVER", server.matchAddress()},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"LC_ALL", "C.UTF-8"}};
    for (auto& [name, value] : extra) set[name] = value;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (!set.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    for (auto& [name, value] : set) env.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string outPath = outPrefix + ".out", errPath = outPrefix + ".err";

    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {  // only async-signal-safe calls from here to exec
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    auto deadline = started + timeout;
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Exit r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.status = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Reading the node tree
// ---------------------------------------------------------------------------------------------

inline bool drawn(const json& n) {
    return n.value("visible", false);
}

// n and every node under it that is drawn (visible, and so are all its parents up to n).
inline void collectDrawn(const json& n, std::vector<const json*>& out) {
    if (!drawn(n)) return;
    out.push_back(&n);
    for (const json& c : n["children"]) collectDrawn(c, out);
}

inline std::vector<const json*> drawnIn(const json& n) {
    std::vector<const json*> out;
    collectDrawn(n, out);
    return out;
}

inline const json* drawnOfClass(const json& in, const std::string& cls) {
    for (const json* n : drawnIn(in))
        if (n->value("class", "") == cls) return n;
    return nullptr;
}

inline const json* drawnWithFrame(const json& in, const std::string& frame) {
    for (const json* n : drawnIn(in))
        if (n->value("frame", "") == frame) return n;
    return nullptr;
}

inline bool drawsFrame(const json& in, const std::string& frame) {
    return drawnWithFrame(in, frame) != nullptr;
}

inline std::vector<std::string> textsIn(const json& in) {
    std::vector<std::string> out;
    for (const json* n : drawnIn(in))
        if (n->contains("text")) out.push_back((*n)["text"]);
    return out;
}

// A number drawn with digit pictures: the frames' common prefix (the style) and what it reads.
struct Number {
    std::string style, text;
    float x = 0, y = 0;
};

// The drawn number widgets under `in`, read from their cells' frames ("Player_number_7.png",
// "..._comma.png") from left to right; icons and signs are not part of the number.
inline std::vector<Number> numbersIn(const json& in) {
    std::vector<Number> out;
    for (const json* n : drawnIn(in)) {
        if (n->value("class", "") != "NumberSprite") continue;
        std::vector<std::pair<float, char>> cells;
        std::string style;
        for (const json& c : (*n)["children"]) {
            std::string frame = c.value("frame", "");
            if (!drawn(c) || frame.size() < 5 || frame.compare(frame.size() - 4, 4, ".png") != 0) continue;
            std::string stem = frame.substr(0, frame.size() - 4);
            size_t cut = stem.rfind('_');
            if (cut == std::string::npos) continue;
            std::string what = stem.substr(cut + 1);
            char ch = what == "comma"                                                           ? ','
                      : what == "dot"                                                           ? '.'
                      : (what.size() == 1 && std::isdigit(static_cast<unsigned char>(what[0]))) ? what[0]
                                                                                                : 0;
            if (!ch) continue;
            style = stem.substr(0, cut + 1);
            cells.push_back({c["position"][0].get<float>(), ch});
        }
        if (cells.empty()) continue;
        std::sort(cells.begin(), cells.end());
        Number number{style, "", (*n)["position"][0].get<float>(), (*n)["position"][1].get<float>()};
        for (auto& [x, ch] : cells) number.text += ch;
        out.push_back(number);
    }
    return out;
}

inline std::vector<std::string> numberTexts(const json& in, const std::string& style) {
    std::vector<std::string> out;
    for (const Number& n : numbersIn(in))
        if (n.style == style) out.push_back(n.text);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Comparing screenshots
// ---------------------------------------------------------------------------------------------

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

inline bool loadPicture(const std::string& path, Picture& out) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return false;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return false;
    out.width = rgba->w;
    out.height = rgba->h;
    out.rgba.resize(static_cast<size_t>(rgba->w) * rgba->h * 4);
    for (int y = 0; y < rgba->h; ++y)
        std::copy_n(static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch, rgba->w * 4,
                    out.rgba.begin() + static_cast<size_t>(y) * rgba->w * 4);
    SDL_FreeSurface(rgba);
    return true;
}

// Colours in the picture. The background alone, a smooth gradient, has about a hundred; a
// screen's pictures and text bring thousands with their edges.
inline size_t colours(const Picture& p) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        seen.insert(p.rgba[i] << 16 | p.rgba[i + 1] << 8 | p.rgba[i + 2]);
    return seen.size();
}

// Pixels where the two pictures differ clearly in some channel.
inline size_t pixelsChanged(const Picture& a, const Picture& b) {
    if (a.rgba.size() != b.rgba.size()) return a.rgba.size() / 4;
    size_t n = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            if (std::abs(a.rgba[i + k] - b.rgba[i + k]) > 24) {
                ++n;
                break;
            }
    return n;
}

// Every screenshot shows more than the background, and each differs from the one before.
inline void expectDrawnAndChanging(const std::vector<std::string>& pngs) {
    Picture before;
    for (size_t i = 0; i < pngs.size(); ++i) {
        SCOPED_TRACE(pngs[i]);
        Picture p;
        ASSERT_TRUE(loadPicture(pngs[i], p)) << IMG_GetError();
        EXPECT_EQ(p.width, 720);
        EXPECT_EQ(p.height, 1280);
        EXPECT_GT(colours(p), 1000u) << "a blank screen";
        if (i > 0) {
            EXPECT_GT(pixelsChanged(before, p), 500u) << "the same picture as " << pngs[i - 1];
        }
        before = std::move(p);
    }
}

}  // namespace e2e
