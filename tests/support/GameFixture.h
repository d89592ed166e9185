// Test support shared by the game's test areas: a recording host and the real game scene built
// on a fresh headless engine, as the host builds it. Header only; add tests/support to the
// include path.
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
#include "ui/PopupView.h"

// Records every call the game makes to the host. With answer set, it answers the two start-up
// questions at once, as a host on the game-loop thread would.
class RecordingHost : public HostServices {
  public:
    struct Call {
        std::string what;
        int a = 0, b = 0;
        std::string text;
    };
    std::vector<Call> calls;
    bool answer = false;
    std::string country = "KR", token = "device-token-0001", accountId = "g-1001", accountName = "Player One";

    int count(const std::string& what) const {
        int n = 0;
        for (const Call& c : calls) n += c.what == what;
        return n;
    }
    void getCountryCode() override {
        record("country");
        if (answer && GS) GS->returnCountryCode(country.c_str(), "");
    }
    void getDeviceID() override {
        record("device");
        if (answer && GS) GS->returnDeviceID(token.c_str(), accountId.c_str(), accountName.c_str());
    }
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

// Builds the game as the host does: the init hook, then the launch. Pictures the sheets lack are
// made up at 64 x 64 unless a test registers its own.
inline void launchGame(RecordingHost& host) {
    engine::SpriteFrameCache::getInstance()->setPermissiveSize(engine::Size(64, 64));
    setHostServices(&host);
    quilletAppInit(nullptr);
    ASSERT_TRUE(engine::Application::getInstance()->launch());
    ASSERT_NE(GS, nullptr);
}

// Registers a frame of a chosen size (the tests' own pictures).
inline void registerFrame(const std::string& name, float w, float h) {
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(
        engine::SpriteFrame::create(nullptr, engine::Rect(0, 0, w, h)), name);
}

// The real game on a fresh engine with recording seams.
class GameFixture : public ::testing::Test {
  protected:
    engine::testing::EngineFixture env;
    RecordingHost host;

    void SetUp() override { launchGame(host); }
    void TearDown() override { setHostServices(nullptr); }
    std::string savePath(const char* name) const { return env.writableDir() + name; }

    // The screen stack, 0..depth.
    std::vector<int> stack() const {
        return std::vector<int>(GS->screenStack, GS->screenStack + GS->screenDepth + 1);
    }
    void back() { GS->onKeyReleased(engine::KeyCode::Back, nullptr); }
    // A tap on the middle of a node, through the real touch dispatch.
    void tapOn(engine::Node* n) {
        const engine::Size& s = n->getContentSize();
        engine::Vec2 at = n->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
        env.tap(at.x, at.y);
    }
    // The codes of the popups open now, oldest first.
    std::vector<int> popupCodes() const {
        std::vector<int> codes;
        for (auto& p : GS->openPopups)
            if (p.get()) codes.push_back(p.get()->popupCode);
        return codes;
    }
};
