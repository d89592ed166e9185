// Device registration, the game's login: the host's identity goes to "device.php"; the reply names
// the player (the user token) and brings the whole starting state of the session. When the server
// accepts the device, the save files are read, the energy regained while away is credited and the
// title screen shows.
#include <algorithm>
#include <ctime>
#include <iterator>
#include <string>

#include "engine/Platform.h"
#include "lobby/TitleView.h"
#include "net/WebRequests.h"
#include "scene/GameScene.h"

using namespace engine;
using network::HttpClient;
using network::HttpResponse;
using web::intOf;
using web::textOf;

namespace {

// The match server carries the player's id in a 40-byte field with its terminating zero.
constexpr size_t kMaxUserToken = sizeof(GameScene::myId) - 1;

// The calendar fields of an eight-digit date (yyyymmdd) and a six-digit time (hhmmss), or false
// when they are not a real date and time of the years 1970 to 9999.
bool calendarOf(const std::string& date, const std::string& time, std::tm& t) {
    auto digits = [](const std::string& text, size_t count) {
        return text.size() == count && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(date, 8) || !digits(time, 6)) return false;
    int year = std::stoi(date.substr(0, 4)), month = std::stoi(date.substr(4, 2)),
        day = std::stoi(date.substr(6, 2));
    int hour = std::stoi(time.substr(0, 2)), minute = std::stoi(time.substr(2, 2)),
        second = std::stoi(time.substr(4, 2));
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || month < 1 || month > 12) return false;
    int monthDays = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day < 1 || day > monthDays || hour > 23 || minute > 59 || second > 59) return false;
    t = std::tm{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;  // daylight saving off
    return true;
}

// The quest table of a kind (0 shop, 1 battles, 2 levels, 3 ads) and its number of steps.
QuestStep* questTable(GameScene& s, int kind, int* steps) {
    switch (kind) {
        case 0:
            *steps = static_cast<int>(std::size(s.questShop));
            return s.questShop;
        case 1:
            *steps = static_cast<int>(std::size(s.questBattle));
            return s.questBattle;
        case 2:
            *steps = static_cast<int>(std::size(s.questLevel));
            return s.questLevel;
        case 3:
            *steps = static_cast<int>(std::size(s.questAd));
            return s.questAd;
        default:
            *steps = 0;
            return nullptr;
    }
}

// The player's values, the notice, the notification texts and the advertising switch, in the
// reply's order. Experience is capped, then gives the level and its gauge.
void readProfile(GameScene& s, const pugi::xml_node& r, const std::string& token) {
    s.replyA = textOf(r, "A");
    s.userToken = token;
    s.serverDate = textOf(r, "DATE");
    s.serverTime = textOf(r, "TIME");
    s.appVersion = textOf(r, "VERSION");
    ReplyFields::copyText(s.myNickname, sizeof s.myNickname, r.child("C").text().get());
    s.userXp = web::capExperience(intOf(r, "D"));
    s.userLevel = s.setUserLevel(s.userXp);
    s.setLevelGauge();
    s.energy = intOf(r, "F1");
    s.coin = intOf(r, "F2");
    s.gem = intOf(r, "F3");
    s.replyH = intOf(r, "H");
    s.replyI = intOf(r, "I");
    s.maxEnergy = intOf(r, "J");
    s.replyK = intOf(r, "K");
    s.replyM = intOf(r, "M");
    s.replyMDigits[0] = s.replyM / 1000;
    s.replyMDigits[1] = s.replyM % 1000 / 100;
    s.replyMDigits[2] = s.replyM % 100 / 10;
    s.replyMDigits[3] = s.replyM % 10;
    s.replyL = intOf(r, "L");
    s.linkYn = intOf(r, "LINKYN");
    s.linkUrl = textOf(r, "LINKURL");
    s.noticeTitle = textOf(r, "NOTICE_T");
    s.noticeMessage = textOf(r, "NOTICE_M");
    s.replyN = intOf(r, "N");
    s.energyFullTextKo = textOf(r, "N_M_KO");
    s.energyFullTextEn = textOf(r, "N_M_EN");
    s.energyFullTextJa = textOf(r, "N_M_JA");
    s.energyFullTextCh = textOf(r, "N_M_CH");
    s.replyO = intOf(r, "O");
    s.admobMode = intOf(r, "ADMOB");
}

// Each QUEST_LIST row fills the step of its kind's table that it names. A row for a kind or step
// outside the tables is skipped, and a kind never counts more rows than its table has steps.
void readQuestTables(GameScene& s, const pugi::xml_node& r) {
    std::fill(std::begin(s.questStepCount), std::end(s.questStepCount), 0);
    for (pugi::xml_node row = r.child("QUEST_LIST").child("DATA"); row; row = row.next_sibling("DATA")) {
        int kind = intOf(row, "QUEST_INDEX");
        int steps = 0;
        QuestStep* table = questTable(s, kind, &steps);
        if (!table) continue;
        int n = intOf(row, "QUEST_LEVEL");
        if (n < 0 || n >= steps) continue;
        table[n].goal = intOf(row, "QUEST_OK");
        table[n].rewardType = intOf(row, "QUEST_REWARD_TYPE");
        table[n].reward = intOf(row, "QUEST_REWARD");
        if (s.questStepCount[kind] < steps) ++s.questStepCount[kind];
    }
}

// The pair lists: the daily-bonus table (VALUE), the shop multipliers (V_I; a later pair
// overwrites an earlier one), the quest progress (F4) and the owned knives (F5).
void readPairLists(GameScene& s, const pugi::xml_node& r) {
    std::vector<ReplyFields::Pair> pairs;
    if (web::pairsOf(r, "VALUE", pairs)) {
        size_t n = std::min(pairs.size(), std::size(s.dailyRewards));
        for (size_t i = 0; i < n; ++i) {
            if (pairs[i].hasFirst) s.dailyRewards[i].type = pairs[i].first;
            if (pairs[i].hasSecond) s.dailyRewards[i].amount = pairs[i].second;
        }
    }
    if (web::pairsOf(r, "V_I", pairs)) {
        for (const ReplyFields::Pair& p : pairs) {
            if (p.hasFirst) s.energyPackRate = p.first;
            if (p.hasSecond) s.coinPackRate = p.second;
        }
    }
    s.setCoinEnergyValue();
    if (web::pairsOf(r, "F4", pairs)) web::readQuestProgress(s, pairs);
    if (web::pairsOf(r, "F5", pairs)) web::readOwnedKnives(s, pairs);
}

// The server's clock, as local time: now, and the last second of its day. A date or time that is
// not a real one is not applied: the save files then take the device's clock instead (readData2),
// so nothing derived from it is ever stored.
void readServerClock(GameScene& s) {
    std::tm now{}, dayEnd{};
    s.serverClockBad =
        !calendarOf(s.serverDate, s.serverTime, now) || !calendarOf(s.serverDate, "235959", dayEnd);
    if (s.serverClockBad) {
        log("registration reply: DATE and TIME are not a real date and time; the device's clock is used");
        return;
    }
    s.serverNow = static_cast<int64_t>(platform().makeLocalTime(now));
    s.todayEnd = static_cast<int64_t>(platform().makeLocalTime(dayEnd));
}

}  // namespace

void GameScene::doGetDeviceID() {
    nlohmann::ordered_json body = {{"DEVICE_TOKEN", deviceToken},
                                   {"GOOGLE_ID", googleId},
                                   {"GOOGLE_NAME", googleName},
                                   {"COUNTRY_CODE", countryCode},
                                   {"APP_TARGET", web::kAppTarget}};
    web::postRequest(*this, RequestDevice, "device.php", &body, web::kDefaultTag,
                     &GameScene::onHttpRequestCompletedDeviceID);
}

void GameScene::onHttpRequestCompletedDeviceID(HttpClient*, HttpResponse* response) {
    if (!web::receiveReply(*this, response, [this](const char* text) { parseDeviceID(text); })) {
        platform().messageBox(web::kNetworkMessage, web::kNetworkTitle);
        return;
    }
    if (resultCode != "100") {
        hideLoadingView();
        platform().messageBox(web::kNetworkMessage, web::kNetworkTitle);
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
    if (!web::loadReply(*this, doc, xml, r)) return;

    // The user token is the player's id on the match server too; one that does not fit there is
    // refused whole rather than cut into someone else's id.
    std::string token = textOf(r, "USER_TOKEN");
    if (token.size() > kMaxUserToken) {
        log("registration reply refused: the user token is longer than %zu characters", kMaxUserToken);
        resultCode.clear();
        return;
    }
    readProfile(*this, r, token);
    readQuestTables(*this, r);
    readPairLists(*this, r);
    readServerClock(*this);
}

// Products beyond the int range (a hostile rate) are held at its ends.
void GameScene::setCoinEnergyValue() {
    for (shopItem& pack : energyGoods) pack.amount = web::clampToInt(int64_t(pack.price) * energyPackRate);
    for (shopItem& pack : coinGoods) pack.amount = web::clampToInt(int64_t(pack.price) * coinPackRate);
}
