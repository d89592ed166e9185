// The desktop host's own parts: its command line, the country it answers, the input script fed
// through the real dispatch, the device identity it keeps, and its message box and URL opener.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "desktop/DesktopPlatform.h"
#include "desktop/DeviceIdentity.h"
#include "desktop/HostOptions.h"
#include "desktop/InputScript.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/testing/Testing.h"
#include "engine/ui/Button.h"

namespace {

using namespace desktop;

TEST(HostOptions, FlagsAreRead) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parseOptions({"--headless",   "--seconds",      "2.5",      "--dump-tree", "t.json",
                              "--screenshot", "s.png",          "--input",  "in.txt",      "--country",
                              "jp",           "--device-token", "abc-123",  "--writable",  "/tmp/w",
                              "--assets",     "/tmp/a",         "--window", "1080x2160",   "--mute"},
                             o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.dumpTree, "t.json");
    EXPECT_EQ(o.screenshot, "s.png");
    EXPECT_EQ(o.input, "in.txt");
    EXPECT_EQ(o.country, "JP");
    EXPECT_EQ(o.deviceToken, std::optional<std::string>("abc-123"));
    EXPECT_EQ(o.writable, "/tmp/w");
    EXPECT_EQ(o.assets, "/tmp/a");
    EXPECT_EQ(o.width, 1080);
    EXPECT_EQ(o.height, 2160);
    EXPECT_TRUE(o.mute);
    EXPECT_TRUE(o.fixedStep());
}

TEST(HostOptions, ABadFlagGivesOneLineNamingIt) {
    struct Case {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--seconds"}, "--seconds: needs a value"},
        {{"--seconds", "-1"}, "--seconds: expected"},
        {{"--seconds", "5s"}, "--seconds: expected"},
        {{"--country", "KOR"}, "--country: expected"},
        {{"--country", "k1"}, "--country: expected"},
        {{"--device-token", "has space"}, "--device-token: expected"},
        {{"--device-token", std::string(263, 'a')}, "--device-token: expected"},
        {{"--window", "100"}, "--window: expected"},
        {{"--window", "0x100"}, "--window: expected"},
        {{"--screenshot", "s.png"}, "--screenshot: needs --seconds"},
        {{"--dump-tree", "t.json"}, "--dump-tree: needs --seconds"},
        {{"--fullscreen"}, "unknown option '--fullscreen'"},
    };
    for (const Case& c : cases) {
        HostOptions o;
        std::string error;
        EXPECT_FALSE(parseOptions(c.args, o, error)) << c.named;
        EXPECT_EQ(error.rfind(c.named, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

class Environment {
  public:
    explicit Environment(std::vector<std::pair<const char*, const char*>> values) {
        for (auto& [name, value] : values) {
            const char* old = std::getenv(name);
            _saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~Environment() {
        for (auto& [name, value] : _saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> _saved;
};

TEST(HostOptions, TheCountryComesFromTheFlagElseTheLocaleElseKorea) {
    struct Case {
        const char *lcAll, *lang, *flag, *country;
    } cases[] = {
        {nullptr, "ja_JP.UTF-8", nullptr, "JP"},
        {"en_US.UTF-8", "ja_JP.UTF-8", nullptr, "US"},  // LC_ALL wins
        {nullptr, "C.UTF-8", nullptr, "KR"},            // no region
        {nullptr, "POSIX", nullptr, "KR"},
        {nullptr, nullptr, nullptr, "KR"},
        {nullptr, "de_DE@euro", nullptr, "DE"},
        {nullptr, "ja_JP.UTF-8", "br", "BR"},  // the flag wins
    };
    for (const Case& c : cases) {
        Environment env({{"LC_ALL", c.lcAll}, {"LC_MESSAGES", nullptr}, {"LANG", c.lang}});
        HostOptions o;
        std::string error;
        std::vector<std::string> args;
        if (c.flag) args = {"--country", c.flag};
        ASSERT_TRUE(parseOptions(args, o, error));
        EXPECT_EQ(chooseCountry(o), c.country) << (c.lang ? c.lang : "-");
    }
}

TEST(InputScript, LinesAreTapsAndBackPresses) {
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(parseInputScript("# demo\n\n2 back\n0.5 360 640   # tap\n  1.25 10.5 20\n", "demo.txt",
                                 events, error))
        << error;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].time, 0.5);  // sorted by time
    EXPECT_EQ(events[0].kind, InputEvent::Kind::Tap);
    EXPECT_EQ(events[0].x, 360);
    EXPECT_EQ(events[1].y, 20);
    EXPECT_EQ(events[2].kind, InputEvent::Kind::Back);

    for (const char* bad : {"x 1 2", "1 2", "1 back now", "-1 back", "1 2 y"}) {
        std::vector<InputEvent> none;
        EXPECT_FALSE(parseInputScript(std::string("0 back\n") + bad + "\n", "in.txt", none, error)) << bad;
        EXPECT_EQ(error.rfind("in.txt:2: ", 0), 0u) << error;
    }
}

class Keys : public engine::Layer {
  public:
    std::vector<int> released;
    void onKeyReleased(engine::KeyCode key, engine::Event*) override {
        released.push_back(static_cast<int>(key));
    }
};

TEST(InputScript, TapsAndBackPressesGoThroughTheRealDispatch) {
    engine::testing::EngineFixture fx;
    engine::Director* director = engine::Director::getInstance();
    engine::GLView* view = director->getOpenGLView();
    view->setFrameSize(1080, 2160);  // taps are design points, whatever the window
    engine::Scene* scene = engine::Scene::create();
    auto* keys = new Keys();
    keys->init();
    keys->autorelease();
    keys->setKeyboardEnabled(true);
    scene->addChild(keys);
    std::vector<std::pair<double, int>> touches;
    double now = 0;
    engine::ui::Button* button = engine::ui::Button::create();
    button->setContentSize(engine::Size(100, 100));
    button->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    button->setPosition(360, 640);
    button->addTouchEventListener([&](engine::Ref*, engine::ui::Widget::TouchEventType type) {
        touches.push_back({now, static_cast<int>(type)});
    });
    keys->addChild(button);
    director->runWithScene(scene);

    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(parseInputScript("0.5 360 640\n0.5 10 10\n1 back\n", "in", events, error));
    InputPlayer player(std::move(events));
    for (int frame = 0; frame < 90; ++frame, now = frame / 60.0) {
        player.feed(now, view);
        fx.step();
    }
    EXPECT_TRUE(player.finished());
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].second, 0);  // pressed at 0.5 s, released the next frame
    EXPECT_NEAR(touches[0].first, 0.5, 1.0 / 60);
    EXPECT_EQ(touches[1].second, 2);
    EXPECT_NEAR(touches[1].first - touches[0].first, 1.0 / 60, 1e-6);
    EXPECT_EQ(keys->released, std::vector<int>{6});
}

TEST(DeviceIdentity, MadeOnceKeptPrivateAndReadBack) {
    engine::testing::EngineFixture fx;
    std::string error, warning;
    auto first = DeviceIdentity::loadOrCreate(fx.writableDir(), error, &warning);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->token.size(), 32u);
    EXPECT_EQ(first->token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_FALSE(first->accountId.empty());
    struct stat st {};
    ASSERT_EQ(stat((fx.writableDir() + DeviceIdentity::kFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto again = DeviceIdentity::loadOrCreate(fx.writableDir(), error, &warning);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->token, first->token);
    EXPECT_EQ(again->accountId, first->accountId);
    EXPECT_TRUE(warning.empty());

    // A file that is not an identity is replaced, and the player is told.
    std::ofstream(fx.writableDir() + DeviceIdentity::kFileName) << "token=abc\n";
    auto replaced = DeviceIdentity::loadOrCreate(fx.writableDir(), error, &warning);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->token, first->token);
    EXPECT_NE(warning.find("could not be read"), std::string::npos);

    EXPECT_FALSE(DeviceIdentity::loadOrCreate("/proc/quillet-no-such-folder", error));
    EXPECT_NE(error.find("cannot keep the device identity"), std::string::npos);
}

TEST(DesktopPlatform, OnlyWebAddressesAreOpenedAndMessageBoxesArePrinted) {
    for (const char* good :
         {"http://example.com/", "https://store.example.invalid/quillet?x=1", "HTTPS://A.B"})
        EXPECT_TRUE(DesktopPlatform::isWebUrl(good)) << good;
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "http://", "https://a b",
                            "https://a\nb", "-help", "ftp://x", ""})
        EXPECT_FALSE(DesktopPlatform::isWebUrl(bad)) << bad;

    std::ostringstream out, log;
    DesktopPlatform platform(out, log);
    EXPECT_FALSE(platform.openURL("file:///etc/passwd"));
    EXPECT_TRUE(platform.openURL("https://example.com/"));  // printed; opened only by a host with a window
    platform.messageBox("Today's all available ads\nwere watched.", "Information");
    EXPECT_EQ(out.str(),
              "open URL: refused (not an http or https address): file:///etc/passwd\n"
              "open URL: https://example.com/\n"
              "message box: Information: Today's all available ads were watched.\n");
    EXPECT_EQ(platform.currentMessageBox(), nullptr);  // no window: nothing waits on screen

    platform.setShowsMessageBoxes(true);
    platform.messageBox("one", "A");
    platform.messageBox("two", "B");
    ASSERT_NE(platform.currentMessageBox(), nullptr);
    EXPECT_EQ(platform.currentMessageBox()->text, "one");
    platform.dismissMessageBox();
    EXPECT_EQ(platform.currentMessageBox()->title, "B");
}

}  // namespace
