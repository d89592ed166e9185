// The host's side of the start-up chain and of advertising, against the real game scene: the
// game's questions reach the installed host (HostServices), and the host's answers reach GS through
// the bridge's entry points. Then the same through the desktop host, as the quillet program runs it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bridge/JniBridge.h"
#include "bridge/LocalNotification.h"
#include "desktop/DesktopHost.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/testing/Testing.h"
#include "scene/GameScene.h"

namespace {

using engine::testing::EngineFixture;

class RecordingHost : public HostServices {
  public:
    std::vector<std::string> calls;
    void getCountryCode() override { calls.push_back("country"); }
    void getDeviceID() override { calls.push_back("device"); }
    void hideMenuBar() override { calls.push_back("menu"); }
    void callTapjoy(int code, int value) override {
        calls.push_back("tapjoy " + std::to_string(code) + " " + std::to_string(value));
    }
    void showLocalNotification(const std::string& text, int delay, int id) override {
        calls.push_back("show " + text + " " + std::to_string(delay) + " " + std::to_string(id));
    }
    void cancelLocalNotification(int id) override { calls.push_back("cancel " + std::to_string(id)); }
    int count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }
};

class HostAnswers : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setResourceRoot(QUILLET_TEST_ASSETS_DIR);
        GS = nullptr;  // a scene of an earlier test is gone
    }
    void TearDown() override { setHostServices(nullptr); }

    void startScene() {
        engine::Scene* scene = GameScene::createScene();
        ASSERT_NE(scene, nullptr);
        engine::Director::getInstance()->runWithScene(scene);
        ASSERT_NE(GS, nullptr);
    }

    size_t requestsTo(const std::string& file) const {
        size_t n = 0;
        for (size_t i = 0; i < fx.http.count(); ++i)
            n += fx.http.request(i).url.find(file) != std::string::npos;
        return n;
    }

    EngineFixture fx;
    RecordingHost host;
};

TEST_F(HostAnswers, AnswersBeforeTheSceneExistsAreDropped) {
    hostReturnStart();
    hostReturnCountryCode("KR", "");
    hostReturnDeviceID("token-1234", "a", "b");
    hostReturnTapjoy(9, 1, "");
    EXPECT_TRUE(fx.platform.hasLogLine("returnStart arrived before the game scene; dropped"));
    EXPECT_TRUE(fx.platform.hasLogLine("returnDeviceID arrived before the game scene; dropped"));
}

TEST_F(HostAnswers, TheAnswersReachTheSceneWithTheirArgumentsInOrder) {
    setHostServices(&host);
    startScene();
    fx.stepSeconds(0.2);
    ASSERT_EQ(host.calls, (std::vector<std::string>{"country"}));

    hostReturnCountryCode("JP", "second");
    EXPECT_EQ(GS->countryCode, "JP");
    EXPECT_EQ(GS->countryExtra, "second");
    fx.stepSeconds(0.1);
    EXPECT_EQ(host.count("device"), 1);

    // A null token stays null on its way (the game then asks again); "" would not.
    hostReturnDeviceID(nullptr, "acc", "name");
    EXPECT_EQ(host.count("device"), 2);
    hostReturnDeviceID("token-5678", "account-1", "이름");
    EXPECT_EQ(GS->deviceToken, "token-5678");
    EXPECT_EQ(GS->googleId, "account-1");
    EXPECT_EQ(GS->googleName, "이름");

    hostReturnStart();
    EXPECT_EQ(GS->javaReady, 100);
    hostReturnTapjoy(20, 0, nullptr);
    EXPECT_TRUE(GS->adOfferShown);
    hostReturnTapjoy(21, 0, "");
    EXPECT_FALSE(GS->adOfferShown);
}

// The desktop host answers one frame after each question, on the game loop's thread.
class DesktopHostAnswers : public HostAnswers {
  protected:
    DesktopHostAnswers() : desktop(config(), out) { desktop.install(); }
    static desktop::DesktopHost::Config config() {
        desktop::DesktopHost::Config c;
        c.country = "US";
        c.token = "desktop-token-0123456789";
        c.accountId = "desktop-abcdef";
        c.accountName = "Desktop player";
        c.adSeconds = 1.5;
        return c;
    }
    // Frames as the quillet program runs them: answers that are due, then the frame.
    void run(double seconds) {
        for (double end = now + seconds; now < end - 1e-9; now += EngineFixture::kFrame) {
            desktop.deliverDue(now);
            fx.step();
        }
    }

    std::ostringstream out;
    desktop::DesktopHost desktop;
    double now = 0;
};

TEST_F(DesktopHostAnswers, TheGameGetsTheConfiguredCountryAndIdentity) {
    startScene();
    run(0.5);
    EXPECT_EQ(GS->countryCode, "US");
    EXPECT_EQ(GS->deviceToken, "desktop-token-0123456789");
    EXPECT_EQ(GS->googleId, "desktop-abcdef");
    EXPECT_EQ(requestsTo("device.php"), 1u);
    EXPECT_NE(out.str().find("host: country code asked; answering US"), std::string::npos);
    EXPECT_NE(out.str().find("host: device identity asked; answering"), std::string::npos);
    // The identity is handed over, never shown.
    EXPECT_EQ(out.str().find("desktop-token"), std::string::npos);
    EXPECT_EQ(out.str().find("desktop-abcdef"), std::string::npos);
}

TEST_F(DesktopHostAnswers, ARewardedAdIsReportedWatchedAfterAPause) {
    startScene();
    run(0.5);
    GS->adRewardKind = 4;  // one energy point
    GS->openLoadingView();
    size_t before = requestsTo("proc.php");
    JavaJniCallTapjoy(31, 4);
    EXPECT_NE(out.str().find("ad: showing a rewarded ad"), std::string::npos);
    EXPECT_TRUE(desktop.showingAd());

    run(1.4);
    EXPECT_EQ(requestsTo("proc.php"), before);
    EXPECT_TRUE(GS->loadingShown);

    run(0.2);  // watched: the game pays (one transaction) and the overlay goes (kind 10)
    EXPECT_FALSE(desktop.showingAd());
    EXPECT_EQ(requestsTo("proc.php"), before + 1);
    EXPECT_FALSE(GS->loadingShown);

    // The other ad service answers 70 with result 1, on which the game sends 72.
    JavaJniCallTapjoy(71, 4);
    run(1.6);
    EXPECT_EQ(requestsTo("proc.php"), before + 2);
    EXPECT_NE(out.str().find("ad: code 72 (value 0)"), std::string::npos);
}

TEST_F(DesktopHostAnswers, NotificationsAreShownOnStandardOutput) {
    LocalNotification::show("Energy is full!\nCome back", 3600, 1);
    LocalNotification::cancel(1);
    EXPECT_EQ(out.str(),
              "notification: show id 1 in 3600 s: Energy is full! Come back\n"
              "notification: cancel id 1\n");
}

}  // namespace
