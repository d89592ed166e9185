// Start-up end to end: the host answers, the game registers with the devserver, reads and
// writes its save files, credits the energy earned while away and shows the title; a tap on
// the title opens the lobby. The devserver decrypts every request with its own code and keeps a
// journal of what it received.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "DevserverClient.h"
#include "WebTestSupport.h"
#include "engine/HttpClient.h"
#include "lobby/MainView.h"
#include "lobby/TitleView.h"

using namespace webtest;
using nlohmann::json;

namespace {

// The text of one element of a reply the journal recorded.
std::string element(const std::string& xml, const std::string& name) {
    size_t open = xml.find("<" + name + ">");
    if (open == std::string::npos) return "";
    open += name.size() + 2;
    return xml.substr(open, xml.find("</" + name + ">", open) - open);
}

// yyyymmdd + hhmmss in UTC, the zone the devserver runs in here.
int64_t utcOf(const std::string& date, const std::string& time) {
    std::tm t{};
    t.tm_year = std::stoi(date.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(date.substr(4, 2)) - 1;
    t.tm_mday = std::stoi(date.substr(6, 2));
    t.tm_hour = std::stoi(time.substr(0, 2));
    t.tm_min = std::stoi(time.substr(2, 2));
    t.tm_sec = std::stoi(time.substr(4, 2));
    return timegm(&t);
}

// The game's clock on the test platform: 2026-01-01 00:00:00 UTC.
constexpr int64_t kDeviceNow = 1767225600;

class StartupE2ETest : public ::testing::Test {
  protected:
    static inline std::unique_ptr<devserver::DevserverProcess> server;

    static void SetUpTestSuite() {
        setenv("TZ", "UTC", 1);  // the devserver tells the time of its own zone
        devserver::DevserverProcess::Config config;
        config.key = kKey;
        config.ivHex = kIvHex;
        server = std::make_unique<devserver::DevserverProcess>(config);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }
    static void TearDownTestSuite() {
        if (server) server->stop();
        server.reset();
    }

    engine::testing::EngineFixture env;
    TestHost host;
    std::unique_ptr<devserver::ControlClient> control;

    void SetUp() override {
        ASSERT_TRUE(server && server->running());
        control = std::make_unique<devserver::ControlClient>(server->webPort());
        control->reset(true);
        control->setConfig(
            {{"newPlayer", {{"energy", 10}, {"maxEnergy", 10}, {"coin", 5000}, {"gem", 20}}},
             {"texts", {{"ko", "K full"}, {"en", "E full"}, {"ja", "J full"}, {"ch", "C full"}}}});
        // The real transport, the real cipher with the devserver's key, the devserver's address.
        engine::network::HttpClient::setTransportFactory({});
        ASSERT_TRUE(GameSettings::get().setRequestKey(kKey, nullptr));
        ASSERT_TRUE(GameSettings::get().setRequestIv(kIvHex, nullptr));
        ASSERT_TRUE(GameSettings::get().setWebApi(server->webUrl(), nullptr));
        env.platform.clock = double(kDeviceNow);
        host.token = std::string("e2e-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        host.answer = true;
        launchGame(host);
    }
    void TearDown() override {
        setHostServices(nullptr);
        if (control) control->release();
    }

    // Frames at the pace of the real clock, as the host's loop runs them, until pred holds.
    bool runUntil(const std::function<bool()>& pred, double maxSeconds = 5.0) {
        using Clock = std::chrono::steady_clock;
        auto start = Clock::now(), last = start;
        while (!pred()) {
            if (std::chrono::duration<double>(Clock::now() - start).count() > maxSeconds) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            auto now = Clock::now();
            float dt = std::min(0.1f, std::chrono::duration<float>(now - last).count());
            last = now;
            env.step(1, dt);
        }
        return true;
    }
    std::string savePath(const char* name) const { return env.writableDir() + name; }

    // The journal's entries for one endpoint, oldest first.
    std::vector<json> webEntries(const std::string& path) {
        std::vector<json> out;
        const json journal = control->journal(0, "web");
        for (const json& e : journal["entries"])
            if (e.value("path", "") == path) out.push_back(e);
        return out;
    }
};

TEST_F(StartupE2ETest, FirstStartRegistersWritesTheSaveFilesAndShowsTheTitle) {
    control->setClock("20251231", "230000");  // the device's clock is an hour ahead of the server's
    ASSERT_TRUE(runUntil([] { return GS->titleView != nullptr; }));

    auto device = webEntries("device.php");
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0]["raw"], "{\"DEVICE_TOKEN\":\"" + host.token +
                                    "\",\"GOOGLE_ID\":\"g-1001\",\"GOOGLE_NAME\":\"Player One\","
                                    "\"COUNTRY_CODE\":\"KR\",\"APP_TARGET\":\"2\"}");
    EXPECT_FALSE(device[0].contains("notes")) << device[0].dump();
    EXPECT_EQ(device[0]["result"], "100");

    // The reply's values are the scene's.
    json player = control->playerByDevice(host.token);
    EXPECT_EQ(GS->userToken, player["userToken"]);
    EXPECT_EQ(GS->myNickname, player["nickname"].get<std::string>());
    EXPECT_EQ(GS->energy, 10);
    EXPECT_EQ(GS->maxEnergy, 10);
    EXPECT_EQ(GS->coin, 5000);
    EXPECT_EQ(GS->gem, 20);
    EXPECT_EQ(GS->energyFullTextEn, "E full");
    json config = control->config();
    int steps[4] = {};
    for (const json& q : config["quests"]) {
        int kind = q["kind"], step = q["step"];
        ++steps[kind];
        QuestStep* table[4] = {GS->questShop, GS->questBattle, GS->questLevel, GS->questAd};
        EXPECT_EQ(table[kind][step].goal, q["goal"]);
        EXPECT_EQ(table[kind][step].reward, q["reward"]);
    }
    EXPECT_EQ(std::vector<int>(GS->questStepCount, GS->questStepCount + 4),
              std::vector<int>(steps, steps + 4));
    for (size_t d = 0; d < config["daily"].size() && d < 6; ++d) {
        EXPECT_EQ(GS->dailyRewards[d].type, config["daily"][d][0]);
        EXPECT_EQ(GS->dailyRewards[d].amount, config["daily"][d][1]);
    }
    EXPECT_EQ(GS->energyPackRate, config["energyPackRate"]);
    EXPECT_EQ(GS->coinPackRate, config["coinPackRate"]);
    EXPECT_EQ(GS->coinGoods[0].amount, GS->coinGoods[0].price * config["coinPackRate"].get<int>());
    EXPECT_EQ(GS->ownedKnifeCount, 1);
    EXPECT_EQ(GS->knifeItems[0].usesLeft, 999);

    // The save files, byte for byte: the clock offset measured now, a new profile for this device.
    std::string xml = device[0]["reply"]["xml"];
    int64_t serverTime = utcOf(element(xml, "DATE"), element(xml, "TIME"));
    int32_t offset = static_cast<int32_t>(kDeviceNow - serverTime);
    EXPECT_NEAR(offset, 3600, 5);
    EXPECT_EQ(readFile(savePath("game3.dat")), dailyFile(0, 0, offset));
    EXPECT_EQ(readFile(savePath("game4.dat")), profileFile(host.token, GS->systemLanguage, 0, kDeviceNow));
    EXPECT_EQ(GS->serverNow, kDeviceNow);

    EXPECT_TRUE(webEntries("proc.php").empty()) << "energy is full: nothing to credit";
    EXPECT_FALSE(GS->loadingShown);
    EXPECT_TRUE(env.platform.messageBoxes.empty());

    // The title, then a tap once it takes taps: the lobby opens and checks in for the day.
    env.stepSeconds(1.6);
    env.tap(360, 640);
    EXPECT_EQ(GS->titleView, nullptr);
    ASSERT_NE(GS->mainView, nullptr);
    int64_t dayEnd = utcOf(element(xml, "DATE"), "235959") + offset;
    EXPECT_EQ(readFile(savePath("game3.dat")), dailyFile(1, static_cast<int32_t>(dayEnd), offset));
}

TEST_F(StartupE2ETest, EnergyEarnedWhileAwayIsCreditedThroughTheServer) {
    control->setConfig({{"newPlayer", {{"energy", 5}, {"maxEnergy", 10}}}});
    control->setClock("20260101", "000000");
    // A returning player: this device's profile, energy last credited 7,300 s ago.
    std::vector<char> profile = profileFile(host.token, 3, 0, kDeviceNow - 7300);
    std::vector<char> daily = dailyFile(2, 7, 0);
    writeFile(savePath("game4.dat"), profile.data(), profile.size());
    writeFile(savePath("game3.dat"), daily.data(), daily.size());

    ASSERT_TRUE(runUntil([] { return GS->titleView != nullptr && !GS->loadingShown; }));
    json player = control->playerByDevice(host.token);
    auto proc = webEntries("proc.php");
    ASSERT_EQ(proc.size(), 1u);
    EXPECT_EQ(proc[0]["raw"], "{\"DEVICE_TOKEN\":\"" + player["userToken"].get<std::string>() +
                                  "\",\"PROC_TYPE\":\"4\",\"PROC_VALUE\":\"4\",\"PROC_VALUE2\":\"0\","
                                  "\"PROC_STATE\":\"2\",\"USER_ID\":\"" +
                                  player["nickname"].get<std::string>() + "\"}");
    EXPECT_EQ(proc[0]["result"], "100");
    EXPECT_EQ(player["energy"], 9);
    EXPECT_EQ(GS->energy, 9);
    EXPECT_TRUE(GS->openPopups.empty()) << "the title is on top: values only";
    ASSERT_EQ(host.count("notify"), 1);
    EXPECT_EQ(host.calls.back().text, "J full");
    EXPECT_EQ(host.calls.back().a, 1800);
    EXPECT_EQ(host.calls.back().b, 1);

    put<int64_t>(profile, 328, GS->serverNow);
    EXPECT_NEAR(GS->serverNow, kDeviceNow, 5);
    EXPECT_EQ(readFile(savePath("game4.dat")), profile) << "kept, with the credit time moved to now";
    EXPECT_EQ(readFile(savePath("game3.dat")), daily);
}

TEST_F(StartupE2ETest, FailedRegistrationsShowTheMessageAndLeaveTheSaveFilesAlone) {
    std::vector<char> profile = profileFile(host.token, 2, 0, kDeviceNow - 99999);
    std::vector<char> daily = dailyFile(4, 1234, -60);
    writeFile(savePath("game4.dat"), profile.data(), profile.size());
    writeFile(savePath("game3.dat"), daily.data(), daily.size());
    const json faults[] = {
        {{"kind", "result"}, {"result", "101"}},
        {{"kind", "empty"}},
        {{"kind", "body"}, {"body", "Y==="}},
        {{"kind", "body"}, {"xml", "this is <not xml"}},
        {{"kind", "status"}, {"status", 500}},
        {{"kind", "elements"},
         {"ops", {{{"op", "set"}, {"path", "USER_TOKEN"}, {"text", std::string(60, 'x')}}}}},
    };
    for (size_t k = 0; k < std::size(faults); ++k) {
        SCOPED_TRACE(faults[k].dump());
        json fault = faults[k];
        fault["endpoint"] = "device.php";
        control->addWebFault(fault);
        // The chain registers once; the later attempts are what the network popup's OK sends.
        if (k > 0) GS->doGetDeviceID();
        ASSERT_TRUE(runUntil([&] { return env.platform.messageBoxes.size() == k + 1; }));
        EXPECT_EQ(env.platform.messageBoxes[k].text, kNetworkMessage);
        EXPECT_EQ(env.platform.messageBoxes[k].title, "Information");
        EXPECT_EQ(GS->titleView, nullptr);
        EXPECT_FALSE(GS->loadingShown);
        EXPECT_EQ(readFile(savePath("game4.dat")), profile);
        EXPECT_EQ(readFile(savePath("game3.dat")), daily);
    }
    EXPECT_TRUE(webEntries("proc.php").empty()) << "no energy credited";

    // No answer at all: the watchdog's sixtieth tick gives up on the game's clock.
    control->addWebFault({{"endpoint", "device.php"}, {"kind", "hold"}});
    GS->doGetDeviceID();
    ASSERT_TRUE(runUntil([&] { return !control->heldRequests().empty(); }));
    size_t boxes = env.platform.messageBoxes.size();
    env.step(59, 1.0f);
    EXPECT_EQ(env.platform.messageBoxes.size(), boxes);
    env.step(1, 1.0f);
    ASSERT_EQ(env.platform.messageBoxes.size(), boxes + 1);
    EXPECT_EQ(env.platform.messageBoxes.back().text, kNetworkMessage);
    EXPECT_EQ(engine::network::HttpClient::peekInstance(), nullptr);
    EXPECT_EQ(GS->pendingRequest, RequestDevice);
    control->release();
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(GS->titleView, nullptr) << "the dropped request never comes back";
    EXPECT_EQ(env.platform.messageBoxes.size(), boxes + 1);
    EXPECT_EQ(readFile(savePath("game4.dat")), profile);
    EXPECT_EQ(readFile(savePath("game3.dat")), daily);
}

}  // namespace
