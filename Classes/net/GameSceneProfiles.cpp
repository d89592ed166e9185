// Profiles: the opponent's ("get_user_info.php"), a bot's ("get_bot_info.php") and the player's
// own statistics ("get_my_info.php"), and the level curve that turns experience into a level and
// the gauge of the current level. The three requests are not built yet: their bodies say so.
#include <cstdint>

#include "net/LevelCurve.h"
#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

using engine::network::HttpClient;
using engine::network::HttpResponse;

void GameScene::doGetUserInfo() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::onHttpRequestCompletedUserInfo(HttpClient*, HttpResponse*) {
    QUILLET_NOT_BUILT_YET();
}
bool GameScene::parseUserInfo(const char*) {
    QUILLET_NOT_BUILT_YET();
    return false;
}
void GameScene::doGetMyInfo() {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::onHttpRequestCompletedMyInfo(HttpClient*, HttpResponse*) {
    QUILLET_NOT_BUILT_YET();
}
bool GameScene::parseMyInfo(const char*) {
    QUILLET_NOT_BUILT_YET();
    return false;
}
void GameScene::doGetBotInfo(int) {
    QUILLET_NOT_BUILT_YET();
}
void GameScene::onHttpRequestCompletedBotInfo(HttpClient*, HttpResponse*) {
    QUILLET_NOT_BUILT_YET();
}
bool GameScene::parseBotInfo(const char*) {
    QUILLET_NOT_BUILT_YET();
    return false;
}

// ============================================================================================
// Level curve
// ============================================================================================

int GameScene::setUserLevel(int experience) {
    return levelcurve::levelFor(experience);
}

// The share of the current level already earned, in percent: 100 over the level's width (in
// single precision, divided in double), times the experience past the level's start (taken as
// unsigned, then single precision).
void GameScene::setLevelGauge() {
    int upper = levelcurve::upperBound(userLevel);
    int lower = userLevel > 1 ? levelcurve::upperBound(userLevel - 1) : 0;
    if (upper <= lower) {
        levelPercent = 0;
        return;
    }
    double perPoint = 100.0 / static_cast<float>(upper - lower);
    float into = static_cast<float>(static_cast<uint32_t>(int64_t(userXp) - lower));
    levelPercent = static_cast<float>(perPoint * into);
}
