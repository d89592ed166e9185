// Fixture of the match screen tests: the real game scene with its lobby and its match flow, the
// player logged in to a match server that is one end of a socketpair (RecordLink.h), pictures of
// known sizes where a place or a tap depends on them, the manual clock stepped in frames of 10 ms,
// and readers that turn the node tree back into what a player sees.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "RecordLink.h"
#include "WebTestSupport.h"
#include "engine/FileUtils.h"
#include "engine/testing/Testing.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MatchView.h"
#include "match/ResultView.h"
#include "match/UserInfoView.h"
#include "ui/CustomButton.h"
#include "ui/LoadingView.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"

namespace matchtest {

using engine::Node;
using engine::Sprite;
using engine::Vec2;
using webtest::Sent;

// A transaction as its request body gives it.
// What a number widget shows, as text: "1,234" (its icon, if any, is left out).
inline std::string shown(const NumberSprite* n) {
    std::string text;
    for (int i = NumberSprite::kCells - 1; i >= 0; --i) {
        if (!n->cells[i]->isVisible()) continue;
        std::string name = n->cells[i]->getSpriteFrameName();
        size_t cut = name.rfind('_');
        std::string g = name.substr(cut + 1, name.size() - cut - 1 - 4);
        text += g == "comma" ? "," : g;
    }
    return text;
}

inline std::string frameOf(const Node* n) {
    auto* s = dynamic_cast<const Sprite*>(n);
    return s ? s->getSpriteFrameName() : "";
}

class MatchTest : public webtest::WebTest {
  protected:
    static constexpr float kDt = 0.01f;
    MainView* main = nullptr;
    HomeView* home = nullptr;
    double now = 0;  // seconds on the manual clock since the last mark()

    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;
        registerFrame("Btn_Back.png", 96, 80);
        registerFrame("btn_rematch.png", 246, 90);
        for (int d = 0; d <= 9; ++d)
            registerFrame("Reward_Number_black_" + std::to_string(d) + ".png", 30, 40);
        registerFrame("Reward_Number_black_comma.png", 10, 40);
        registerFrame("Reward_Number_coin.png", 50, 40);
        registerFrame("Round_1.png", 260, 110);
        registerFrame("Green_number_0.png", 44, 56);
        registerFrame("Pink_number_0.png", 44, 56);
        GS->loadingView->setVisible(false);
        GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd);  // no daily bonus today
        GS->userToken = "u0042";
        GS->userLevel = 7;
        std::snprintf(GS->myNickname, sizeof GS->myNickname, "%s", "Guest0042");
        GS->createMainView();
        main = GS->mainView;
        ASSERT_NE(main, nullptr);
        home = main->homeView;
        ASSERT_NE(home, nullptr);
        GS->matchConnection = server.connect();
        ASSERT_NE(GS->matchConnection, nullptr);
        GS->serverConnected = true;
        std::snprintf(GS->myId, sizeof GS->myId, "%s", "u0042");
        std::snprintf(GS->opponentId, sizeof GS->opponentId, "%s", "u0077");
        mark();
    }
    void TearDown() override {
        GS->serverConnected = false;
        if (GS->matchConnection) GS->matchConnection->close();
        if (!_oldRoot.empty()) engine::FileUtils::getInstance()->setResourceRoot(_oldRoot);
        WebTest::TearDown();
    }

    // The records the scene wrote to the server since the last forgetSent(), in order.
    const std::vector<message>& sent() {
        for (const message& m : server.take()) _sent.push_back(m);
        return _sent;
    }
    void forgetSent() {
        sent();
        _sent.clear();
    }
    // The relays among them, as (subtype, data1).
    std::vector<std::vector<float>> relaysSent() {
        std::vector<std::vector<float>> out;
        for (const message& m : sent())
            if (m.proc == MsgRelay) out.push_back({static_cast<float>(m.value1), RecordLink::data1(m)});
        return out;
    }

    // A resource root holding these flag files ("country/<code>.png"; a PNG header is all the
    // engine reads), and nothing else.
    void withFlags(const std::vector<std::string>& codes) {
        std::filesystem::path root = env.writableDir() + "res";
        std::filesystem::create_directories(root / "country");
        const unsigned char png[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                       'I',  'H', 'D', 'R', 0,    0,    0,    48,   0, 0, 0, 32};
        for (const std::string& code : codes)
            std::ofstream(root / "country" / (code + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(png), 24);
        if (_oldRoot.empty()) _oldRoot = engine::FileUtils::getInstance()->getResourceRoot();
        engine::FileUtils::getInstance()->setResourceRoot(root.string() + "/");
    }

    void mark() { now = 0; }
    // Steps frames of 10 ms until t seconds have passed since mark().
    void at(double t) {
        long frames = std::lround((t - now) / kDt);
        if (frames > 0) env.step(static_cast<int>(frames), kDt);
        now += static_cast<double>(frames) * kDt;
    }
    void setStack(const std::vector<int>& ids) {
        std::fill(std::begin(GS->screenStack), std::end(GS->screenStack), 0);
        int i = 0;
        for (int id : ids) GS->screenStack[i++] = id;
        GS->screenDepth = i - 1;
    }

    // Matchmaking as the channel page opens it, without starting the match session: the stack
    // [home, channels, matching] and the screen in the home view.
    MatchView* openMatchmaking(bool battle, int channel, int pot) {
        home->battleMode = battle;
        setStack({ScreenHome, ScreenChannels});
        main->hideMenu();
        MatchView* v = MatchView::createView();
        v->setAnchorPoint(Vec2::ZERO);
        v->setPosition(0, 0);
        v->setData(channel, pot);
        home->addChild(v);
        home->matchView = v;
        mark();
        return v;
    }

    RecordLink server;

  private:
    std::string _oldRoot;
    std::vector<message> _sent;
};

}  // namespace matchtest
