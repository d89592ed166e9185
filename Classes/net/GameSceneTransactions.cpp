// Economy transactions: every change of energy, coins, gems, nickname and knives goes to
// "proc.php" as a transaction type, an amount, a second value and a state code. The client never
// changes a balance itself: it stores what the reply carries, re-arms the energy-full reminder,
// redraws the lobby's numbers, and then runs what the state code asks for (the reaction table
// below), or the popup a refusal calls for.
//
// Several transactions can be out at once (the energy clock's credit during a wheel spin, say).
// Each reply is judged by the state its own request was sent with, which travels in the request's
// reply closure, never by whichever transaction was started last.
#include <cstdio>
#include <iterator>

#include "bridge/LocalNotification.h"
#include "economy/LuckyView.h"
#include "economy/QuestView.h"
#include "economy/ShopSubView.h"
#include "engine/Platform.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "net/WebRequests.h"
#include "scene/GameScene.h"
#include "ui/PopupView.h"

using namespace engine;
using network::HttpClient;
using network::HttpResponse;
using web::intOf;
using web::textOf;

namespace {

constexpr int kEnergyFullSeconds = 1800;  // energy regained per point, for the reminder's delay
constexpr int kEnergyNotification = 1;

const std::string& energyFullText(const GameScene& s) {
    switch (s.saveBlock.language) {
        case 2:
            return s.energyFullTextKo;
        case 3:
            return s.energyFullTextJa;
        case 4:
            return s.energyFullTextCh;
        default:
            return s.energyFullTextEn;
    }
}

// The energy-full reminder follows every new energy value.
void rearmEnergyReminder(GameScene& s) {
    LocalNotification::cancel(kEnergyNotification);
    if (s.energy >= s.maxEnergy) return;
    int64_t delay = (int64_t(s.maxEnergy) - s.energy) * kEnergyFullSeconds;
    LocalNotification::show(energyFullText(s).c_str(), web::clampToInt(delay), kEnergyNotification);
}

// The knife chosen on the knife page, or -1 when there is no valid one.
int selectedKnife(const GameScene& s) {
    if (!s.mainView || !s.mainView->shopSubView) return -1;
    int k = s.mainView->shopSubView->selectedIndex;
    return (k >= 0 && k < kKnifeKinds) ? k : -1;
}

// The back key closes the screen a reaction ends, when that screen is still the one on top (the
// player may have left it while the reply was on its way; the key would then close another).
void closeIfOnTop(GameScene& s, int screen) {
    if (s.topScreen() == screen) s.onKeyReleased(KeyCode::Back, nullptr);
}

using Request = GameScene::ProcRequest;

// --- What a state does after the server said "100" ---

void renamed(GameScene& s, const Request&) {
    if (s.mainView) s.mainView->showNickname(s.myNickname);
    closeIfOnTop(s, ScreenMyInfo);
}

void entryFeePaid(GameScene& s, const Request&) {
    if (s.mainView && s.mainView->homeView) s.mainView->homeView->showKnifeUses();
}

// The message names what the watched ad credited.
void adRewardCredited(GameScene& s, const Request& r) {
    char text[64] = {};
    switch (r.adRewardKind) {
        case AdGem:
            std::snprintf(text, sizeof text, "+ %d GEM.", r.adAmount);
            break;
        case AdCoin:
            std::snprintf(text, sizeof text, "+ %d COIN.", r.adAmount);
            break;
        case AdEnergy:
            std::snprintf(text, sizeof text, "+ %d ENERGY.", r.adAmount);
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
    s.setPopup(PopupText, text);
}

// The knife this purchase was for (selected when it was sent) is equipped and saved, and the knife
// page closes.
void knifeBought(GameScene& s, const Request& r) {
    if (r.knife >= 0) {
        s.saveBlock.knifeIndex = r.knife;
        s.setKnife(1, r.knife);
        s.saveData();
    }
    closeIfOnTop(s, ScreenShopKnife);
}

void questRewardPaid(GameScene& s, const Request&) {
    if (s.isOnStack(ScreenQuests) && s.mainView && s.mainView->questView) s.mainView->questView->rebuild();
}

void spinPaid(GameScene& s, const Request&) {
    if (s.mainView && s.mainView->luckyView) s.mainView->luckyView->spinStart();
}

// --- What a state does after the server refused the spend ("101"); false: the network popup ---

bool knifeRefused(GameScene& s, const Request& r) {
    if (r.knife < 0) return false;
    switch (s.knifeItems[r.knife].currency) {
        case PriceGems:
            s.setPopup(PopupNoGem);
            return true;
        case PriceCoins:
            s.setPopup(PopupNoCoin);
            return true;
        default:
            return false;  // not sold here for gems or coins: no shortage to name
    }
}

bool lacksGems(GameScene& s, const Request&) {
    s.setPopup(PopupNoGem);
    return true;
}

bool lacksCoins(GameScene& s, const Request&) {
    s.setPopup(PopupNoCoin);
    return true;
}

struct Reaction {
    int state;
    void (*done)(GameScene&, const Request&);     // after "100"; null: nothing more
    bool (*refused)(GameScene&, const Request&);  // after "101"; null: the network popup
};

// States that are not listed do nothing more after a "100" and show the network popup otherwise.
const Reaction kReactions[] = {
    {StateNickname, renamed, nullptr},          {StateEntryFee, entryFeePaid, nullptr},
    {StateBuyPack, nullptr, lacksGems},         {StateAdReward, adRewardCredited, nullptr},
    {StateKnifeBuy, knifeBought, knifeRefused}, {StateQuestReward, questRewardPaid, nullptr},
    {StateCoinSpin, spinPaid, lacksCoins},      {StateGemSpin, spinPaid, lacksGems},
};

const Reaction* reactionOf(int state) {
    for (const Reaction& r : kReactions)
        if (r.state == state) return &r;
    return nullptr;
}

}  // namespace

void GameScene::doGetChangeValue(int type, int value, int value2, int state) {
    pendingRequest = RequestProc;
    pendingProcState = state;
    ProcRequest request;
    request.state = state;
    if (state == StateKnifeBuy) request.knife = selectedKnife(*this);
    if (state == StateAdReward) {
        request.adRewardKind = adRewardKind;
        const DailyReward* today = todaysDailyReward();
        request.adAmount = today ? today->amount : 0;
    }
    nlohmann::ordered_json body = {
        {"DEVICE_TOKEN", userToken},           {"PROC_TYPE", std::to_string(type)},
        {"PROC_VALUE", std::to_string(value)}, {"PROC_VALUE2", std::to_string(value2)},
        {"PROC_STATE", std::to_string(state)}, {"USER_ID", std::string(myNickname)}};
    web::postRequest(*this, RequestProc, "proc.php", &body, web::kDefaultTag,
                     [this, request](HttpClient* client, HttpResponse* response) {
                         onHttpRequestCompleteChangeValue(client, response, request);
                     });
}

// Every reply that parses replaces the stored values, whatever its result code.
bool GameScene::parseChangeValue(const char* xml) {
    procType.clear();
    procState.clear();
    pugi::xml_document doc;
    pugi::xml_node r;
    if (!web::loadReply(*this, doc, xml, r)) return false;

    procType = textOf(r, "PROC_TYPE");
    procState = textOf(r, "PROC_STATE");
    energy = intOf(r, "USER_ENERGY");
    rearmEnergyReminder(*this);
    ReplyFields::copyText(myNickname, sizeof myNickname, r.child("USER_ID").text().get());
    gem = intOf(r, "USER_GEM");
    coin = intOf(r, "USER_COIN");
    userXp = web::capExperience(intOf(r, "USER_LEVEL"));
    userLevel = setUserLevel(userXp);
    setLevelGauge();
    if (topScreen() != ScreenTitle && mainView && mainView->homeView) mainView->homeView->showLevel();

    std::vector<ReplyFields::Pair> pairs;
    if (web::pairsOf(r, "USER_ITEM", pairs)) web::readQuestProgress(*this, pairs);
    if (web::pairsOf(r, "USER_KNIFE", pairs)) {
        resetItemKnife();
        web::readOwnedKnives(*this, pairs);
    }
    ReplyFields::copyText(myNickname, sizeof myNickname, r.child("USER_ID").text().get());
    return true;
}

void GameScene::onHttpRequestCompleteChangeValue(HttpClient*, HttpResponse* response,
                                                 const ProcRequest& request) {
    if (!web::receiveReply(*this, response, [this](const char* text) { parseChangeValue(text); })) {
        if (topScreen() != ScreenTitle) setPopup(PopupNetworkError);
        return;
    }
    hideLoadingView();
    log("proc.php: state %d, result \"%s\"", request.state, resultCode.c_str());
    // Before the lobby (the energy credit at start-up) the stored values are the whole effect.
    if (topScreen() == ScreenTitle) return;
    if (mainView) mainView->valueUpdate();

    const Reaction* reaction = reactionOf(request.state);
    if (resultCode == "100") {
        if (reaction && reaction->done) reaction->done(*this, request);
        return;
    }
    if (resultCode == "101" && reaction && reaction->refused && reaction->refused(*this, request)) return;
    setPopup(PopupNetworkError);
}
