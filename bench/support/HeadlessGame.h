// The real game for the benchmarks that need the game scene: built as the host builds it (the init
// hook, then the launch) on a fresh headless engine with the test seams (recording platform, fake
// HTTP transport whose requests nobody answers, temporary writable folder, null renderer), with the
// generated placeholder art when the build has it, and the lobby open on the channel pages with
// the matchmaking screen over them, as a channel page's start button leaves it.
#pragma once

#include <filesystem>
#include <string>

#include "bridge/JniBridge.h"
#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "engine/SpriteFrame.h"
#include "engine/testing/Testing.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MatchView.h"
#include "scene/AppDelegate.h"
#include "scene/GameScene.h"
#include "ui/LoadingView.h"

namespace benchgame {

// The folder of the generated art, or "" when this build has none (then every frame the sheets
// would hold is made up at 64 x 64, and the knives at their catalogue size, 56 x 240).
inline std::string artRoot() {
#ifdef QUILLET_BENCH_ASSETS_DIR
    const std::string root = QUILLET_BENCH_ASSETS_DIR;
    if (std::filesystem::exists(root + "/image/knife_img-0001-default.plist")) return root + "/";
#endif
    return "";
}

// Launches the game on env's engine; false when it did not start.
inline bool launch(engine::testing::EngineFixture& env) {
    (void)env;
    const std::string root = artRoot();
    auto* frames = engine::SpriteFrameCache::getInstance();
    if (root.empty()) {
        frames->setPermissiveSize(engine::Size(64, 64));
        frames->addSpriteFrame(engine::SpriteFrame::create(nullptr, engine::Rect(0, 0, 56, 240)),
                               "basic.png");
    } else {
        engine::FileUtils::getInstance()->setResourceRoot(root);
    }
    setHostServices(nullptr);
    quilletAppInit(nullptr);
    if (!engine::Application::getInstance()->launch() || !GS) return false;
    GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd);  // no daily bonus
    GS->createMainView();
    return GS->mainView && GS->mainView->homeView;
}

// The lobby as a channel page's start button leaves it: the bars away, both panels hidden, the
// stack home > channels > matchmaking, and the matchmaking screen over the pages. channel: 1..10.
inline void openMatchmaking(int channel, bool battle) {
    HomeView* home = GS->mainView->homeView;
    GS->openPopups.clear();
    if (GS->loadingView) GS->loadingView->setVisible(false);
    GS->mainView->hideMenu();
    if (home->homePanel) home->homePanel->setVisible(false);
    if (home->channelPanel) home->channelPanel->setVisible(false);
    home->battleMode = battle;
    GS->screenStack[0] = ScreenHome;
    GS->screenStack[1] = ScreenChannels;
    GS->screenDepth = 1;
    home->removeMatchView();
    home->matchView = MatchView::createView();  // pushes ScreenMatching
    home->addChild(home->matchView);
    GS->channel = channel;
    GS->channelIndex = channel - 1;
}

}  // namespace benchgame
