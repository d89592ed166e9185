// The economy end to end: the real quillet program, headless, against the real devserver over
// loopback, played by input scripts. Every purchase, spin, claim and credit is judged twice: the
// devserver's journal shows the one transaction the player asked for (and its answer), and the
// counters on the lobby's top bar, read from the node tree of the run's last frame, show the
// balances the devserver now holds. Each run is a new device with its own folder, so the runs of
// a test go at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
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
#include "text/TextTable.h"
#include "ui/PopupView.h"

extern char** environ;

// What every run of the program needs; the same helpers as the lobby's runs.
namespace e2e {

using nlohmann::json;

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Exit {
    int status = -1;  // the exit status; -1 when it was killed or did not start
    std::string out, err;
};

// Runs the program with these arguments against the devserver, English and silent, its output in
// outPrefix.out and outPrefix.err; killed after 60 s.
inline Exit runProgram(const std::string& program, std::vector<std::string> args,
                       const devserver::DevserverProcess& server, const std::string& outPrefix) {
    args.insert(args.begin(), program);
    std::map<std::string, std::string> set = {{"QUILLET_WEB_API", server.webUrl()},
                                              {"QUILLET_MATCH_SERVER", server.matchAddress()},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"LC_ALL", "C.UTF-8"}};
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
    pid_t pid = fork();
    if (pid == 0) {  // only async-signal-safe calls from here to exec
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
    r.status = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

inline bool drawn(const json& n) {
    return n.value("visible", false);
}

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

// The drawn number widgets under `in`, each read from its digit frames from left to right.
inline std::vector<std::string> numbersIn(const json& in) {
    std::vector<std::string> out;
    for (const json* n : drawnIn(in)) {
        if (n->value("class", "") != "NumberSprite") continue;
        std::vector<std::pair<float, char>> cells;
        for (const json& c : (*n)["children"]) {
            std::string frame = c.value("frame", "");
            if (!drawn(c) || frame.size() < 5 || frame.compare(frame.size() - 4, 4, ".png") != 0) continue;
            std::string stem = frame.substr(0, frame.size() - 4);
            size_t cut = stem.rfind('_');
            if (cut == std::string::npos) continue;
            std::string what = stem.substr(cut + 1);
            char ch = what == "comma"                                                           ? ','
                      : (what.size() == 1 && std::isdigit(static_cast<unsigned char>(what[0]))) ? what[0]
                                                                                                : 0;
            if (ch) cells.push_back({c["position"][0].get<float>(), ch});
        }
        if (cells.empty()) continue;
        std::sort(cells.begin(), cells.end());
        std::string text;
        for (auto& [x, ch] : cells) text += ch;
        out.push_back(text);
    }
    return out;
}

}  // namespace e2e

namespace {

using e2e::drawnOfClass;
using e2e::drawnWithFrame;
using e2e::drawsFrame;
using e2e::numbersIn;
using e2e::textsIn;
using nlohmann::json;

// Rich enough for every purchase here; an offer and a ranking the devserver serves.
const json kNewPlayer = {{"coin", 200000}, {"gem", 100}, {"energy", 10}, {"maxEnergy", 10}};
const json kOffers = json::array({{{"index", 7},
                                   {"item1Type", 1},
                                   {"item1Value", 30},
                                   {"item2Type", 2},
                                   {"item2Value", 50000},
                                   {"item3Type", 3},
                                   {"item3Value", 25},
                                   {"totalPrice", 11000},
                                   {"salePer", 40}},
                                  {{"index", 9},
                                   {"item1Type", 3},
                                   {"item1Value", 15},
                                   {"item2Type", 2},
                                   {"item2Value", 1000},
                                   {"item3Type", 10},
                                   {"item3Value", 999},
                                   {"totalPrice", 5500},
                                   {"salePer", 10}}});
const json kRankFixed = json::array({{{"nickname", "Top Gun"}, {"country", "KR"}, {"score", 9000}, {"d", 1}},
                                     {{"nickname", "Home Hero"}, {"country", ""}, {"score", 800}, {"d", 2}},
                                     {{"nickname", "Far Away"}, {"country", "JP"}, {"score", 70}, {"d", 3}}});

// The lobby's buttons, as design points (720 x 1280, y up).
#define kToLobby                             \
    "3.5 360 640     # the title: a touch\n" \
    "3.6 back        # the day's bonus, unclaimed\n"
#define kShopTab "4.5 270 63\n"
constexpr const char* kOk = "244 602";  // a two-button popup's OK
constexpr const char* kCancel = "476 602";

// "123456" -> "123,456", as the counters draw it.
std::string grouped(long long v) {
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

struct HostRun {
    HostRun(std::string name, double seconds, std::string script, std::vector<std::string> extra = {})
        : name(std::move(name)), seconds(seconds), script(std::move(script)), extra(std::move(extra)) {}
    std::string name;
    double seconds;
    std::string script;
    std::vector<std::string> extra;  // more flags (--seed N)
    std::string token;               // the device token; the default is made from the name
    // Filled by the run.
    e2e::Exit exit;
    json tree;
    std::string user;  // the user token the devserver gave the device
};

class EconomyE2ETest : public ::testing::Test {
  protected:
    static inline std::unique_ptr<devserver::DevserverProcess> server;

    static void SetUpTestSuite() {
        server = std::make_unique<devserver::DevserverProcess>();
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        devserver::ControlClient(server->webPort())
            .setConfig({{"newPlayer", kNewPlayer}, {"offers", kOffers}, {"rankFixed", kRankFixed}});
    }
    static void TearDownTestSuite() {
        if (server) server->stop();
        server.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(server && server->running());
        control = std::make_unique<devserver::ControlClient>(server->webPort());
        char pattern[] = "/tmp/quillet-economy-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        if (!HasFailure())
            std::system(("rm -rf '" + dir + "'").c_str());
        else
            std::cout << "the runs' trees and folders are kept in " << dir << "\n";
    }

    // Plays every run at once; each must exit 0 with a node tree.
    void play(std::vector<HostRun*> runs) {
        std::vector<std::thread> threads;
        for (HostRun* r : runs) threads.emplace_back([this, r] { runOne(*r); });
        for (std::thread& t : threads) t.join();
        for (HostRun* r : runs) {
            SCOPED_TRACE(r->name);
            ASSERT_EQ(r->exit.status, 0) << r->exit.err;
            std::string tree = e2e::readFile(dir + "/" + r->name + ".json");
            r->tree = json::parse(tree, nullptr, false);
            ASSERT_FALSE(r->tree.is_discarded()) << tree;
            r->user = control->playerByDevice(r->token).value("userToken", "");
            ASSERT_FALSE(r->user.empty()) << "the device never registered";
        }
    }

    // The player's transactions, in the order the devserver got them.
    std::vector<json> procsOf(const HostRun& r) {
        std::vector<json> out;
        const json journal = control->journal(0, "web");
        for (const json& e : journal["entries"])
            if (e.value("path", "").find("proc.php") != std::string::npos &&
                e["request"].value("DEVICE_TOKEN", "") == r.user)
                out.push_back(e);
        return out;
    }

    // The one transaction of the run, with its type, value, second value and state as sent.
    void expectOnlyProc(const HostRun& r, int type, int value, int value2, int state,
                        const std::string& result) {
        std::vector<json> procs = procsOf(r);
        ASSERT_EQ(procs.size(), 1u) << r.name << ": " << json(procs).dump();
        const json& q = procs[0]["request"];
        EXPECT_EQ(q.value("PROC_TYPE", ""), std::to_string(type)) << r.name;
        EXPECT_EQ(q.value("PROC_VALUE", ""), std::to_string(value)) << r.name;
        if (value2 >= 0) {
            EXPECT_EQ(q.value("PROC_VALUE2", ""), std::to_string(value2)) << r.name;
        }
        EXPECT_EQ(q.value("PROC_STATE", ""), std::to_string(state)) << r.name;
        EXPECT_EQ(procs[0].value("result", ""), result) << r.name;
    }

    // The top bar shows the balances the devserver holds for the player now.
    json expectCountersAgree(const HostRun& r) {
        json p = control->player(r.user);
        const json* main = drawnOfClass(r.tree, "MainView");
        EXPECT_NE(main, nullptr) << r.name << ": no lobby";
        if (!main) return p;
        for (auto [frame, field] : {std::pair<const char*, const char*>{"Main_Top_Energy.png", "energy"},
                                    {"Main_Top_Coin.png", "coin"},
                                    {"Main_Top_Gem.png", "gem"}}) {
            const json* item = drawnWithFrame(*main, frame);
            if (!item) {
                ADD_FAILURE() << r.name << ": no counter " << frame;
                continue;
            }
            EXPECT_EQ(numbersIn(*item), std::vector<std::string>{grouped(p[field].get<long long>())})
                << r.name << ": " << field;
        }
        return p;
    }

    std::string dir;
    std::unique_ptr<devserver::ControlClient> control;

  private:
    void runOne(HostRun& r) {
        if (r.token.empty()) r.token = "economy-e2e-" + std::to_string(::getpid()) + "-" + r.name;
        const std::string script = dir + "/" + r.name + ".txt";
        std::ofstream(script) << r.script;
        std::vector<std::string> args = {"--writable",     dir + "/" + r.name,
                                         "--device-token", r.token,
                                         "--country",      "US",
                                         "--input",        script,
                                         "--seconds",      std::to_string(r.seconds),
                                         "--dump-tree",    dir + "/" + r.name + ".json"};
        args.insert(args.end(), r.extra.begin(), r.extra.end());
        r.exit = e2e::runProgram(QUILLET_TEST_PROGRAM, args, *server, dir + "/" + r.name);
    }
};

long long field(const json& player, const char* name) {
    return player[name].get<long long>();
}

TEST_F(EconomyE2ETest, EachPurchaseIsOneTransactionAndTheCountersShowTheDevserversBalances) {
    // From the shop hub: a door, a tile, OK: 100 energy for 5 gems, 10,000 coins for 2 gems (the
    // last coin tile), 1,500 gems for money, the coin knife (1) and the gem knife (5).
    auto buy = [](const char* door, const char* tile) {
        return std::string(kToLobby kShopTab "5 ") + door + "\n5.5 " + tile + "\n6 " + kOk + "\n";
    };
    HostRun energy("energyPack", 8, buy("122 637", "187 946"));
    HostRun coins("coinPack", 8, buy("360 637", "533 394"));
    // The first coin pack costs 200 gems, more than the player has: the devserver refuses it.
    HostRun refused("refusedPack", 8, buy("360 637", "187 946"));
    HostRun gems("gemPack", 8, buy("598 637", "187 946"));
    // The knife page closes after the reply; the Back tab then leads home.
    HostRun coinKnife("coinKnife", 8, buy("479 842", "533 946") + "7 90 63\n");
    HostRun gemKnife("gemKnife", 8, buy("479 842", "533 394") + "7 90 63\n");
    // The offers door asks the devserver for its list first.
    HostRun offer("offer", 9, kToLobby kShopTab "5 241 842\n6.5 360 935\n7 " + std::string(kOk) + "\n");
    play({&energy, &coins, &refused, &gems, &coinKnife, &gemKnife, &offer});
    ASSERT_FALSE(HasFatalFailure());

    expectOnlyProc(energy, 1, 5, -1, 6, "100");
    json p = expectCountersAgree(energy);
    EXPECT_EQ(field(p, "gem"), 95);
    EXPECT_EQ(field(p, "energy"), 10 + 5 * 20);

    expectOnlyProc(coins, 2, 2, -1, 6, "100");
    p = expectCountersAgree(coins);
    EXPECT_EQ(field(p, "gem"), 98);
    EXPECT_EQ(field(p, "coin"), 200000 + 2 * 5000);

    // The refusal shows the game's "not enough gems" popup and changes no counter.
    expectOnlyProc(refused, 2, 200, -1, 6, "101");
    p = expectCountersAgree(refused);
    EXPECT_EQ(field(p, "gem"), 100);
    EXPECT_EQ(field(p, "coin"), 200000);
    const json* popup = drawnOfClass(refused.tree, "PopupView");
    ASSERT_NE(popup, nullptr) << "no popup after the refusal";
    EXPECT_EQ(textsIn(*popup), std::vector<std::string>{popupMessages[textRow(LangEnglish)][PopupNoGem]});

    p = expectCountersAgree(gems);
    EXPECT_GT(field(p, "gem"), 100);
    {
        std::vector<json> procs = procsOf(gems);
        ASSERT_EQ(procs.size(), 1u);
        EXPECT_EQ(procs[0]["request"].value("PROC_TYPE", ""), "7");
        EXPECT_EQ(procs[0]["request"].value("PROC_STATE", ""), "7");
        EXPECT_EQ(std::stoll(procs[0]["request"].value("PROC_VALUE", "0")), field(p, "gem") - 100);
    }

    // A bought knife is equipped once the reply confirms it: the page closes and the home panel
    // shows it, with the uses the devserver now counts.
    struct KnifeCase {
        const HostRun& run;
        int type, price, index;
        const char* picture;
        const char* currency;
    };
    for (const KnifeCase& k : {KnifeCase{coinKnife, 17, 10000, 1, "Stic.png", "coin"},
                               KnifeCase{gemKnife, 16, 10, 5, "FishBone.png", "gem"}}) {
        SCOPED_TRACE(k.run.name);
        expectOnlyProc(k.run, k.type, k.price, k.index, 17, "100");
        p = expectCountersAgree(k.run);
        EXPECT_EQ(field(p, k.currency), field(kNewPlayer, k.currency) - k.price);
        EXPECT_TRUE(p["knives"].contains(std::to_string(k.index))) << p.dump();
        const json* home = drawnOfClass(k.run.tree, "HomeView");
        ASSERT_NE(home, nullptr);
        EXPECT_FALSE(drawsFrame(*home, "basic.png")) << "still the basic knife";
        if (k.picture) {
            EXPECT_TRUE(drawsFrame(*home, k.picture));
        }
    }

    expectOnlyProc(offer, 18, 7, -1, 18, "100");
    p = expectCountersAgree(offer);
    EXPECT_EQ(field(p, "energy"), 10 + 30);
    EXPECT_EQ(field(p, "coin"), 200000 + 50000);
    EXPECT_EQ(p["knives"].value("3", 0), 25);
}

}  // namespace
