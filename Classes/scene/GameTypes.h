// Records and codes shared by the whole game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// --- Catalogue ---

// Currency of a shopItem's price.
enum PriceCurrency : int32_t {
    PriceGems = 1,
    PriceCoins = 2,
    PriceCash = 3,
};

// One catalogue record: a pack (ids 1..10 energy, 11..20 coins, 21..30 gems) or a knife
// (ids 31..100). A knife is addressed everywhere else by its index in knifeItems.
struct shopItem {
    int32_t id = 0;
    std::string image{};
    std::string nameImage{};
    int32_t speed = 0;
    int32_t amount = 0;
    int32_t spare1 = 0;
    int32_t currency = 0;
    int32_t price = 0;
    float priceUsd = 0;
    int32_t priceKrw = 0;
    int32_t priceJpy = 0;
    int32_t spare2 = 0, spare3 = 0;
    int32_t hitTrim = 0;
    int32_t usesPerBuy = 0;
    int32_t usesLeft = 0;
    int32_t levelNeeded = 0;
};

constexpr int kKnifeCatalogueSize = 30;
constexpr int kKnifeKinds = 11;      // entries 0..10 of knifeItems are real knives
constexpr int kUnlimitedUses = 999;  // usesPerBuy / usesLeft meaning "no limit"

// One special offer from the web API.
struct specialItem {
    int32_t index = 0;
    int32_t item1Type = 0, item1Value = 0;
    int32_t item2Type = 0, item2Value = 0;
    int32_t item3Type = 0, item3Value = 0;
    int32_t totalPrice = 0;
    int32_t salePer = 0;
};

// One segment of the lucky wheel.
struct luckyItem {
    int32_t id = 0;
    int32_t type = 0;  // WheelRewardType
    int32_t amount = 0;
};

// --- Tables from the registration reply ---

struct QuestStep {
    int32_t goal = 0;
    int32_t rewardType = 0;  // QuestRewardType
    int32_t reward = 0;
};

struct DailyReward {
    int32_t type = 0;  // DailyRewardType: 1 gems, 2 coins, 3 energy
    int32_t amount = 0;
};

struct QuestProgress {
    int32_t step = 0;
    int32_t progress = 0;
};

// --- Save images (written to disk exactly as they lie in memory) ---

// "game4.dat": the local profile and options, bound to the device token.
struct SaveBlock {
    uint8_t reserved0;
    char ownerToken[263];
    int32_t optionSwitch3;
    int32_t optionSwitch1;
    int32_t effectSoundOn;
    int32_t language;  // LanguageCode
    int32_t knifeIndex;
    int32_t reserved[5];
    uint8_t spare[16];
    int32_t rated;
    int32_t reserved2;
    int64_t lastEnergyTime;
};
static_assert(sizeof(SaveBlock) == 336, "game4.dat is 336 bytes");
static_assert(offsetof(SaveBlock, ownerToken) == 1 && offsetof(SaveBlock, optionSwitch3) == 264 &&
                  offsetof(SaveBlock, language) == 276 && offsetof(SaveBlock, knifeIndex) == 280 &&
                  offsetof(SaveBlock, spare) == 304 && offsetof(SaveBlock, rated) == 320 &&
                  offsetof(SaveBlock, lastEnergyTime) == 328,
              "game4.dat layout");

// "game3.dat": the daily check-in streak and the clock offset.
struct DailyBlock {
    int32_t day;
    int32_t lastCheckDay;
    int32_t clockOffset;
};
static_assert(sizeof(DailyBlock) == 12, "game3.dat is 12 bytes");

// --- Navigation ---

enum ScreenId : int32_t {
    ScreenTitle = 0,
    ScreenHome = 1,
    ScreenShop = 2,
    ScreenRank = 3,
    ScreenMoreGames = 4,
    ScreenPopup = 5,
    ScreenChannels = 11,
    ScreenMatching = 12,
    ScreenInMatch = 13,
    ScreenResult = 14,
    ScreenMyInfo = 15,
    ScreenDailyBonus = 16,
    ScreenOptions = 17,
    ScreenQuests = 18,
    ScreenShopEnergy = 21,
    ScreenShopCoin = 22,
    ScreenShopGem = 23,
    ScreenShopKnife = 24,
    ScreenLucky = 25,
    ScreenSpecial = 26,
};

constexpr int kScreenStackSize = 10;
constexpr int kScreenIdLimit = 27;  // ids are 0..26

// --- Advertising ---

// What a watched rewarded ad pays.
enum AdRewardKind : int32_t {
    AdGem = 1,
    AdCoin = 2,
    AdEnergy = 3,
    AdEnergyOne = 4,
    AdCoin500 = 5,
    AdFreeSpin = 6,
};

// Codes the game passes to the host's ad call.
enum TapjoyCall : int32_t {
    TapjoyMatchmaking = 20,
    TapjoyResultLeft = 21,
    TapjoyRewardedAd = 31,
    TapjoyRewardedAdAlt = 71,
    TapjoyAfterAnswer70 = 72,
};

// Reports of the host about advertising (the kind passed to rcvTapjoy).
enum TapjoyResult : int32_t {
    TapjoyWatched = 9,
    TapjoyClosed = 10,
    TapjoyOfferShown = 20,
    TapjoyOfferGone = 21,
    TapjoyAdAnswer = 30,
    TapjoyAdAnswerAlt = 70,
};

// --- Web API ---

// Transaction types of doGetChangeValue (PROC_TYPE).
enum ProcType : int32_t {
    ProcBuyEnergy = 1,
    ProcBuyCoin = 2,
    ProcCoin = 3,
    ProcEnergy = 4,
    ProcNickname = 6,
    ProcGem = 7,
    ProcKnifeByGem = 16,
    ProcKnifeByCoin = 17,
    ProcSpecial = 18,
};

// What the transaction reply handler does after the server answered (PROC_STATE).
enum ProcState : int32_t {
    StateNoShow = -1,
    StateWheelPrize = 0,
    StateNickname = 1,
    StateEnergyRegen = 2,
    StateEntryFee = 3,
    StateWin = 4,
    StateLose = 5,
    StateBuyPack = 6,
    StateGemPack = 7,
    StateDailyBonus = 8,
    StateAdReward = 10,
    StateRateReward = 15,
    StateKnifeBuy = 17,
    StateSpecialBuy = 18,
    StateQuestReward = 19,
    StateCoinSpin = 20,
    StateGemSpin = 21,
};

// The kind of the web request last started (pendingRequest).
enum RequestKind : int32_t {
    RequestDone = 10,
    RequestDevice = 20,
    RequestInfo = 30,
    RequestProc = 40,
    RequestRank = 50,
    RequestSpecial = 60,
};

// --- Knives ---

enum KnifeState : int32_t {
    KnifeHidden = 0,
    KnifeReady = 1,
    KnifeFlying = 2,
    KnifeStuck = 3,
    KnifeIncoming = 4,
    KnifeIncomingFlying = 5,
};
