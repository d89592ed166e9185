// The rankings and the offers end to end: the real game, headless, asks the real devserver over
// loopback with the real HTTP transport and cipher, and shows what the server answered. The
// devserver's journal holds what it received and what it replied.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "DevserverClient.h"
#include "RankTestSupport.h"
#include "economy/ShopMainView.h"
#include "economy/ShopSpecialView.h"
#include "engine/HttpClient.h"
#include "lobby/TitleView.h"

using namespace ranktest;
using nlohmann::json;

namespace {

// The text of the first element of that name in a piece of a reply's XML.
std::string element(const std::string& xml, const std::string& name) {
    size_t open = xml.find("<" + name + ">");
    if (open == std::string::npos) return "";
    open += name.size() + 2;
    return xml.substr(open, xml.find("</" + name + ">", open) - open);
}

// The texts of the named child of every DATA of one list in a reply's XML, in order (the devserver
// escapes no plain letters, so the texts come as they were set).
std::vector<std::string> column(const std::string& xml, const std::string& list, const std::string& name) {
    std::string rows = element(xml, list);
    std::vector<std::string> out;
    for (size_t at = rows.find("<DATA>"); at != std::string::npos; at = rows.find("<DATA>", at + 1))
        out.push_back(element(rows.substr(at, rows.find("</DATA>", at) - at), name));
    return out;
}

class RankDevserverTest : public ::testing::Test {
  protected:
    static inline std::unique_ptr<devserver::DevserverProcess> server;

    static void SetUpTestSuite() {
        devserver::DevserverProcess::Config config;
        config.key = webtest::kKey;
        config.ivHex = webtest::kIvHex;
        server = std::make_unique<devserver::DevserverProcess>(config);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }
    static void TearDownTestSuite() {
        if (server) server->stop();
        server.reset();
    }

    engine::testing::EngineFixture env;
    RecordingHost host;
    std::unique_ptr<devserver::ControlClient> control;

    void SetUp() override {
        ASSERT_TRUE(server && server->running());
        control = std::make_unique<devserver::ControlClient>(server->webPort());
        control->reset(true);
        engine::network::HttpClient::setTransportFactory({});  // the real transport
        ASSERT_TRUE(GameSettings::get().setRequestKey(webtest::kKey, nullptr));
        ASSERT_TRUE(GameSettings::get().setRequestIv(webtest::kIvHex, nullptr));
        ASSERT_TRUE(GameSettings::get().setWebApi(server->webUrl(), nullptr));
        for (const char* f : {"Main_Btn_Home.png", "Main_Btn_Home_Selected.png", "Main_Btn_Back.png",
                              "Main_Btn_Back_push.png", "Main_Btn_Shop.png", "Main_Btn_Shop_Selected.png",
                              "Main_Btn_Ranking.png", "Main_Btn_Ranking_Selected.png", "main_btn_another.png",
                              "main_btn_another_seleted.png"})
            registerFrame(f, 180, 126);
        host.token = std::string("rank-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        host.answer = true;
        launchGame(host);
    }
    void TearDown() override { setHostServices(nullptr); }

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
    // Registered, past the title, in the lobby (the day already checked in).
    void enterLobby() {
        ASSERT_TRUE(runUntil([] { return GS->titleView != nullptr && !GS->loadingShown; }));
        GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd);
        env.stepSeconds(1.6);
        env.tap(360, 640);
        ASSERT_NE(GS->mainView, nullptr);
        ASSERT_EQ(GS->topScreen(), ScreenHome);
    }
    // The journal's entry of the request to this endpoint (the server may write it just after
    // its reply went out).
    json entryOf(const std::string& path) {
        std::optional<json> entry = control->waitFor({{"kind", "web"}, {"path", path}});
        return entry ? *entry : json();
    }
};

TEST_F(RankDevserverTest, RankingTabShowsTheServersListsOnBothTabs) {
    // A nickname whose 79th byte falls inside a three-byte character: cut before that character.
    const std::string hangul = "\xed\x95\x9c";
    const std::string longName =
        std::string(71, 'a') + hangul + hangul + hangul + hangul + std::string(20, 'b');
    const std::string longNameCut = std::string(71, 'a') + hangul + hangul;
    control->setConfig({{"rankFixed",
                         {{{"nickname", "Ace"}, {"country", "KR"}, {"score", 120000}, {"d", 5}},
                          {{"nickname", longName}, {"country", ""}, {"score", 9000}, {"d", 0}},
                          {{"nickname", "Cutter"}, {"country", "US"}, {"score", 60}, {"d", 0}}}}});
    enterLobby();
    env.tap(360 + 90, 63);  // the Ranking tab
    ASSERT_TRUE(runUntil([] { return GS->mainView->rankView != nullptr; }));
    RankView* view = GS->mainView->rankView;
    EXPECT_EQ(GS->topScreen(), ScreenRank);
    EXPECT_FALSE(GS->loadingShown);
    EXPECT_TRUE(GS->openPopups.empty());

    json entry = entryOf("rank2.php");
    ASSERT_FALSE(entry.is_null());
    EXPECT_EQ(entry["request"], json({{"DEVICE_TOKEN", GS->userToken}, {"GIGAN", "0"}, {"COUNTRY", "KR"}}));
    EXPECT_FALSE(entry.contains("notes")) << entry.dump();
    EXPECT_EQ(entry["result"], "100");
    const std::string xml = entry["reply"]["xml"];

    // The rows are the server's, in its order, the long nickname cut.
    auto expected = [&](const char* list) {
        std::vector<std::string> names = column(xml, list, "B");
        std::replace(names.begin(), names.end(), longName, longNameCut);
        return names;
    };
    std::vector<std::string> national = expected("LIST_N");
    ASSERT_EQ(national.size(), 3u) << xml;  // Ace, the long name (the player's country) and the player
    EXPECT_EQ(nicknamesOf(view), national);
    EXPECT_EQ(read(rowsOf(view)[0]).score, "120,000");
    EXPECT_EQ(std::to_string(GS->myRankNational), element(xml, "MY_RANK_N"));
    EXPECT_EQ(std::to_string(GS->myRankWorld), element(xml, "MY_RANK_W"));

    size_t requests = control->journal(0, "web")["entries"].size();
    view->menuWorldCallback(nullptr);
    EXPECT_EQ(nicknamesOf(view), expected("LIST_W"));
    EXPECT_EQ(nicknamesOf(view).size(), 4u);
    EXPECT_EQ(control->journal(0, "web")["entries"].size(), requests) << "the tab asks for nothing";
}

TEST_F(RankDevserverTest, OffersButtonOpensTheServersOffers) {
    control->setConfig({{"offers",
                         {{{"index", 41},
                           {"item1Type", 1},
                           {"item1Value", 10},
                           {"item2Type", 2},
                           {"item2Value", 10000},
                           {"item3Type", 5},
                           {"item3Value", 999},
                           {"totalPrice", 3300},
                           {"salePer", 30}},
                          {{"index", 42},
                           {"item1Type", 3},
                           {"item1Value", 50},
                           {"item2Type", 3},
                           {"item2Value", 7},
                           {"item3Type", 10},
                           {"item3Value", 100},
                           {"totalPrice", 5500},
                           {"salePer", 40}}}}});
    enterLobby();
    GS->mainView->menuShopCallback(nullptr);
    GS->doGetSpecialList();  // the hub's offers button
    ASSERT_TRUE(runUntil([] { return GS->topScreen() == ScreenSpecial; }));
    EXPECT_TRUE(GS->mainView->shopSpecialView->isVisible());
    EXPECT_FALSE(GS->mainView->shopMainView->isVisible());
    EXPECT_FALSE(GS->loadingShown);

    json entry = entryOf("get_special_list.php");
    ASSERT_FALSE(entry.is_null());
    EXPECT_FALSE(entry.contains("notes")) << "posted without a body: " << entry.dump();
    ASSERT_EQ(GS->specialCount, 2);
    const specialItem& a = GS->specialItems[0];
    const specialItem& b = GS->specialItems[1];
    EXPECT_EQ((std::vector<int>{a.index, a.item1Type, a.item1Value, a.item2Type, a.item2Value, a.item3Type,
                                a.item3Value, a.totalPrice, a.salePer}),
              (std::vector<int>{41, 1, 10, 2, 10000, 5, 999, 3300, 30}));
    EXPECT_EQ((std::vector<int>{b.index, b.item3Type, b.item3Value, b.totalPrice, b.salePer}),
              (std::vector<int>{42, 10, 100, 5500, 40}));
}

}  // namespace
