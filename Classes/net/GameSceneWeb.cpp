// The game scene's side of the web API: the loading overlay, the request watchdog, requests
// and their replies.
#include "scene/GameScene.h"
#include "ui/LoadingView.h"

using namespace engine;
using network::HttpClient;
using network::HttpResponse;

void GameScene::openLoadingView() {
    if (loadingShown) return;
    loadingShown = true;
    loadingTime = 0;
    if (loadingView) loadingView->setVisible(true);
}

void GameScene::hideLoadingView() {
    if (!loadingShown) return;
    if (loadingView) loadingView->setVisible(false);
    loadingShown = false;
}

void GameScene::netCheck(float) {}
void GameScene::doGetDeviceID() {}
void GameScene::onHttpRequestCompletedDeviceID(HttpClient*, HttpResponse*) {}
void GameScene::parseDeviceID(const char*) {}
void GameScene::doGetUserInfo() {}
void GameScene::onHttpRequestCompletedUserInfo(HttpClient*, HttpResponse*) {}
void GameScene::parseUserInfo(const char*) {}
void GameScene::doGetMyInfo() {}
void GameScene::onHttpRequestCompletedMyInfo(HttpClient*, HttpResponse*) {}
void GameScene::parseMyInfo(const char*) {}
void GameScene::doGetBotInfo() {}
void GameScene::onHttpRequestCompletedBotInfo(HttpClient*, HttpResponse*) {}
void GameScene::parseBotInfo(const char*) {}
void GameScene::doGetChangeValue(int, int, int, int) {}
void GameScene::onHttpRequestCompleteChangeValue(HttpClient*, HttpResponse*) {}
void GameScene::parseChangeValue(const char*) {}
void GameScene::doGetRank(int) {}
void GameScene::onHttpRequestCompletedRank(HttpClient*, HttpResponse*) {}
void GameScene::parseRank(const char*) {}
void GameScene::doGetSpecialList() {}
void GameScene::onHttpRequestCompletedSpecialList(HttpClient*, HttpResponse*) {}
void GameScene::parseSpecialList(const char*) {}
void GameScene::setUserLevel() {}
void GameScene::setLevelGauge() {}
void GameScene::setCoinEnergyValue() {}
