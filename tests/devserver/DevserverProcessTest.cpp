// The quillet-devserver program itself, started through the control-client library: the ready
// line, a clean stop on SIGTERM, the state file across restarts and across kill -9.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "DevserverClient.h"
#include "TestClient.h"

namespace tc = testclient;
using namespace std::chrono_literals;

namespace {

const char* kKey = "Process_Test_Key";
const char* kIv = "00112233445566778899aabbccddeeff";

class TempDir {
  public:
    TempDir() {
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

std::unique_ptr<tc::WebReply> registerDevice(int port, const std::string& device) {
    const auto cipher = tc::cipherFromHex(kKey, kIv);
    return tc::post(port, "device.php",
                    tc::encodeBody(cipher, tc::gameJson({{"DEVICE_TOKEN", device},
                                                         {"GOOGLE_ID", ""},
                                                         {"GOOGLE_NAME", ""},
                                                         {"COUNTRY_CODE", "KR"},
                                                         {"APP_TARGET", "2"}})));
}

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
    for (const auto& [key, iv] : {std::pair<std::string, std::string>{"short", kIv}, {kKey, "xyz"}}) {
        auto c = config();
        c.key = key;
        c.ivHex = iv;
        devserver::DevserverProcess server(c);
        std::string error;
        EXPECT_FALSE(server.start(&error, 3000)) << key << " " << iv;
    }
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
        ASSERT_EQ(6234, coins(server.webPort(), token, 1234)->number("RESPONSE/USER_COIN"));
        devserver::ControlClient(server.webPort()).advanceClock(86400);
        EXPECT_EQ(0, server.stop());
    }
    devserver::DevserverProcess again(config(state));
    std::string error;
    ASSERT_TRUE(again.start(&error)) << error;
    const auto r = registerDevice(again.webPort(), "dev-keep");
    EXPECT_EQ(token, r->text("RESPONSE/USER_TOKEN"));
    EXPECT_EQ(6234, r->number("RESPONSE/F2"));
    EXPECT_EQ(86400, devserver::ControlClient(again.webPort()).clock().at("offsetSeconds").get<int>());
}

TEST(DevserverProcess, StateFileIsWholeAfterKillDuringABurstOfWrites) {
    TempDir dir;
    const std::string state = dir.path + "/state.json";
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
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 70 * round));
        server.kill();
        stop = true;
        for (auto& w : writers) w.join();

        std::ifstream in(state);
        std::stringstream text;
        text << in.rdbuf();
        const auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << "round " << round << ": the state file is not whole";
        EXPECT_GT(parsed.at("players").size(), 1u);
        // And the program starts from it.
        devserver::DevserverProcess next(config(state));
        ASSERT_TRUE(next.start(&error)) << error;
        EXPECT_EQ(token, registerDevice(next.webPort(), "dev-burst")->text("RESPONSE/USER_TOKEN"));
        EXPECT_EQ(0, next.stop());
    }
}

}  // namespace
