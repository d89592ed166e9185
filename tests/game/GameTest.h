// Shared fixture of the game tests: the real game scene on a fresh headless engine, with a
// recording host. Pictures are made up at a fixed size unless a test registers its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/JniBridge.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/SpriteFrame.h"
#include "engine/testing/Testing.h"
#include "scene/AppDelegate.h"
#include "scene/GameScene.h"
#include "ui/LoadingView.h"

// Records every call the game makes to the host.
class RecordingHost : public HostServices {
  public:
    struct Call {
        std::string what;
        int a = 0, b = 0;
        std::string text;
    };
    std::vector<Call> calls;
    int count(const std::string& what) const {
        int n = 0;
        for (const Call& c : calls) n += c.what == what;
        return n;
    }
    void getCountryCode() override { record("country"); }
    void getDeviceID() override { record("device"); }
    void hideMenuBar() override { record("menubar"); }
    void callTapjoy(int code, int value) override { record("tapjoy", code, value); }
    void showLocalNotification(const std::string& text, int delay, int id) override {
        record("notify", delay, id, text);
    }
    void cancelLocalNotification(int id) override { record("cancel", id); }

  private:
    void record(const std::string& what, int a = 0, int b = 0, const std::string& text = "") {
        calls.push_back(Call{what, a, b, text});
    }
};

class GameTest : public ::testing::Test {
  protected:
    engine::testing::EngineFixture env;
    RecordingHost host;

    // Builds the game as the host does: the init hook, then the launch.
    void SetUp() override {
        engine::SpriteFrameCache::getInstance()->setPermissiveSize(engine::Size(64, 64));
        setHostServices(&host);
        quilletAppInit(nullptr);
        ASSERT_TRUE(engine::Application::getInstance()->launch());
        ASSERT_NE(GS, nullptr);
    }
    void TearDown() override { setHostServices(nullptr); }

    std::string savePath(const char* name) const { return env.writableDir() + name; }
    void back() { GS->onKeyReleased(engine::KeyCode::Back, nullptr); }
    std::vector<int> stack() const {
        return std::vector<int>(GS->screenStack, GS->screenStack + GS->screenDepth + 1);
    }
};

// Registers a frame of a chosen size (the tests' own pictures).
inline void registerFrame(const std::string& name, float w, float h) {
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(
        engine::SpriteFrame::create(nullptr, engine::Rect(0, 0, w, h)), name);
}
