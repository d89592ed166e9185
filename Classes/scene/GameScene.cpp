// The game scene's birth and the fixed tables it fills: the shop goods, the knife catalogue, the
// lucky-wheel segments and the target's rotation profiles.
#include "scene/GameScene.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "economy/RankInfo.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/Platform.h"
#include "engine/SpriteFrame.h"
#include "text/LanguageCode.h"

using namespace engine;

GameScene* GS = nullptr;

namespace {

// --- Shop goods, in display order. Energy and coin pack amounts hold until registration, which
// sets each to its price times the server's rate. ---

const shopItem kEnergyGoods[4] = {
    {.id = 4, .image = "Energy_goods_4.png", .amount = 100, .currency = PriceGems, .price = 5},
    {.id = 3, .image = "Energy_goods_3.png", .amount = 50, .currency = PriceGems, .price = 3},
    {.id = 2, .image = "Energy_goods_2.png", .amount = 30, .currency = PriceGems, .price = 2},
    {.id = 1, .image = "Energy_goods_1.png", .amount = 10, .currency = PriceGems, .price = 1},
};

const shopItem kCoinGoods[6] = {
    {.id = 16, .image = "Coin_goods_6.png", .amount = 2000000, .currency = PriceGems, .price = 200},
    {.id = 15, .image = "Coin_goods_5.png", .amount = 900000, .currency = PriceGems, .price = 100},
    {.id = 14, .image = "Coin_goods_4.png", .amount = 400000, .currency = PriceGems, .price = 50},
    {.id = 13, .image = "Coin_goods_3.png", .amount = 200000, .currency = PriceGems, .price = 30},
    {.id = 12, .image = "Coin_goods_2.png", .amount = 60000, .currency = PriceGems, .price = 10},
    {.id = 11, .image = "Coin_goods_1.png", .amount = 10000, .currency = PriceGems, .price = 2},
};

// Gem packs are bought with money: their prices are in dollars, won and yen.
const shopItem kGemGoods[6] = {
    {.id = 26,
     .image = "Gem_goods_6.png",
     .amount = 1500,
     .currency = PriceCash,
     .priceUsd = 109.99f,
     .priceKrw = 100000,
     .priceJpy = 10000},
    {.id = 25,
     .image = "Gem_goods_5.png",
     .amount = 650,
     .currency = PriceCash,
     .priceUsd = 54.99f,
     .priceKrw = 50000,
     .priceJpy = 5000},
    {.id = 24,
     .image = "Gem_goods_4.png",
     .amount = 250,
     .currency = PriceCash,
     .priceUsd = 21.99f,
     .priceKrw = 20000,
     .priceJpy = 2000},
    {.id = 23,
     .image = "Gem_goods_3.png",
     .amount = 120,
     .currency = PriceCash,
     .priceUsd = 10.99f,
     .priceKrw = 10000,
     .priceJpy = 1000},
    {.id = 22,
     .image = "Gem_goods_2.png",
     .amount = 50,
     .currency = PriceCash,
     .priceUsd = 5.49f,
     .priceKrw = 5000,
     .priceJpy = 500},
    {.id = 21,
     .image = "Gem_goods_1.png",
     .amount = 10,
     .currency = PriceCash,
     .priceUsd = 1.09f,
     .priceKrw = 1000,
     .priceJpy = 100},
};

// The eleven knives. A knife the player owns gets price 0 and its uses from the server.
const shopItem kKnives[kKnifeKinds] = {
    {.id = 31,
     .image = "basic.png",
     .nameImage = "Name_basic.png",
     .speed = 0,
     .currency = PriceCoins,
     .price = 0,
     .hitTrim = 30,
     .usesPerBuy = 999,
     .usesLeft = 999,
     .levelNeeded = 0},
    {.id = 32,
     .image = "Stic.png",
     .nameImage = "Name_stick.png",
     .speed = 1,
     .currency = PriceCoins,
     .price = 10000,
     .hitTrim = 25,
     .usesPerBuy = 20,
     .usesLeft = 0,
     .levelNeeded = 0},
    {.id = 33,
     .image = "Ninja.png",
     .nameImage = "Name_ninja.png",
     .speed = 2,
     .currency = PriceCoins,
     .price = 50000,
     .hitTrim = 20,
     .usesPerBuy = 40,
     .usesLeft = 0,
     .levelNeeded = 5},
    {.id = 34,
     .image = "military.png",
     .nameImage = "Name_military.png",
     .speed = 5,
     .currency = PriceCoins,
     .price = 200000,
     .hitTrim = 20,
     .usesPerBuy = 50,
     .usesLeft = 0,
     .levelNeeded = 20},
    {.id = 35,
     .image = "Ice.png",
     .nameImage = "Name_Ice.png",
     .speed = 6,
     .currency = PriceCoins,
     .price = 500000,
     .hitTrim = 20,
     .usesPerBuy = 50,
     .usesLeft = 0,
     .levelNeeded = 30},
    {.id = 36,
     .image = "FishBone.png",
     .nameImage = "Name_FishBone.png",
     .speed = 5,
     .currency = PriceGems,
     .price = 10,
     .hitTrim = 30,
     .usesPerBuy = 999,
     .usesLeft = 0,
     .levelNeeded = 0},
    {.id = 37,
     .image = "Chinese.png",
     .nameImage = "Name_chinese.png",
     .speed = 6,
     .currency = PriceGems,
     .price = 20,
     .hitTrim = 30,
     .usesPerBuy = 100,
     .usesLeft = 0,
     .levelNeeded = 10},
    {.id = 38,
     .image = "Camo.png",
     .nameImage = "Name_camo.png",
     .speed = 7,
     .currency = PriceGems,
     .price = 50,
     .hitTrim = 20,
     .usesPerBuy = 100,
     .usesLeft = 0,
     .levelNeeded = 20},
    {.id = 39,
     .image = "Bee.png",
     .nameImage = "Name_bee.png",
     .speed = 8,
     .currency = PriceGems,
     .price = 70,
     .hitTrim = 15,
     .usesPerBuy = 100,
     .usesLeft = 0,
     .levelNeeded = 20},
    {.id = 40,
     .image = "zigzag.png",
     .nameImage = "Name_zigzag.png",
     .speed = 9,
     .currency = PriceGems,
     .price = 200,
     .hitTrim = 0,
     .usesPerBuy = 100,
     .usesLeft = 0,
     .levelNeeded = 40},
    {.id = 41,
     .image = "Effe.png",
     .nameImage = "Name_Effe.png",
     .speed = 10,
     .currency = PriceGems,
     .price = 250,
     .hitTrim = 0,
     .usesPerBuy = 999,
     .usesLeft = 0,
     .levelNeeded = 0},
};

// The three lucky wheels, segment by segment: id, WheelRewardType (1 energy, 2 coins, 3 gems),
// amount.
const luckyItem kFreeWheel[8] = {{1, 1, 5}, {2, 2, 500}, {3, 2, 1000}, {4, 3, 1},
                                 {5, 1, 5}, {6, 2, 500}, {7, 2, 1000}, {8, 2, 10000}};
const luckyItem kCoinWheel[8] = {{11, 1, 50}, {12, 2, 20000}, {13, 2, 15000}, {14, 2, 10000},
                                 {15, 3, 5},  {16, 1, 50},    {17, 2, 5000},  {18, 2, 1000}};
const luckyItem kGemWheel[8] = {{21, 1, 500},   {22, 2, 100000}, {23, 2, 150000}, {24, 3, 20},
                                {25, 2, 50000}, {26, 2, 30000},  {27, 3, 15},     {28, 2, 10000}};

// The target's rotation profile of each channel: the start speed, the length of a segment in
// centiseconds and the acceleration of each segment in degrees per frame, per frame.
struct RotationProfile {
    float startSpeed;
    float segmentTime;
    std::vector<float> accel;
};

std::vector<float> repeated(int count, float accel) {
    return std::vector<float>(static_cast<size_t>(count), accel);
}

std::vector<float> joined(std::initializer_list<std::vector<float>> runs) {
    std::vector<float> out;
    for (const auto& run : runs) out.insert(out.end(), run.begin(), run.end());
    return out;
}

std::vector<RotationProfile> rotationProfiles() {
    return {
        {0, 200, {0.05f, -0.05f}},
        {0, 200, {0.05f, -0.05f, -0.05f, 0.05f}},
        {0, 100, {0.1f, -0.1f}},
        {0, 100, {0.1f, -0.1f, -0.1f, 0.1f}},
        // Slow swings, then a jolt each way.
        {0, 25, joined({repeated(8, 0.05f), repeated(8, -0.05f), {1.0f, -1.0f}})},
        // Swings broken by sharp turns.
        {0, 25,
         joined({repeated(6, 0.09f),
                 {1.2f, 1.2f, -1.2f, -1.2f},
                 repeated(12, -0.09f),
                 {-1.2f, -1.2f, 1.2f, 1.2f},
                 repeated(6, 0.09f)})},
        {1, 25, {0, 0, 0, 0.5f, -0.5f}},
        {1, 20, {0, 0, 0, -0.8f, 0.8f}},
        {1, 20, {0, 0, 0, -0.8f, 0.8f}},
        {1, 20, {0, 0, 0, -0.8f, 0.8f}},
    };
}

}  // namespace

// ============================================================================================
// Birth and death
// ============================================================================================

Scene* GameScene::createScene() {
    Scene* scene = Scene::createWithPhysics();
    if (!scene) return nullptr;
    auto* layer = new (std::nothrow) GameScene();
    if (!layer) return nullptr;
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    layer->physicsWorld = scene->getPhysicsWorld();
    GS = layer;
    scene->addChild(layer);
    return scene;
}

// The members own their strings and the ranking lists; the nodes go with the node tree. GS is
// cleared so that nothing late (a host call, a worker completion) reaches a dead scene.
GameScene::~GameScene() {
    if (GS == this) GS = nullptr;
}

void GameScene::menuCloseCallback(Ref*) {}

void GameScene::onKeyPressed(KeyCode, Event*) {}

bool GameScene::init() {
    if (!Layer::init()) return false;
    resetState();
    buildCatalogues();
    registerGameScreens(screenClosers);

    screenDepth = 0;
    SimpleAudio* audio = SimpleAudio::getInstance();
    for (const char* sound : {"sound/knife_end.wav", "sound/time.wav", "sound/turn.wav"})
        audio->preloadEffect(sound);
    systemLanguage = languageCodeFromDevice(platform().systemLanguage());

    // Every picture of the game is a frame of these sheets, loaded once.
    auto* frames = SpriteFrameCache::getInstance();
    for (const char* atlas : {"image/zw_image-0001-default.plist", "image/zw_image-0002-default.plist",
                              "image/zw_image-0003-default.plist", "image/zw_image-0004-default.plist",
                              "image/knife_img-0001-default.plist"})
        frames->addSpriteFramesWithFile(atlas);

    buildHud();
    registerInput();

    // The start-up chain with the host begins on the first tick.
    schedule(&GameScene::startJAVAReady, 0.1f);
    log("call startJAVAReady");
    return true;
}

// The host flags and the match state start cleared; the ranking lists start empty.
void GameScene::resetState() {
    javaReady = -1;
    admobMode = 0;
    spareInt = 0;
    gameActive = myTurn = opponentReady = spareRoundFlag = rematchStarted = false;
    rematchByP1 = rematchByP2 = waitingNextRound = isBotFail = freeSpinAvailable = false;
    serverConnected = false;
    turnCounter = 0;
    mTargetAngle = 0;
    thrownThisTurn = botThrown = roundCount = myWins = opponentWins = knifeCount = channelIndex = 0;
    specialCount = 0;
    rankNational.clear();
    rankWorld.clear();
}

// The per-frame update, the back key, the throw (touch) and the knives' contacts.
void GameScene::registerInput() {
    scheduleUpdate();
    setKeyboardEnabled(true);
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // Priority 1: asked after the buttons and layouts in the node tree, and never swallowing.
    auto* touches = EventListenerTouchOneByOne::create();
    touches->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    dispatcher->addEventListenerWithFixedPriority(touches, 1);
    auto* contacts = EventListenerPhysicsContact::create();
    contacts->onContactBegin = [this](PhysicsContact& c) { return onContactBegin(c); };
    dispatcher->addEventListenerWithSceneGraphPriority(contacts, this);
}

// ============================================================================================
// Catalogues
// ============================================================================================

void GameScene::buildCatalogues() {
    std::copy(std::begin(kEnergyGoods), std::end(kEnergyGoods), energyGoods);
    std::copy(std::begin(kCoinGoods), std::end(kCoinGoods), coinGoods);
    std::copy(std::begin(kGemGoods), std::end(kGemGoods), gemGoods);
    std::copy(std::begin(kFreeWheel), std::end(kFreeWheel), luckyFree);
    std::copy(std::begin(kCoinWheel), std::end(kCoinWheel), luckyCoin);
    std::copy(std::begin(kGemWheel), std::end(kGemWheel), luckyGem);
    resetItemKnife();

    std::memset(profileAccel, 0, sizeof profileAccel);
    std::vector<RotationProfile> profiles = rotationProfiles();
    for (size_t p = 0; p < profiles.size() && p < std::size(profileStartSpeed); ++p) {
        const RotationProfile& profile = profiles[p];
        size_t segments = std::min(profile.accel.size(), std::size(profileAccel[p]));
        profileStartSpeed[p] = profile.startSpeed;
        profileSegmentTime[p] = profile.segmentTime;
        profileSegmentCount[p] = static_cast<int32_t>(segments);
        std::copy_n(profile.accel.begin(), segments, profileAccel[p]);
    }
}

// Restores the knife fields the catalogue defines and leaves every other field as it is.
void GameScene::resetItemKnife() {
    for (int i = 0; i < kKnifeKinds; ++i) {
        shopItem& knife = knifeItems[i];
        const shopItem& row = kKnives[i];
        knife.id = row.id;
        knife.image = row.image;
        knife.nameImage = row.nameImage;
        knife.speed = row.speed;
        knife.currency = row.currency;
        knife.price = row.price;
        knife.hitTrim = row.hitTrim;
        knife.usesPerBuy = row.usesPerBuy;
        knife.usesLeft = row.usesLeft;
        knife.levelNeeded = row.levelNeeded;
    }
}
