// Profiles: the opponent's ("get_user_info.php"), a bot's ("get_bot_info.php") and the player's
// own statistics ("get_my_info.php"), and the level curve that turns experience into a level and
// the gauge of the current level. The opponent's and the bot's requests are not built yet: their
// bodies say so.
#include <algorithm>
#include <cstdint>

#include "engine/Platform.h"
#include "lobby/MainView.h"
#include "net/LevelCurve.h"
#include "net/WebRequests.h"
#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

using engine::network::HttpClient;
using engine::network::HttpResponse;

// ============================================================================================
// The player's own statistics
// ============================================================================================

void GameScene::doGetMyInfo() {
    nlohmann::ordered_json body = {{"USER_TOKEN", userToken}, {"APP_TARGET", web::kAppTarget}};
    web::postRequest(*this, RequestInfo, "get_my_info.php", &body, web::kDefaultTag,
                     &GameScene::onHttpRequestCompletedMyInfo);
}

// The reply carries numbers only; the profile screen draws them as they are stored here, so they
// are stored as the screen can draw them: counts below 0 as 0, no more wins than games (the win
// rate stays within 0..100), and any negative rank as "no rank" (-1).
bool GameScene::parseMyInfo(const char* xml) {
    pugi::xml_document doc;
    pugi::xml_node r;
    if (!web::loadReply(*this, doc, xml, r)) return false;
    userTotalGames = std::max(0, web::intOf(r, "USER_TOTAL_GAMES"));
    userWins = std::clamp(web::intOf(r, "USER_WINS"), 0, userTotalGames);
    userWining = std::max(0, web::intOf(r, "USER_WINING"));
    myRank = std::max(-1, web::intOf(r, "MY_RANK"));
    return true;
}

void GameScene::onHttpRequestCompletedMyInfo(HttpClient*, HttpResponse* response) {
    if (!web::receiveReply(*this, response, [this](const char* text) { parseMyInfo(text); })) {
        engine::platform().messageBox(web::kNetworkMessage, web::kNetworkTitle);
        return;
    }
    hideLoadingView();
    if (resultCode != "100") {
        engine::platform().messageBox(web::kNetworkMessage, web::kNetworkTitle);
        return;
    }
    if (mainView) mainView->createMyInfoView();
}

// ============================================================================================
// The opponent and the bot
// ============================================================================================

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
