// The loading overlay and the request watchdog that go with every web request. The overlay is a
// flag, not a count: one hide ends any number of opens.
#include "engine/HttpClient.h"
#include "engine/Platform.h"
#include "net/WebRequests.h"
#include "scene/GameScene.h"
#include "ui/LoadingView.h"

using namespace engine;

namespace {
constexpr int kWatchdogTicks = 60;
}

void GameScene::openLoadingView() {
    loadingTime = 0;
    if (loadingShown) return;
    loadingShown = true;
    if (loadingView) loadingView->setVisible(true);
}

void GameScene::hideLoadingView() {
    if (!loadingShown) return;
    if (loadingView) loadingView->setVisible(false);
    loadingShown = false;
}

// One watchdog for all requests: the sixtieth second without a reply drops every request in
// flight (their replies never arrive) and tells the player. pendingRequest keeps its kind, so
// the network popup can still repeat a registration.
void GameScene::netCheck(float) {
    int before = netCheckTicks++;
    if (before < kWatchdogTicks - 1) return;
    unschedule(&GameScene::netCheck);
    network::HttpClient::destroyInstance();
    hideLoadingView();
    warn("web API: no answer within %d seconds; check that the server runs and QUILLET_WEB_API",
         kWatchdogTicks);
    platform().messageBox(web::kNetworkMessage, web::kNetworkTitle);
}
