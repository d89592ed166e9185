// The quillet-devserver program itself, started through the control-client library: the ready
// line, a clean stop on SIGTERM, the state file across restarts and across kill -9, where the
// request key and IV come from, and the exit statuses of a program that cannot start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "DevserverClient.h"
#include "TestClient.h"

namespace tc = testclient;
using namespace std::chrono_literals;

namespace {

// Runs the real server program as a child process and judges it from outside: its ports, replies,
// output, exit status and state file. Tests that mainly talk to a running server go through
// DevserverProcess with the settings from config(), while runProgram() starts the program by hand
// where the exact exit status and error text matter. The request helpers encrypt with kKey and
// kIv, so a server answers them properly just when it runs with that same pair. Tests that share a
// state file between runs must end one process before the next can open it.
const char* kKey = "Process_Test_Key";
const char* kIv = "00112233445566778899aabbccddeeff";

class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char name[] = "/tmp/devserver-process-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf " + path).c_str()); }
    std::string path;
};

devserver::DevserverProcess::Config config(const std::string& statePath = {}) {
    devserver::DevserverProcess::Config c;
    c.statePath = statePath;
    c.key = kKey;
    c.ivHex = kIv;
    c.logPath = "/dev/null";
    return c;
}

// Sends the device registration encrypted with kKey and kIv. Result code 100 in the reply
// therefore also shows that the server decrypted the body with the right pair.
std::unique_ptr<tc::WebReply> registerDevice(int port, const std::string& device) {
    const auto cipher = tc::cipherFromHex(kKey, kIv);
    return tc::post(port, "device.php",
                    tc::encodeBody(cipher, tc::gameJson({{"DEVICE_TOKEN", device},
                                                         {"GOOGLE_ID", ""},
                                                         {"GOOGLE_NAME", ""},
                                                         {"COUNTRY_CODE", "KR"},
                                                         {"APP_TARGET", "2"}})));
}

// Sends a type 3 transaction that moves the coin balance by delta. The token is the USER_TOKEN
// from a registration reply, although it travels in the DEVICE_TOKEN field.
std::unique_ptr<tc::WebReply> coins(int port, const std::string& token, int delta) {
    const auto cipher = tc::cipherFromHex(kKey, kIv);
    return tc::post(port, "proc.php",
                    tc::encodeBody(cipher, tc::gameJson({{"DEVICE_TOKEN", token},
                                                         {"PROC_TYPE", "3"},
                                                         {"PROC_VALUE", std::to_string(delta)},
                                                         {"PROC_VALUE2", "0"},
                                                         {"PROC_STATE", "0"},
                                                         {"USER_ID", "x"}})));
}

void writeText(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before a program is started to read it.
    std::ofstream(path, std::ios::binary) << text;
}

// Sets environment variables for the life of the guard (the program inherits them).
class Environment {
  public:
    Environment(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name);
            // The old value is copied before the change, because setenv may invalidate the pointer
            // getenv gave. A null new value means the variable is removed for the guard's life.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
    }
    ~Environment() {
        for (const auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    // An empty optional means the variable was not set before, which is different from being set
    // to empty text, so the destructor unsets it.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct ProgramRun {
    // It also stays -1 when the pipes cannot be made or a signal ends the program.
    int status = -1;  // the exit status; -1 when it got as far as "ready" (then it was stopped)
    std::string out, err;
};

// Runs the program on free ports with the given arguments until it exits (or reports ready).
ProgramRun runProgram(std::vector<std::string> args) {
    // The program path must come first, since args[0] is both the file to execute and its argv[0].
    // Port 0 asks for a free port, so a run does not collide with another server.
    args.insert(args.begin(),
                {devserver::DevserverProcess::defaultProgram(), "--web-port", "0", "--match-port", "0"});
    int out[2], err[2];
    // Close-on-exec drops the original descriptors in the child, while the copies made by dup2
    // stay open. The parent closes its own write ends after the fork; without that, its reads
    // would not reach end of file when the child exits.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    // These pointers go into the strings of args, so args must not change from here on. The array
    // is built before the fork to leave the child nothing but system calls.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun run;
    const auto end = std::chrono::steady_clock::now() + 20s;
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && std::chrono::steady_clock::now() < end) {
        // poll skips an entry whose descriptor is negative, so a pipe that has ended no longer
        // wakes the loop while the other is still read.
        pollfd p[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (::poll(p, 2, 1000) <= 0) continue;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            // When the writer is gone and nothing is left to read, poll may report POLLHUP alone.
            // The read must still happen, because its 0 is what marks the pipe as ended.
            if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(i == 0 ? out[0] : err[0], buf, sizeof buf);
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buf, static_cast<std::size_t>(n));
        }
        // The search covers all output so far, so the word is found even when it arrives split
        // over two reads.
        if (run.out.find("ready") != std::string::npos) {
            ::kill(pid, SIGTERM);
            break;
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run that reported ready was stopped by the test itself, so its exit status is not passed
    // on as a startup failure.
    if (run.out.find("ready") == std::string::npos && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

// Counts line ends, so a message without a final newline counts as 0 lines.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DevserverProcess, StartsOnFreePortsAndStopsCleanlyOnSigterm) {
    devserver::DevserverProcess server(config());
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    EXPECT_GT(server.webPort(), 0);
    EXPECT_GT(server.matchPort(), 0);
    devserver::ControlClient control(server.webPort());
    const auto health = control.health();
    EXPECT_EQ(server.matchPort(), health.at("match").get<int>());
    tc::MatchClient client(server.matchPort());
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(0, server.stop());
}

TEST(DevserverProcess, RefusesBadCipherSettings) {
    // One half of the pair is good in both cases, so the refusal can come from the other half
    // alone.
    for (const auto& [key, iv] : {std::pair<std::string, std::string>{"short", kIv}, {kKey, "xyz"}}) {
        auto c = config();
        c.key = key;
        c.ivHex = iv;
        devserver::DevserverProcess server(c);
        std::string error;
        EXPECT_FALSE(server.start(&error, 3000)) << key << " " << iv;
    }
}

TEST(DevserverProcess, TakesTheKeyAndIvFromTheFlagTheFileOrTheEnvironmentInThatOrder) {
    TempDir dir;
    const std::string keyFile = dir.path + "/key", ivFile = dir.path + "/iv", badFile = dir.path + "/bad";
    // The two files end in different line endings, and the program has to drop both kinds to get a
    // usable key and IV.
    writeText(keyFile, std::string(kKey) + "\n");
    writeText(ivFile, std::string(kIv) + "\r\n");
    writeText(badFile, "not a key");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::initializer_list<std::pair<const char*, const char*>> env;
    } cases[] = {
        {"files", {"--key-file", keyFile, "--iv-file", ivFile}, {}},
        {"environment", {}, {{"QUILLET_REQUEST_KEY", kKey}, {"QUILLET_REQUEST_IV", kIv}}},
        {"the file over the environment",
         {"--key-file", keyFile, "--iv-file", ivFile},
         {{"QUILLET_REQUEST_KEY", "Wrong_Key_000000"},
          {"QUILLET_REQUEST_IV", "ffffffffffffffffffffffffffffffff"}}},
        {"the flag over the file",
         {"--key", kKey, "--key-file", badFile, "--iv", kIv, "--iv-file", badFile},
         {}},
    };
    for (const auto& c : cases) {
        // Must exist before start(), because the child takes its environment at launch.
        Environment env(c.env);
        auto conf = config();
        // With both fields cleared, the key and IV can come from nowhere but the case's own
        // arguments and environment.
        conf.key.reset();
        conf.ivHex.reset();
        conf.extraArgs = c.args;
        devserver::DevserverProcess server(conf);
        std::string error;
        ASSERT_TRUE(server.start(&error)) << c.what << ": " << error;
        // Starting is not proof enough. The wrong key in the environment case has the right length
        // of 16, so a program that preferred it would start as well and fail first on this
        // request.
        EXPECT_EQ("100", registerDevice(server.webPort(), "dev-secrets")->text("RESPONSE/RESULT_CODE"))
            << c.what;
        EXPECT_EQ(0, server.stop()) << c.what;
    }
    // A source that is wrong stops the program with status 2 and one line naming the source,
    // never the value.
    const struct {
        // The last case has a good key file and an IV of the right 32 characters, so what is
        // refused there is the digits, not the length.
        std::vector<std::string> args;
        std::initializer_list<std::pair<const char*, const char*>> env;
        const char* named;
    } wrong[] = {
        {{"--key-file", dir.path + "/missing"}, {}, "missing"},
        {{"--key-file", badFile}, {}, "--key-file"},
        {{"--key-file", keyFile},
         {{"QUILLET_REQUEST_IV", "not-hex-at-all-but-32-characters"}},
         "QUILLET_REQUEST_IV"},
    };
    for (const auto& w : wrong) {
        Environment env(w.env);
        const ProgramRun run = runProgram(w.args);
        EXPECT_EQ(2, run.status) << run.err;
        EXPECT_EQ(1u, lines(run.err)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(w.named)) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("not a key")) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("not-hex-at-all")) << run.err;
    }
}

TEST(DevserverProcess, RefusesBeforeReadyAStateFileItCannotWrite) {
    TempDir dir;
    writeText(dir.path + "/plain", "a file, not a folder");
    // One path has no parent folder and the other has a plain file as its parent. Both fail even
    // for root, which a read-only folder would not.
    for (const std::string& state : {dir.path + "/missing/state.json", dir.path + "/plain/state.json"}) {
        const ProgramRun run = runProgram({"--key", kKey, "--iv", kIv, "--state", state});
        // Had the program got as far as ready, the status would be -1. Status 1 keeps this failure
        // apart from 2 for bad settings and 3 for a state file in use.
        EXPECT_EQ(1, run.status) << state << ": " << run.out << run.err;
        EXPECT_EQ(1u, lines(run.err)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(state)) << run.err;
    }
}

TEST(DevserverProcess, ASecondDevserverOnTheSameStateFileExitsWithStatus3) {
    TempDir dir;
    const std::string state = dir.path + "/state.json";
    {
        devserver::DevserverProcess first(config(state));
        std::string error;
        ASSERT_TRUE(first.start(&error)) << error;
        registerDevice(first.webPort(), "dev-first");
        // Runs while the first server is still up and holding the file.
        const ProgramRun second = runProgram({"--key", kKey, "--iv", kIv, "--state", state});
        EXPECT_EQ(3, second.status) << second.out << second.err;
        EXPECT_EQ(1u, lines(second.err)) << second.err;
        EXPECT_NE(std::string::npos, second.err.find(state)) << second.err;
        // The first one was not disturbed.
        EXPECT_EQ("100", registerDevice(first.webPort(), "dev-first")->text("RESPONSE/RESULT_CODE"));
        EXPECT_EQ(0, first.stop());
    }
    // Once it stopped, the file is free again.
    devserver::DevserverProcess next(config(state));
    std::string error;
    ASSERT_TRUE(next.start(&error)) << error;
    EXPECT_EQ(0, next.stop());
}

TEST(DevserverProcess, PlayersSurviveARestart) {
    TempDir dir;
    const std::string state = dir.path + "/state.json";
    std::string token;
    {
        devserver::DevserverProcess server(config(state));
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        token = registerDevice(server.webPort(), "dev-keep")->text("RESPONSE/USER_TOKEN");
        // A new player starts with 5000 coins, so 5000 + 1234 = 6234.
        ASSERT_EQ(6234, coins(server.webPort(), token, 1234)->number("RESPONSE/USER_COIN"));
        devserver::ControlClient(server.webPort()).advanceClock(86400);
        EXPECT_EQ(0, server.stop());
    }
    devserver::DevserverProcess again(config(state));
    std::string error;
    ASSERT_TRUE(again.start(&error)) << error;
    const auto r = registerDevice(again.webPort(), "dev-keep");
    EXPECT_EQ(token, r->text("RESPONSE/USER_TOKEN"));
    // F2 of the registration reply carries the coin balance, which must be the one from before the
    // restart.
    EXPECT_EQ(6234, r->number("RESPONSE/F2"));
    EXPECT_EQ(86400, devserver::ControlClient(again.webPort()).clock().at("offsetSeconds").get<int>());
}

TEST(DevserverProcess, StateFileIsWholeAfterKillDuringABurstOfWrites) {
    TempDir dir;
    const std::string state = dir.path + "/state.json";
    // The rounds share one state file, so later rounds start from what a killed server left
    // behind.
    for (int round = 0; round < 3; ++round) {
        devserver::DevserverProcess server(config(state));
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        const int port = server.webPort();
        const std::string token = registerDevice(port, "dev-burst")->text("RESPONSE/USER_TOKEN");
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; !stop; ++i)
                    registerDevice(port, "dev-" + std::to_string(t) + "-" + std::to_string(i));
            });
        // The kill comes after 150, 220 and 290 ms, to hit different points of the writing.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 70 * round));
        // The writers are told to stop after the kill, so requests are still coming in when the
        // process dies. Their later requests fail, and the replies are ignored.
        server.kill();
        stop = true;
        for (auto& w : writers) w.join();

        std::ifstream in(state);
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions off, a cut or empty file gives a discarded value, which the next line
        // can report together with the round.
        const auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << "round " << round << ": the state file is not whole";
        EXPECT_GT(parsed.at("players").size(), 1u);
        // And the program starts from it.
        devserver::DevserverProcess next(config(state));
        ASSERT_TRUE(next.start(&error)) << error;
        // The same token again shows that a registration answered before the kill had reached the
        // file.
        EXPECT_EQ(token, registerDevice(next.webPort(), "dev-burst")->text("RESPONSE/USER_TOKEN"));
        EXPECT_EQ(0, next.stop());
    }
}

}  // namespace
