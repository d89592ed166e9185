// Profiles: the opponent's ("get_user_info.php"), a bot's ("get_bot_info.php") and the player's
// own statistics ("get_my_info.php"), and the level curve that turns experience into a level and
// the gauge of the current level.
//
// The opponent's and the bot's replies complete matchmaking: the opponent card, the stake
// animation, both sides' knives, the entry fee and the delayed start of the match. Each such
// request belongs to the matchmaking (match generation) that asked for it, and so do the starts its
// reply schedules: a reply or a start of a matchmaking the player has left does nothing, so a late
// reply can never charge a fee or start a match over a newer matchmaking.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "engine/Platform.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MatchView.h"
#include "match/UserInfoView.h"
#include "net/LevelCurve.h"
#include "net/SessionProbe.h"
#include "net/WebRequests.h"
#include "scene/GameScene.h"
#include "ui/CustomButton.h"
#include "ui/UiKit.h"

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

namespace {

constexpr int32_t kMaxOpponentExperience = 6000000;
// The bot's knife is drawn until it suits the bot's level; knife 0 always does, so this bound is
// only ever reached by a broken random source.
constexpr int kMaxKnifeDraws = 1000;
constexpr float kStartDelay = 3.0f;  // from the profile to the first round

HomeView* homeOf(GameScene& s) {
    return s.mainView ? s.mainView->homeView : nullptr;
}

bool battleMode(GameScene& s) {
    HomeView* home = homeOf(s);
    return home && home->battleMode;
}

// The request of the current matchmaking, answered now: true when this reply is its answer.
// Whatever the answer, no later reply counts for it.
bool takeProfileReply(GameScene& s) {
    bool current = s.profileGeneration >= 0 && s.isCurrentMatch(s.profileGeneration);
    s.profileGeneration = -1;
    return current;
}

// The opponent's (or the bot's) name, level and country. Experience above 6,000,000 counts as
// 6,000,000, compared signed: a negative value is level 1. The country is kept only when a flag
// can be named from it.
void readOpponent(GameScene& s, const pugi::xml_node& r) {
    char nick[80] = {};
    ReplyFields::copyText(nick, sizeof nick, web::textOf(r, "USER_ID").c_str());
    s.opponentNick = nick;
    int32_t xp = std::min(web::intOf(r, "USER_LEVEL"), kMaxOpponentExperience);
    s.opponentLevel = s.setUserLevel(xp);
}

void readOpponentCountry(GameScene& s, const pugi::xml_node& r) {
    std::string code = web::textOf(r, "USER_COUNTRYCODE");
    s.opponentCountry = uikit::flagPath(code).empty() ? "" : code;
}

// The matchmaking screen once the opponent is known: the wait stops, the card is filled, the
// stakes move and the way back is gone.
void showOpponentFound(GameScene& s) {
    HomeView* home = homeOf(s);
    MatchView* view = home ? home->matchView : nullptr;
    if (!view) return;
    view->unschedule(&MatchView::waitAction);
    if (view->opponentCard)
        view->opponentCard->setInfo(s.opponentNick, s.opponentLevel, s.opponentCountry, "");
    view->actionPrize();
    if (view->btnBack) view->btnBack->setVisible(false);
}

void dressKnives(GameScene& s) {
    s.setKnife(1, s.saveBlock.knifeIndex);
    s.setKnife(2, s.opponentKnife);
}

// Half the pot in coins (battle) or the energy cost (practice), with the equipped knife.
void chargeEntryFee(GameScene& s) {
    if (battleMode(s))
        s.doGetChangeValue(ProcCoin, -(s.stake / 2), s.saveBlock.knifeIndex, StateEntryFee);
    else
        s.doGetChangeValue(ProcEnergy, -s.stake, s.saveBlock.knifeIndex, StateEntryFee);
}

// Runs start after the delay, unless the player has left this matchmaking by then.
void startLater(GameScene& s, const char* name, const std::function<void()>& start) {
    int generation = s.currentMatchGeneration();
    s.scheduleOnce(
        [&s, generation, name, start](float) {
            if (!s.isCurrentMatch(generation)) return;
            sessionprobe::note(name);
            start();
        },
        kStartDelay, std::string("profileStart.") + name);
}

// A reply for a matchmaking the player has left: it is over, and so is its overlay.
void dropStaleReply(GameScene& s, HttpResponse* response) {
    web::receiveReply(s, response, [](const char*) {});
    s.hideLoadingView();
}

// Asks for the profile of the current matchmaking's opponent or bot. The request remembers which
// matchmaking it was for: a reply to an older request (one a later matchmaking's request has
// replaced) is stale even while the newer one is still out.
void postProfileRequest(GameScene& s, const char* file, const nlohmann::ordered_json& body,
                        web::ReplyHandler handler) {
    int32_t generation = s.currentMatchGeneration();
    s.profileGeneration = generation;
    web::postRequest(s, RequestInfo, file, &body, web::kDefaultTag,
                     [&s, generation, handler](HttpClient* client, HttpResponse* response) {
                         if (generation != s.profileGeneration) {
                             dropStaleReply(s, response);
                             return;
                         }
                         (s.*handler)(client, response);
                     });
}

void networkMessage() {
    engine::platform().messageBox(web::kNetworkMessage, web::kNetworkTitle);
}

// The head both profile replies share: true when the reply belongs to the current matchmaking,
// arrived, and was accepted ("100") after parse read it. Otherwise the overlay is seen to and a
// failed or refused reply says so.
bool acceptProfileReply(GameScene& s, HttpResponse* response, const std::function<void(const char*)>& parse) {
    if (!takeProfileReply(s)) {
        dropStaleReply(s, response);
        return false;
    }
    if (!web::receiveReply(s, response, parse)) {
        networkMessage();
        return false;
    }
    if (s.resultCode != "100") {
        s.hideLoadingView();
        networkMessage();
        return false;
    }
    return true;
}

}  // namespace

void GameScene::doGetUserInfo() {
    std::string opponent(opponentId, strnlen(opponentId, sizeof opponentId));
    nlohmann::ordered_json body = {{"USER_TOKEN", opponent}, {"APP_TARGET", web::kAppTarget}};
    postProfileRequest(*this, "get_user_info.php", body, &GameScene::onHttpRequestCompletedUserInfo);
}

bool GameScene::parseUserInfo(const char* xml) {
    pugi::xml_document doc;
    pugi::xml_node r;
    if (!web::loadReply(*this, doc, xml, r)) return false;
    readOpponent(*this, r);
    readOpponentCountry(*this, r);
    return true;
}

// The opponent is known: player 2 starts the match in 3 s (and pays then), player 1 pays now.
void GameScene::onHttpRequestCompletedUserInfo(HttpClient*, HttpResponse* response) {
    if (!acceptProfileReply(*this, response, [this](const char* text) { parseUserInfo(text); })) return;
    if (topScreen() != ScreenMatching) {
        hideLoadingView();
        return;
    }
    if (playerNumber == 2) startLater(*this, "sendPlayer2Start", [this] { sendPlayer2Start(); });
    showOpponentFound(*this);
    dressKnives(*this);
    if (playerNumber == 1) chargeEntryFee(*this);
    // The fee request opened the overlay too: this hides it for both.
    hideLoadingView();
}

// channel: the channel index 0..9.
void GameScene::doGetBotInfo(int channel) {
    nlohmann::ordered_json body = {{"USER_CHANNEL", std::to_string(channel)},
                                   {"APP_TARGET", web::kAppTarget}};
    postProfileRequest(*this, "get_bot_info.php", body, &GameScene::onHttpRequestCompletedBotInfo);
}

// Besides the name, level and country: the bot's knife, drawn until the bot's level allows it
// (only knives 0..9 below level 51), and its difficulty, 10 - level / 10.
bool GameScene::parseBotInfo(const char* xml) {
    pugi::xml_document doc;
    pugi::xml_node r;
    if (!web::loadReply(*this, doc, xml, r)) return false;
    readOpponent(*this, r);
    uint32_t kinds = opponentLevel <= 50 ? kKnifeKinds - 1 : kKnifeKinds;
    int knife = 0;
    for (int draw = 0; draw < kMaxKnifeDraws; ++draw) {
        int k = static_cast<int>(engine::random32() % kinds);
        if (knifeItems[k].levelNeeded <= opponentLevel) {
            knife = k;
            break;
        }
    }
    opponentKnife = knife;
    botDifficulty = 10.0f - static_cast<float>(opponentLevel) / 10.0f;
    readOpponentCountry(*this, r);
    return true;
}

// The bot is known: the match is set up now, starts in 3 s, and the player pays the fee.
void GameScene::onHttpRequestCompletedBotInfo(HttpClient*, HttpResponse* response) {
    if (!acceptProfileReply(*this, response, [this](const char* text) { parseBotInfo(text); })) return;
    if (topScreen() != ScreenMatching || !botMode) {
        hideLoadingView();
        return;
    }
    gameInit();
    showOpponentFound(*this);
    hideLoadingView();
    dressKnives(*this);
    startLater(*this, "gameReady", [this] { gameReady(0); });
    // The fee request shows the overlay again until its reply.
    chargeEntryFee(*this);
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
