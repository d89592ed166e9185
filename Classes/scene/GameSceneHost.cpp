// The scene's side of the host: the start-up chain that asks for the country code and the device
// identity and hands them to registration, the opening of the lobby, the host's advertising
// reports, and the effect-sound helpers.
#include <algorithm>

#include "bridge/JniBridge.h"
#include "economy/LuckyView.h"
#include "engine/Audio.h"
#include "engine/Platform.h"
#include "lobby/MainView.h"
#include "scene/GameScene.h"
#include "text/TextTable.h"

using namespace engine;

// ============================================================================================
// The start-up chain: country code, then identity, then registration
// ============================================================================================

// Runs once, on the first tick after the scene's initialisation.
void GameScene::startJAVAReady(float) {
    javaReady = 101;
    log("startJAVAReady");
    unschedule(&GameScene::startJAVAReady);
    scheduleOnce(&GameScene::getCountryCode, 0.01f);
}

void GameScene::getCountryCode(float) {
    log("getCountryCode()");
    JavaJniGetCountryCode();
}

void GameScene::returnCountryCode(const char* code, const char* second) {
    countryCode = code ? code : "";
    countryExtra = second ? second : "";
    scheduleOnce(&GameScene::getDeviceID, 0.01f);
}

void GameScene::getDeviceID(float) {
    JavaJniGetDeviceID();
}

// A null token means the host has none yet: it is asked again at once, as often as it says so.
void GameScene::returnDeviceID(const char* token, const char* accountId, const char* accountName) {
    if (!token) {
        getDeviceID(0);
        return;
    }
    deviceToken = token;
    googleId = accountId ? accountId : "";
    googleName = accountName ? accountName : "";
    doGetDeviceID();
}

// The title was touched: the lobby is built under the background, the saved knife equipped, and
// the day checked in (which may open the daily bonus over the lobby).
void GameScene::createMainView() {
    MainView* view = MainView::createView();
    if (!view) return;
    view->setContentSize(Size(720, 1280));
    view->setAnchorPoint(Vec2::ZERO);
    view->setPosition(0, 0);
    view->setData();
    backgroundSprite->addChild(view);
    mainView = view;
    setKnife(1, saveBlock.knifeIndex);
    dateCheck();
}

// ============================================================================================
// Advertising
// ============================================================================================

namespace {

// A watched rewarded ad pays what the screen that asked for it chose (adRewardKind). Kinds 1 to 3
// repeat today's daily reward; before the first check-in there is none, and an unknown kind pays
// nothing.
void payAdReward(GameScene& s) {
    const DailyReward* today = s.todaysDailyReward();
    switch (s.adRewardKind) {
        case AdGem:
            if (today) s.doGetChangeValue(ProcGem, today->amount, StateAdReward);
            break;
        case AdCoin:
            if (today) s.doGetChangeValue(ProcCoin, today->amount, StateAdReward);
            break;
        case AdEnergy:
            if (today) s.doGetChangeValue(ProcEnergy, today->amount, StateAdReward);
            break;
        case AdEnergyOne:
            s.doGetChangeValue(ProcEnergy, 1, StateAdReward);
            break;
        case AdCoin500:
            s.doGetChangeValue(ProcCoin, 500, StateAdReward);
            break;
        case AdFreeSpin:
            if (s.mainView && s.mainView->luckyView) s.mainView->luckyView->spinStart();
            break;
        default:
            break;
    }
}

}  // namespace

// adRewardKind keeps its value after a payment: each further "watched" report pays it again.
void GameScene::rcvTapjoy(int kind, int result, const char*) {
    switch (kind) {
        case TapjoyWatched:
            payAdReward(*this);
            break;
        case TapjoyClosed:
            if (loadingShown) hideLoadingView();
            break;
        case TapjoyOfferShown:
            adOfferShown = true;
            break;
        case TapjoyOfferGone:
            adOfferShown = false;
            break;
        case TapjoyAdAnswer:
        case TapjoyAdAnswerAlt:
            if (loadingShown) hideLoadingView();
            if (result != 1) {
                platform().messageBox("Today's all available ads were watched.", "Information");
            } else if (kind == TapjoyAdAnswerAlt) {
                JavaJniCallTapjoy(TapjoyAfterAnswer70, 0);
            }
            break;
        default:
            break;
    }
}

// The table holds six days; the streak's days 7 and 8 take the sixth, and day 0 (no check-in yet)
// has no reward.
const DailyReward* GameScene::todaysDailyReward() const {
    if (dailyBlock.day <= 0) return nullptr;
    return &dailyRewards[std::min(dailyBlock.day, 6) - 1];
}

// ============================================================================================
// Effect sounds
// ============================================================================================

void GameScene::stopEffectSound() {
    SimpleAudio::getInstance()->stopAllEffects();
}

void GameScene::playEffectSound(int index) {
    if (saveBlock.effectSoundOn != 1 || index < 0 || index >= kEffectSoundCount) return;
    SimpleAudio::getInstance()->playEffect(effectSoundFiles[index], false, 1.0f, 0.0f, 1.0f);
}

void GameScene::loadEffectSound(int index) {
    if (index < 0 || index >= kEffectSoundCount) return;
    SimpleAudio::getInstance()->preloadEffect(effectSoundFiles[index]);
}
