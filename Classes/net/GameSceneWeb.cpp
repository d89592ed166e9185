// The game scene's side of the web API: the loading overlay, the request watchdog, requests
// and their replies.
//
// Every request goes the same way: the kind is noted in pendingRequest, the JSON body is
// encrypted into the form field "jsonbody", the one-second watchdog starts and the overlay
// shows. Every reply goes the same way too: the watchdog stops, a failed transfer ends in the
// endpoint's failure reaction, anything else is base64-decoded and parsed as XML, and
// RESULT_CODE "100" alone means the server did what was asked.
//
// Replies come from outside: every value that indexes a table or fills a fixed field is checked
// before it is used (see ReplyFields).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bridge/LocalNotification.h"
#include "cipher/Base64Utils.h"
#include "cipher/RequestCipher.h"
#include "economy/LuckyView.h"
#include "economy/ShopSubView.h"
#include "engine/Platform.h"
#include "lobby/MainView.h"
#include "lobby/TitleView.h"
#include "net/ReplyFields.h"
#include "scene/GameScene.h"
#include "scene/GameSettings.h"
#include "ui/LoadingView.h"
#include "ui/PopupView.h"

using namespace engine;
using network::HttpClient;
using network::HttpRequest;
using network::HttpResponse;

namespace {

const char* const kNetworkMessage = "Network connection is being delayed. Please try again in a few minutes.";
const char* const kNetworkTitle = "Information";
const char* const kAppTarget = "2";
const char* const kDefaultTag = "APP_DEVICE";

constexpr int kWatchdogTicks = 60;
constexpr int32_t kMaxExperience = 6000000;
constexpr int kEnergyFullSeconds = 1800;
// The match server carries the player's id in a 40-byte field with its terminating zero.
constexpr size_t kMaxUserToken = sizeof(GameScene::myId) - 1;
constexpr int kEnergyNotification = 1;

using ReplyHandler = void (GameScene::*)(HttpClient*, HttpResponse*);

// The request frame shared by every endpoint. body null: posted without a body (and tag).
void postRequest(GameScene& scene, int kind, const char* file, const nlohmann::ordered_json* body,
                 const char* tag, ReplyHandler handler) {
    scene.pendingRequest = kind;
    std::string data;
    if (body) {
        // Compact, keys in the order given, every value a string; text that is not UTF-8 is
        // sent with replacement characters rather than failing the request.
        std::string json = body->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        data = "jsonbody=" + url_CBC_Encode(json);
    }
    scene.netCheckTicks = 0;
    scene.schedule(&GameScene::netCheck, 1.0f);

    auto* request = new HttpRequest();
    request->setUrl(GameSettings::get().webApi() + "/tz/view/api/" + file);
    request->setRequestType(HttpRequest::Type::POST);
    if (body) request->setRequestData(data.data(), data.size());
    request->setResponseCallback(&scene, handler);
    if (tag) request->setTag(tag);
    HttpClient::getInstance()->send(request);
    request->release();

    scene.openLoadingView();
}

// The transfer's error text for the log. The web API's address is a deployment setting and never
// goes to the log, so the host name is blanked wherever the error text names it.
std::string errorForLog(const char* error) {
    std::string text = error ? error : "";
    const std::string& base = GameSettings::get().webApi();
    size_t scheme = base.find("://");
    std::string host = scheme == std::string::npos ? base : base.substr(scheme + 3);
    host = host.substr(0, host.find_first_of(":/"));
    if (host.empty()) return text;
    for (size_t at = text.find(host); at != std::string::npos; at = text.find(host, at + 1))
        text.replace(at, host.size(), "*");
    return text;
}

// The reply frame shared by every endpoint. False when the transfer failed or nothing came: the
// overlay is then hidden and the caller runs its failure reaction. Otherwise the decoded reply
// has been handed to parse (an undecodable body as empty text, so that the parse fails).
bool receiveReply(GameScene& scene, HttpResponse* response, const std::function<void(const char*)>& parse) {
    scene.unschedule(&GameScene::netCheck);
    if (!response) {
        scene.hideLoadingView();
        return false;
    }
    HttpRequest* request = response->getHttpRequest();
    log("HTTP Status Code: %ld, tag = %s", response->getResponseCode(),
        request ? request->getTag().c_str() : "");
    if (!response->isSucceed()) {
        log("response failed");
        log("error buffer: %s", errorForLog(response->getErrorBuffer()).c_str());
        scene.hideLoadingView();
        return false;
    }
    scene.pendingRequest = RequestDone;
    const std::vector<char>& body = *response->getResponseData();
    char* text = nullptr;
    Mbase64Decode(body.data(), body.size(), &text);
    parse(text ? text : "");
    delete[] text;
    return true;
}

// The parser frame: resultCode is cleared, then set from RESPONSE/RESULT_CODE when the text is
// an XML document. False when it is not; otherwise response is the RESPONSE element, which may
// be missing (its values then read as "" and 0).
bool loadReply(GameScene& scene, pugi::xml_document& doc, const char* text, pugi::xml_node& response) {
    scene.resultCode.clear();
    pugi::xml_parse_result result = doc.load_string(text ? text : "");
    if (!result) {
        log("Error description: %s", result.description());
        log("Error offset: %td", result.offset);
        return false;
    }
    response = doc.child("RESPONSE");
    scene.resultCode = response.child("RESULT_CODE").text().get();
    return true;
}

std::string textOf(const pugi::xml_node& parent, const char* name) {
    return parent.child(name).text().get();
}
int32_t intOf(const pugi::xml_node& parent, const char* name) {
    return parent.child(name).text().as_int(0);
}

// Experience above the cap, compared as unsigned so that a negative value counts as above.
int32_t capExperience(int32_t xp) {
    return static_cast<uint32_t>(xp) > static_cast<uint32_t>(kMaxExperience) ? kMaxExperience : xp;
}

int32_t clampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// yyyymmddhhmmss as local time, daylight saving off.
int64_t localTimeOf(int64_t number) {
    std::tm t{};
    t.tm_year = static_cast<int>(number / 10000000000LL - 1900);
    t.tm_mon = static_cast<int>(number % 10000000000LL / 100000000LL - 1);
    t.tm_mday = static_cast<int>(number % 100000000LL / 1000000LL);
    t.tm_hour = static_cast<int>(number % 1000000LL / 10000LL);
    t.tm_min = static_cast<int>(number % 10000LL / 100LL);
    t.tm_sec = static_cast<int>(number % 100LL);
    t.tm_isdst = 0;
    return static_cast<int64_t>(platform().makeLocalTime(t));
}

// Reads a pair list; a list the reader refuses changes nothing.
bool pairsOf(const pugi::xml_node& parent, const char* name, std::vector<ReplyFields::Pair>& pairs) {
    if (ReplyFields::readPairs(parent.child(name).text().get(), pairs)) return true;
    log("%s: a number longer than %zu characters, list ignored", name, ReplyFields::kMaxNumberLength);
    return false;
}

// Pair i gives entry i of questProgress; pairs past the table are ignored.
void readQuestProgress(GameScene& scene, const std::vector<ReplyFields::Pair>& pairs) {
    size_t n = std::min(pairs.size(), std::size(scene.questProgress));
    for (size_t i = 0; i < n; ++i) {
        if (pairs[i].hasFirst) scene.questProgress[i].step = pairs[i].first;
        if (pairs[i].hasSecond) scene.questProgress[i].progress = pairs[i].second;
    }
}

// The owned knives: complete pairs (knife, uses) with a knife of the catalogue, at most as many
// as ownedKnives holds.
void readOwnedKnives(GameScene& scene, const std::vector<ReplyFields::Pair>& pairs) {
    scene.ownedKnifeCount = 0;
    for (const ReplyFields::Pair& p : pairs) {
        if (scene.ownedKnifeCount >= static_cast<int32_t>(std::size(scene.ownedKnives))) break;
        if (!p.hasFirst || !p.hasSecond) continue;
        if (p.first < 0 || p.first >= kKnifeKinds) continue;
        scene.ownedKnives[scene.ownedKnifeCount++] = p.first;
        scene.knifeItems[p.first].price = 0;
        scene.knifeItems[p.first].usesLeft = p.second;
    }
}

// The quest table of a kind, and its number of steps.
QuestStep* questTable(GameScene& scene, int kind, int* steps) {
    switch (kind) {
        case 0:
            *steps = static_cast<int>(std::size(scene.questShop));
            return scene.questShop;
        case 1:
            *steps = static_cast<int>(std::size(scene.questBattle));
            return scene.questBattle;
        case 2:
            *steps = static_cast<int>(std::size(scene.questLevel));
            return scene.questLevel;
        case 3:
            *steps = static_cast<int>(std::size(scene.questAd));
            return scene.questAd;
        default:
            *steps = 0;
            return nullptr;
    }
}

const std::string& energyFullText(const GameScene& scene) {
    switch (scene.saveBlock.language) {
        case 2:
            return scene.energyFullTextKo;
        case 3:
            return scene.energyFullTextJa;
        case 4:
            return scene.energyFullTextCh;
        default:
            return scene.energyFullTextEn;
    }
}

// The sums of the level curve: upper bound of each level, in single precision as the curve is
// defined. steps 0 gives 0; the curve ends at level 100.
int levelBound(int steps) {
    steps = std::clamp(steps, 0, 100);
    float step = 5000.0f;
    float sum = 0.0f;
    for (int i = 0; i < steps; ++i) {
        step = static_cast<float>(static_cast<double>(step) * 1.04);
        sum = sum + step;
    }
    return static_cast<int>(sum);
}

}  // namespace

// ============================================================================================
// Overlay and watchdog
// ============================================================================================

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
    HttpClient::destroyInstance();
    hideLoadingView();
    platform().messageBox(kNetworkMessage, kNetworkTitle);
}

// ============================================================================================
// Device registration
// ============================================================================================

void GameScene::doGetDeviceID() {
    nlohmann::ordered_json body = {{"DEVICE_TOKEN", deviceToken},
                                   {"GOOGLE_ID", googleId},
                                   {"GOOGLE_NAME", googleName},
                                   {"COUNTRY_CODE", countryCode},
                                   {"APP_TARGET", kAppTarget}};
    postRequest(*this, RequestDevice, "device.php", &body, kDefaultTag,
                &GameScene::onHttpRequestCompletedDeviceID);
}

void GameScene::onHttpRequestCompletedDeviceID(HttpClient*, HttpResponse* response) {
    if (!receiveReply(*this, response, [this](const char* text) { parseDeviceID(text); })) {
        platform().messageBox(kNetworkMessage, kNetworkTitle);
        return;
    }
    if (resultCode != "100") {
        hideLoadingView();
        platform().messageBox(kNetworkMessage, kNetworkTitle);
        return;
    }
    readData2();
    hideLoadingView();
    readData();
    restartDuration();
    // The title is shown once per start; a repeated registration never stacks a second one.
    if (titleView || mainView) return;
    titleView = TitleView::createView();
    if (!titleView) return;
    titleView->setContentSize(Size(720, 1280));
    titleView->setAnchorPoint(Vec2::ZERO);
    titleView->setPosition(0, 0);
    titleView->setData();
    addChild(titleView);
}

void GameScene::parseDeviceID(const char* xml) {
    pugi::xml_document doc;
    pugi::xml_node r;
    if (!loadReply(*this, doc, xml, r)) return;

    // The user token is the player's id on the match server too; one that does not fit there
    // is refused whole rather than cut into someone else's id.
    std::string token = textOf(r, "USER_TOKEN");
    if (token.size() > kMaxUserToken) {
        log("registration reply refused: the user token is longer than %zu characters", kMaxUserToken);
        resultCode.clear();
        return;
    }

    // 1. The single values, in the reply's order.
    replyA = textOf(r, "A");
    userToken = token;
    serverDate = textOf(r, "DATE");
    serverTime = textOf(r, "TIME");
    appVersion = textOf(r, "VERSION");
    ReplyFields::copyText(myNickname, sizeof myNickname, r.child("C").text().get());
    // 2. Experience, then the level and gauge.
    userXp = capExperience(intOf(r, "D"));
    userLevel = setUserLevel(userXp);
    setLevelGauge();
    energy = intOf(r, "F1");
    coin = intOf(r, "F2");
    gem = intOf(r, "F3");
    replyH = intOf(r, "H");
    replyI = intOf(r, "I");
    maxEnergy = intOf(r, "J");
    replyK = intOf(r, "K");
    replyM = intOf(r, "M");
    replyMDigits[0] = replyM / 1000;
    replyMDigits[1] = replyM % 1000 / 100;
    replyMDigits[2] = replyM % 100 / 10;
    replyMDigits[3] = replyM % 10;
    replyL = intOf(r, "L");
    linkYn = intOf(r, "LINKYN");
    linkUrl = textOf(r, "LINKURL");
    noticeTitle = textOf(r, "NOTICE_T");
    noticeMessage = textOf(r, "NOTICE_M");
    replyN = intOf(r, "N");
    energyFullTextKo = textOf(r, "N_M_KO");
    energyFullTextEn = textOf(r, "N_M_EN");
    energyFullTextJa = textOf(r, "N_M_JA");
    energyFullTextCh = textOf(r, "N_M_CH");
    replyO = intOf(r, "O");
    admobMode = intOf(r, "ADMOB");

    // 3. The quest tables. A row for a kind or step outside the tables is skipped, and a kind
    // never counts more rows than its table has steps.
    std::fill(std::begin(questStepCount), std::end(questStepCount), 0);
    for (pugi::xml_node row = r.child("QUEST_LIST").child("DATA"); row; row = row.next_sibling("DATA")) {
        int kind = intOf(row, "QUEST_INDEX");
        int steps = 0;
        QuestStep* table = questTable(*this, kind, &steps);
        if (!table) continue;
        int n = intOf(row, "QUEST_LEVEL");
        if (n < 0 || n >= steps) continue;
        table[n].goal = intOf(row, "QUEST_OK");
        table[n].rewardType = intOf(row, "QUEST_REWARD_TYPE");
        table[n].reward = intOf(row, "QUEST_REWARD");
        if (questStepCount[kind] < steps) ++questStepCount[kind];
    }

    std::vector<ReplyFields::Pair> pairs;
    // 4. The daily-bonus table.
    if (pairsOf(r, "VALUE", pairs)) {
        size_t n = std::min(pairs.size(), std::size(dailyRewards));
        for (size_t i = 0; i < n; ++i) {
            if (pairs[i].hasFirst) dailyRewards[i].type = pairs[i].first;
            if (pairs[i].hasSecond) dailyRewards[i].amount = pairs[i].second;
        }
    }
    // 5. The shop multipliers; a later pair overwrites an earlier one.
    if (pairsOf(r, "V_I", pairs)) {
        for (const ReplyFields::Pair& p : pairs) {
            if (p.hasFirst) energyPackRate = p.first;
            if (p.hasSecond) coinPackRate = p.second;
        }
    }
    setCoinEnergyValue();
    // 6. Quest progress.
    if (pairsOf(r, "F4", pairs)) readQuestProgress(*this, pairs);
    // 7. The owned knives.
    if (pairsOf(r, "F5", pairs)) readOwnedKnives(*this, pairs);

    // 8. The server's clock: now, and the last second of its day.
    serverNow = localTimeOf(ReplyFields::readDecimal(serverDate + serverTime));
    todayEnd = localTimeOf(ReplyFields::readDecimal(serverDate + "235959"));
}

void GameScene::setCoinEnergyValue() {
    // Products beyond the int range (a hostile rate) are held at its ends.
    for (shopItem& pack : energyGoods) pack.amount = clampToInt(int64_t(pack.price) * energyPackRate);
    for (shopItem& pack : coinGoods) pack.amount = clampToInt(int64_t(pack.price) * coinPackRate);
}

// ============================================================================================
// Level curve
// ============================================================================================

int GameScene::setUserLevel(int experience) {
    float step = 5000.0f;
    float sum = 0.0f;
    int level = 1;
    for (;;) {
        step = static_cast<float>(static_cast<double>(step) * 1.04);
        sum = sum + step;
        if (experience < static_cast<int>(sum)) return level;
        if (++level >= 100) return 100;
    }
}

void GameScene::setLevelGauge() {
    int upper = levelBound(userLevel);
    int lower = userLevel > 1 ? levelBound(userLevel - 1) : 0;
    if (upper <= lower) {
        levelPercent = 0;
        return;
    }
    double perPoint = 100.0 / static_cast<float>(upper - lower);
    float into = static_cast<float>(static_cast<uint32_t>(int64_t(userXp) - lower));
    levelPercent = static_cast<float>(perPoint * into);
}

// ============================================================================================
// Economy transactions
// ============================================================================================

void GameScene::doGetChangeValue(int type, int value, int value2, int state) {
    pendingRequest = RequestProc;
    pendingProcState = state;
    nlohmann::ordered_json body = {
        {"DEVICE_TOKEN", userToken},           {"PROC_TYPE", std::to_string(type)},
        {"PROC_VALUE", std::to_string(value)}, {"PROC_VALUE2", std::to_string(value2)},
        {"PROC_STATE", std::to_string(state)}, {"USER_ID", std::string(myNickname)}};
    postRequest(*this, RequestProc, "proc.php", &body, kDefaultTag,
                &GameScene::onHttpRequestCompleteChangeValue);
}

void GameScene::parseChangeValue(const char* xml) {
    procType.clear();
    procState.clear();
    pugi::xml_document doc;
    pugi::xml_node r;
    if (!loadReply(*this, doc, xml, r)) return;

    procType = textOf(r, "PROC_TYPE");
    procState = textOf(r, "PROC_STATE");

    // The energy-full reminder follows every new energy value.
    energy = intOf(r, "USER_ENERGY");
    LocalNotification::cancel(kEnergyNotification);
    if (energy < maxEnergy) {
        int64_t delay = (int64_t(maxEnergy) - energy) * kEnergyFullSeconds;
        LocalNotification::show(energyFullText(*this).c_str(), clampToInt(delay), kEnergyNotification);
    }

    ReplyFields::copyText(myNickname, sizeof myNickname, r.child("USER_ID").text().get());
    gem = intOf(r, "USER_GEM");
    coin = intOf(r, "USER_COIN");
    userXp = capExperience(intOf(r, "USER_LEVEL"));
    userLevel = setUserLevel(userXp);
    setLevelGauge();

    std::vector<ReplyFields::Pair> pairs;
    if (pairsOf(r, "USER_ITEM", pairs)) readQuestProgress(*this, pairs);
    if (pairsOf(r, "USER_KNIFE", pairs)) {
        resetItemKnife();
        readOwnedKnives(*this, pairs);
    }
    ReplyFields::copyText(myNickname, sizeof myNickname, r.child("USER_ID").text().get());
}

void GameScene::onHttpRequestCompleteChangeValue(HttpClient*, HttpResponse* response) {
    if (!receiveReply(*this, response, [this](const char* text) { parseChangeValue(text); })) {
        if (topScreen() != ScreenTitle) setPopup(PopupNetworkError);
        return;
    }
    hideLoadingView();
    // Before the lobby (the energy credit at start-up) the stored values are the whole effect.
    if (topScreen() == ScreenTitle) return;
    if (mainView) mainView->valueUpdate();

    bool done = resultCode == "100";
    bool refused = resultCode == "101";
    // The knife chosen on the knife page, when there is a valid one.
    auto selectedKnife = [this]() -> int {
        if (!mainView || !mainView->shopSubView) return -1;
        int k = mainView->shopSubView->selectedIndex;
        return (k >= 0 && k < kKnifeKinds) ? k : -1;
    };

    switch (pendingProcState) {
        case StateNickname:
            if (!done) break;
            setUsetID(myNickname);
            onKeyReleased(KeyCode::Back, nullptr);
            return;
        case StateAdReward: {
            if (!done) break;
            const DailyReward* today = todaysDailyReward();
            int amount = today ? today->amount : 0;
            char text[64] = {};
            switch (adRewardKind) {
                case AdGem:
                    std::snprintf(text, sizeof text, "+ %d GEM.", amount);
                    break;
                case AdCoin:
                    std::snprintf(text, sizeof text, "+ %d COIN.", amount);
                    break;
                case AdEnergy:
                    std::snprintf(text, sizeof text, "+ %d ENERGY.", amount);
                    break;
                case AdEnergyOne:
                    std::snprintf(text, sizeof text, "+ %d ENERGY.", 1);
                    break;
                case AdCoin500:
                    std::snprintf(text, sizeof text, "+ %d COIN.", 500);
                    break;
                default:
                    return;
            }
            setPopup(PopupText, text);
            return;
        }
        case StateKnifeBuy: {
            int k = selectedKnife();
            if (done) {
                if (k >= 0) {
                    saveBlock.knifeIndex = k;
                    setKnife(1, k);
                    saveData();
                }
                onKeyReleased(KeyCode::Back, nullptr);
                return;
            }
            if (refused && k >= 0) {
                if (knifeItems[k].currency == PriceGems) setPopup(PopupNoGem);
                if (knifeItems[k].currency == PriceCoins) setPopup(PopupNoCoin);
                return;
            }
            break;
        }
        case StateBuyPack:
            if (done) return;
            if (refused) {
                setPopup(PopupNoGem);
                return;
            }
            break;
        case StateCoinSpin:
        case StateGemSpin:
            if (done) {
                if (mainView && mainView->luckyView) mainView->luckyView->spinStart();
                return;
            }
            if (refused) {
                setPopup(pendingProcState == StateCoinSpin ? PopupNoCoin : PopupNoGem);
                return;
            }
            break;
        default:
            // The other states (and the fee's and quest claim's redraws, which belong to their
            // screens) have nothing more to do after a "100".
            if (done) return;
            break;
    }
    setPopup(PopupNetworkError);
}

// ============================================================================================
// Profiles, rankings and offers
// ============================================================================================

void GameScene::doGetUserInfo() {}
void GameScene::onHttpRequestCompletedUserInfo(HttpClient*, HttpResponse*) {}
void GameScene::parseUserInfo(const char*) {}
void GameScene::doGetMyInfo() {}
void GameScene::onHttpRequestCompletedMyInfo(HttpClient*, HttpResponse*) {}
void GameScene::parseMyInfo(const char*) {}
void GameScene::doGetBotInfo() {}
void GameScene::onHttpRequestCompletedBotInfo(HttpClient*, HttpResponse*) {}
void GameScene::parseBotInfo(const char*) {}
void GameScene::doGetRank(int) {}
void GameScene::onHttpRequestCompletedRank(HttpClient*, HttpResponse*) {}
void GameScene::parseRank(const char*) {}
void GameScene::doGetSpecialList() {}
void GameScene::onHttpRequestCompletedSpecialList(HttpClient*, HttpResponse*) {}
void GameScene::parseSpecialList(const char*) {}
