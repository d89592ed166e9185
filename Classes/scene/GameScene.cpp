// The game scene: start-up, catalogues, the in-match HUD, the screen stack and the back key, the
// start-up chain with the host, the save files, the daily check-in and energy regeneration.
#include "scene/GameScene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "bridge/JniBridge.h"
#include "economy/DateCheckView.h"
#include "economy/LuckyView.h"
#include "economy/QuestView.h"
#include "economy/RankInfo.h"
#include "economy/RankView.h"
#include "economy/ShopMainView.h"
#include "economy/ShopSpecialView.h"
#include "economy/ShopSubView.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Platform.h"
#include "engine/SpriteFrame.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "lobby/MoreGamesView.h"
#include "lobby/MyInfoView.h"
#include "lobby/OptionView.h"
#include "match/MatchView.h"
#include "match/MiniKnifeCountView.h"
#include "match/PlayerView.h"
#include "match/ResultView.h"
#include "scene/KnifeSprite.h"
#include "text/LanguageCode.h"
#include "text/TextTable.h"
#include "ui/CustomButton.h"
#include "ui/LoadingView.h"
#include "ui/PopupView.h"

using namespace engine;

GameScene* GS = nullptr;

namespace {

constexpr int kBackKey = 6;
constexpr int64_t kDaySeconds = 86400;
constexpr int kEnergyPeriod = 1801;

// Removes a screen view from the lobby with clean-up and forgets the pointer.
template <class View>
void removeView(View*& view) {
    if (!view) return;
    view->removeFromParent();
    view = nullptr;
}

}  // namespace

// ============================================================================================
// Start-up and life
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

    // 2. Flags and match state.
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

    // 3.-6. Fixed tables.
    buildCatalogues();

    // 7.-9.
    screenDepth = 0;
    SimpleAudio* audio = SimpleAudio::getInstance();
    audio->preloadEffect("sound/knife_end.wav");
    audio->preloadEffect("sound/time.wav");
    audio->preloadEffect("sound/turn.wav");
    systemLanguage = languageCodeFromDevice(platform().systemLanguage());

    // 10. The sprite sheets.
    auto* frames = SpriteFrameCache::getInstance();
    for (const char* atlas : {"image/zw_image-0001-default.plist", "image/zw_image-0002-default.plist",
                              "image/zw_image-0003-default.plist", "image/zw_image-0004-default.plist",
                              "image/knife_img-0001-default.plist"})
        frames->addSpriteFramesWithFile(atlas);

    // 11. The nodes.
    buildHud();

    // 12.-14. Input.
    scheduleUpdate();
    setKeyboardEnabled(true);
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    auto* touches = EventListenerTouchOneByOne::create();
    touches->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    dispatcher->addEventListenerWithFixedPriority(touches, 1);
    auto* contacts = EventListenerPhysicsContact::create();
    contacts->onContactBegin = [this](PhysicsContact& c) { return onContactBegin(c); };
    dispatcher->addEventListenerWithSceneGraphPriority(contacts, this);

    // 15. The start-up chain.
    schedule(&GameScene::startJAVAReady, 0.1f);
    log("call startJAVAReady");
    return true;
}

// ============================================================================================
// Catalogues
// ============================================================================================

void GameScene::buildCatalogues() {
    struct Pack {
        int id;
        const char* image;
        int amount;
        int price;
    };
    static const Pack energy[4] = {{4, "Energy_goods_4.png", 100, 5},
                                   {3, "Energy_goods_3.png", 50, 3},
                                   {2, "Energy_goods_2.png", 30, 2},
                                   {1, "Energy_goods_1.png", 10, 1}};
    static const Pack coins[6] = {
        {16, "Coin_goods_6.png", 2000000, 200}, {15, "Coin_goods_5.png", 900000, 100},
        {14, "Coin_goods_4.png", 400000, 50},   {13, "Coin_goods_3.png", 200000, 30},
        {12, "Coin_goods_2.png", 60000, 10},    {11, "Coin_goods_1.png", 10000, 2}};
    for (int i = 0; i < 4; ++i) {
        energyGoods[i] = shopItem{};
        energyGoods[i].id = energy[i].id;
        energyGoods[i].image = energy[i].image;
        energyGoods[i].amount = energy[i].amount;
        energyGoods[i].currency = PriceGems;
        energyGoods[i].price = energy[i].price;
    }
    for (int i = 0; i < 6; ++i) {
        coinGoods[i] = shopItem{};
        coinGoods[i].id = coins[i].id;
        coinGoods[i].image = coins[i].image;
        coinGoods[i].amount = coins[i].amount;
        coinGoods[i].currency = PriceGems;
        coinGoods[i].price = coins[i].price;
    }
    struct Gem {
        int id;
        const char* image;
        int amount;
        float usd;
        int krw, jpy;
    };
    static const Gem gems[6] = {{26, "Gem_goods_6.png", 1500, 109.99f, 100000, 10000},
                                {25, "Gem_goods_5.png", 650, 54.99f, 50000, 5000},
                                {24, "Gem_goods_4.png", 250, 21.99f, 20000, 2000},
                                {23, "Gem_goods_3.png", 120, 10.99f, 10000, 1000},
                                {22, "Gem_goods_2.png", 50, 5.49f, 5000, 500},
                                {21, "Gem_goods_1.png", 10, 1.09f, 1000, 100}};
    for (int i = 0; i < 6; ++i) {
        gemGoods[i] = shopItem{};
        gemGoods[i].id = gems[i].id;
        gemGoods[i].image = gems[i].image;
        gemGoods[i].amount = gems[i].amount;
        gemGoods[i].currency = PriceCash;
        gemGoods[i].price = 0;
        gemGoods[i].priceUsd = gems[i].usd;
        gemGoods[i].priceKrw = gems[i].krw;
        gemGoods[i].priceJpy = gems[i].jpy;
    }

    // The three lucky wheels: id / type (1 energy, 2 coins, 3 gems) / amount.
    static const luckyItem freeWheel[8] = {{1, 1, 5}, {2, 2, 500}, {3, 2, 1000}, {4, 3, 1},
                                           {5, 1, 5}, {6, 2, 500}, {7, 2, 1000}, {8, 2, 10000}};
    static const luckyItem coinWheel[8] = {{11, 1, 50}, {12, 2, 20000}, {13, 2, 15000}, {14, 2, 10000},
                                           {15, 3, 5},  {16, 1, 50},    {17, 2, 5000},  {18, 2, 1000}};
    static const luckyItem gemWheel[8] = {{21, 1, 500},   {22, 2, 100000}, {23, 2, 150000}, {24, 3, 20},
                                          {25, 2, 50000}, {26, 2, 30000},  {27, 3, 15},     {28, 2, 10000}};
    std::copy(std::begin(freeWheel), std::end(freeWheel), luckyFree);
    std::copy(std::begin(coinWheel), std::end(coinWheel), luckyCoin);
    std::copy(std::begin(gemWheel), std::end(gemWheel), luckyGem);

    resetItemKnife();

    // The target's rotation profile of each channel: start speed, segment length in
    // centiseconds, and the acceleration of each segment (degrees per frame, per frame).
    std::memset(profileAccel, 0, sizeof profileAccel);
    auto profile = [&](int p, float start, float length, std::vector<float> accel) {
        profileStartSpeed[p] = start;
        profileSegmentTime[p] = length;
        profileSegmentCount[p] = static_cast<int32_t>(accel.size());
        for (size_t s = 0; s < accel.size() && s < 50; ++s) profileAccel[p][s] = accel[s];
    };
    auto times = [](int n, float v) { return std::vector<float>(static_cast<size_t>(n), v); };
    auto join = [](std::initializer_list<std::vector<float>> parts) {
        std::vector<float> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    profile(0, 0, 200, {0.05f, -0.05f});
    profile(1, 0, 200, {0.05f, -0.05f, -0.05f, 0.05f});
    profile(2, 0, 100, {0.1f, -0.1f});
    profile(3, 0, 100, {0.1f, -0.1f, -0.1f, 0.1f});
    profile(4, 0, 25, join({times(8, 0.05f), times(8, -0.05f), {1.0f, -1.0f}}));
    profile(5, 0, 25,
            join({times(6, 0.09f),
                  {1.2f, 1.2f, -1.2f, -1.2f},
                  times(12, -0.09f),
                  {-1.2f, -1.2f, 1.2f, 1.2f},
                  times(6, 0.09f)}));
    profile(6, 1, 25, {0, 0, 0, 0.5f, -0.5f});
    profile(7, 1, 20, {0, 0, 0, -0.8f, 0.8f});
    profile(8, 1, 20, {0, 0, 0, -0.8f, 0.8f});
    profile(9, 1, 20, {0, 0, 0, -0.8f, 0.8f});
}

void GameScene::resetItemKnife() {
    struct Knife {
        int id;
        const char* image;
        const char* nameImage;
        int speed, currency, price, hitTrim, usesPerBuy, usesLeft, levelNeeded;
    };
    static const Knife table[kKnifeKinds] = {
        {31, "basic.png", "Name_basic.png", 0, PriceCoins, 0, 30, 999, 999, 0},
        {32, "Stic.png", "Name_stick.png", 1, PriceCoins, 10000, 25, 20, 0, 0},
        {33, "Ninja.png", "Name_ninja.png", 2, PriceCoins, 50000, 20, 40, 0, 5},
        {34, "military.png", "Name_military.png", 5, PriceCoins, 200000, 20, 50, 0, 20},
        {35, "Ice.png", "Name_Ice.png", 6, PriceCoins, 500000, 20, 50, 0, 30},
        {36, "FishBone.png", "Name_FishBone.png", 5, PriceGems, 10, 30, 999, 0, 0},
        {37, "Chinese.png", "Name_chinese.png", 6, PriceGems, 20, 30, 100, 0, 10},
        {38, "Camo.png", "Name_camo.png", 7, PriceGems, 50, 20, 100, 0, 20},
        {39, "Bee.png", "Name_bee.png", 8, PriceGems, 70, 15, 100, 0, 20},
        {40, "zigzag.png", "Name_zigzag.png", 9, PriceGems, 200, 0, 100, 0, 40},
        {41, "Effe.png", "Name_Effe.png", 10, PriceGems, 250, 0, 999, 0, 0},
    };
    for (int i = 0; i < kKnifeKinds; ++i) {
        shopItem& k = knifeItems[i];
        const Knife& t = table[i];
        k.id = t.id;
        k.image = t.image;
        k.nameImage = t.nameImage;
        k.speed = t.speed;
        k.currency = t.currency;
        k.price = t.price;
        k.hitTrim = t.hitTrim;
        k.usesPerBuy = t.usesPerBuy;
        k.usesLeft = t.usesLeft;
        k.levelNeeded = t.levelNeeded;
    }
}

// ============================================================================================
// The HUD, built once
// ============================================================================================

void GameScene::buildHud() {
    const Vec2 targetCentre(360, 706);

    backgroundSprite = Sprite::createWithSpriteFrameName("Bg.png");
    if (!backgroundSprite) backgroundSprite = Sprite::create();
    backgroundSprite->setContentSize(Size(720, 1280));
    backgroundSprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    backgroundSprite->setPosition(360, 640);
    addChild(backgroundSprite);

    matchLayer = Node::create();
    matchLayer->setContentSize(Size(720, 1280));
    matchLayer->setAnchorPoint(Vec2::ZERO);
    matchLayer->setPosition(0, 0);
    matchLayer->setVisible(false);
    addChild(matchLayer);

    targetHolder = Node::create();
    targetHolder->setContentSize(Size(720, 1280));
    targetHolder->setAnchorPoint(Vec2(0.5f, 0.5515625f));
    targetHolder->setPosition(targetCentre);
    matchLayer->addChild(targetHolder);

    // A frame that the sheets lack leaves an empty sprite in its place, so the HUD is whole.
    auto sprite = [](const char* frame) {
        Sprite* s = Sprite::createWithSpriteFrameName(frame);
        return s ? s : Sprite::create();
    };

    centerLight = sprite("center_light.png");
    centerLight->setContentSize(Size(720, 1280));
    centerLight->setAnchorPoint(Vec2(0.5f, 0.5515625f));
    centerLight->setPosition(targetCentre);
    centerLight->setVisible(false);
    targetHolder->addChild(centerLight);

    knifeImage = "basic.png";
    knifeNameImage = "Name_basic.png";
    knifeSpeedBonus = 0;
    for (int i = 0; i < 100; ++i) {
        KnifeSprite* knife = KnifeSprite::createKnifeSprite(knifeImage);
        if (!knife) knife = KnifeSprite::createEmptyKnife();
        knife->angle = 0;
        knife->failed = false;
        knife->setVisible(false);
        knife->setTag(i);
        knife->setState(KnifeHidden);
        targetHolder->addChild(knife);
        knives[i] = knife;
    }

    targetSprite = sprite("target_1.png");
    targetSprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    targetSprite->setPosition(targetCentre);
    targetSprite->setVisible(false);
    targetHolder->addChild(targetSprite);

    countNumberSprite = sprite("Count_number_9.png");
    countNumberSprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    countNumberSprite->setPosition(targetCentre);
    countNumberSprite->setVisible(false);
    targetHolder->addChild(countNumberSprite, 1000);

    waitingSprite = sprite("waiting_bg.png");
    waitingSprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    waitingSprite->setPosition(360, 640);
    waitingSprite->setVisible(false);
    Sprite* waitingText = sprite("text_waiting.png");
    waitingText->setAnchorPoint(Vec2::ZERO);
    waitingText->setPosition(0, 0);
    waitingSprite->addChild(waitingText);
    targetHolder->addChild(waitingSprite, 1000);

    resultTextSprite = Sprite::create();
    resultTextSprite->setAnchorPoint(Vec2(0.5f, 0));
    resultTextSprite->setPosition(360, 0);
    resultTextSprite->setVisible(false);
    targetHolder->addChild(resultTextSprite, 1000);

    timeOverSprite = sprite("text_timeover.png");
    timeOverSprite->setAnchorPoint(Vec2(0.5f, 0));
    timeOverSprite->setPosition(360, 0);
    timeOverSprite->setVisible(false);
    targetHolder->addChild(timeOverSprite, 1000);

    infoLabel = Label::createWithSystemFont("", "", 70);
    infoLabel->setTextColor(Color4B::WHITE);
    infoLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
    infoLabel->setPosition(360, 1000);
    infoLabel->setVisible(false);
    matchLayer->addChild(infoLabel, 1000);

    playerView = PlayerView::createView();
    playerView->setAnchorPoint(Vec2::ZERO);
    playerView->setPosition(0, 0);
    playerView->setData();
    playerView->setVisible(false);
    matchLayer->addChild(playerView);

    miniKnifeCountView = MiniKnifeCountView::createView();
    miniKnifeCountView->setAnchorPoint(Vec2::ZERO);
    miniKnifeCountView->setPosition(0, 0);
    miniKnifeCountView->setData();
    miniKnifeCountView->setVisible(false);
    matchLayer->addChild(miniKnifeCountView);

    emoticonBg = sprite("emoticon_bg.png");
    emoticonBg->setAnchorPoint(Vec2::ZERO);
    emoticonBg->setPosition(587, 146);
    emoticonBg->setScaleY(0);
    matchLayer->addChild(emoticonBg);

    struct EmoticonButton {
        const char* frame;
        Vec2 at;
        int tag;
        bool onPanel, shown;
    };
    static const EmoticonButton buttons[6] = {
        {"emoticon_angry_s.png", {14, 333}, 10, true, true},
        {"emoticon_sad_s.png", {14, 227}, 20, true, true},
        {"emoticon_wow_s.png", {14, 120}, 30, true, true},
        {"emoticon_smile_s.png", {14, 14}, 40, true, true},
        {"emoticon_btn_open.png", {603, 51}, 50, false, false},
        {"emoticon_btn_close.png", {603, 51}, 60, false, false},
    };
    for (int i = 0; i < 6; ++i) {
        const EmoticonButton& b = buttons[i];
        CustomButton* button =
            CustomButton::createButton(b.frame, b.frame, "", ui::Widget::TextureResType::PLIST);
        button->setAnchorPoint(Vec2::ZERO);
        button->setPositionM(b.at);
        button->addTouchEventListener([this](Ref* s, ui::Widget::TouchEventType t) { touchEvent(s, t); });
        button->setPressedActionEnabled(true);
        button->setTag(b.tag);
        button->setVisible(b.shown);
        (b.onPanel ? static_cast<Node*>(emoticonBg) : matchLayer)->addChild(button);
        emoticonButtons[i] = button;
    }

    warningLayer = ui::Layout::create();
    warningLayer->setContentSize(Size(720, 1280));
    warningLayer->setPosition(0, 0);
    warningLayer->setAnchorPoint(Vec2::ZERO);
    warningLayer->setTouchEnabled(false);
    warningLayer->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
    warningLayer->setBackGroundColor(Color3B(255, 0, 0));
    warningLayer->setBackGroundColorOpacity(70);
    warningLayer->setOpacity(0);
    warningLayer->setVisible(false);
    matchLayer->addChild(warningLayer);

    loadingView = LoadingView::createLoadingView();
    loadingView->setContentSize(Size(720, 1280));
    loadingView->setAnchorPoint(Vec2::ZERO);
    loadingView->setPosition(0, 0);
    loadingView->setVisible(true);
    addChild(loadingView, 3000);
}

// ============================================================================================
// Screen stack, back key and popups
// ============================================================================================

// The stack keeps ten entries, depth 0..9: a push on a full stack replaces the top, and nothing
// ever pops below the bottom entry.
void GameScene::pushScreen(int id) {
    if (screenDepth < kScreenStackSize - 1) ++screenDepth;
    screenStack[screenDepth] = id;
}

void GameScene::replaceTopScreen(int id) {
    screenStack[screenDepth] = id;
}

void GameScene::setSlotScreen(int id) {
    screenDepth = screenStack[1] == ScreenChannels ? 2 : 1;
    screenStack[screenDepth] = id;
}

void GameScene::setShopScreen(int id) {
    int top = topScreen();
    if (top >= ScreenShopEnergy && top <= ScreenSpecial)
        replaceTopScreen(id);
    else
        pushScreen(id);
}

void GameScene::popScreen() {
    if (screenDepth > 0) --screenDepth;
}

void GameScene::onKeyReleased(KeyCode keyCode, Event*) {
    if (static_cast<int>(keyCode) != kBackKey) return;
    if (topScreen() == ScreenHome) {
        setPopup(PopupExit);
        return;
    }
    if (screenDepth == 0) return;  // the title screen: nothing to go back to

    int popped = topScreen();
    int poppedIndex = screenDepth;
    popScreen();
    HomeView* home = mainView ? mainView->homeView : nullptr;
    if (topScreen() == ScreenHome && home) home->checkQuest();

    switch (popped) {
        case ScreenShop:
        case ScreenRank:
        case ScreenMoreGames:
            if (mainView) {
                if (popped == ScreenRank) removeView(mainView->rankView);
                if (popped == ScreenMoreGames) removeView(mainView->moreGamesView);
                mainView->menuHomeCallback(nullptr);
                if (topScreen() != ScreenHome) mainView->setHomeBtn(0);
            }
            break;
        case ScreenPopup:
            closePopupOnTop();
            if (topScreen() == ScreenMatching) popScreen();
            if (topScreen() == ScreenResult) popScreen();
            break;
        case ScreenChannels:
            if (home) {
                if (home->homePanel) home->homePanel->setVisible(true);
                if (home->channelPanel) home->channelPanel->setVisible(false);
            }
            if (mainView) mainView->setHomeBtn(1);
            screenStack[poppedIndex] = 0;
            break;
        case ScreenMatching:
            leaveMatchmaking();
            break;
        case ScreenResult:
            leaveResult();
            break;
        case ScreenMyInfo:
            if (mainView) removeView(mainView->myInfoView);
            break;
        case ScreenDailyBonus:
            if (mainView) removeView(mainView->dateCheckView);
            break;
        case ScreenOptions:
            if (mainView) removeView(mainView->optionView);
            break;
        case ScreenQuests:
            if (mainView) removeView(mainView->questView);
            break;
        case ScreenShopEnergy:
        case ScreenShopCoin:
        case ScreenShopGem:
        case ScreenShopKnife:
        case ScreenLucky:
        case ScreenSpecial:
            closeShopPage();
            break;
        default:
            break;
    }
}

void GameScene::leaveMatchmaking() {
    sendPlayerData(RelayLeft, 0, 0, 0, 0);
    sendPlayerToServer(MsgLeave, 0);
    channel = -1;
    stake = -1;
    unschedule(&GameScene::waitingTime);
    if (!mainView) return;
    if (HomeView* home = mainView->homeView) {
        if (home->channelPanel) home->channelPanel->setVisible(true);
        if (home->matchView) {
            home->matchView->removeFromParent();
            home->matchView = nullptr;
        }
    }
    mainView->showMenu();
}

void GameScene::leaveResult() {
    rematchStarted = rematchByP1 = rematchByP2 = false;
    if (ResultView* view = resultView.get()) view->removeFromParent();
    resultView.reset();
    sendPlayerData(RelayLeft, 0, 0, 0, 0);
    sendPlayerToServer(MsgLeave, 0);
    if (mainView) {
        if (HomeView* home = mainView->homeView; home && home->channelPanel)
            home->channelPanel->setVisible(true);
        mainView->showMenu();
    }
    if (adOfferShown) {
        JavaJniCallTapjoy(TapjoyResultLeft, 0);
        adOfferShown = false;
    }
}

void GameScene::closeShopPage() {
    if (!mainView) return;
    if (mainView->shopSubView) mainView->shopSubView->setVisible(false);
    if (mainView->luckyView) mainView->luckyView->setVisible(false);
    if (mainView->shopSpecialView) mainView->shopSpecialView->setVisible(false);
    HomeView* home = mainView->homeView;
    switch (topScreen()) {
        case ScreenShop:
            if (mainView->shopMainView) mainView->shopMainView->setVisible(true);
            break;
        case ScreenHome:
        case ScreenChannels:
            if (home) {
                home->checkQuest();
                home->setVisible(true);
            }
            mainView->menuHomeCallback(nullptr);
            if (topScreen() == ScreenChannels) mainView->setHomeBtn(0);
            break;
        default:
            break;
    }
}

void GameScene::closePopupOnTop() {
    // Newest first; views that went some other way are skipped.
    while (!openPopups.empty()) {
        PopupView* view = openPopups.back().get();
        openPopups.pop_back();
        if (view) {
            view->removeFromParent();
            break;
        }
    }
    if (mainView) {
        mainView->popupView = nullptr;
        for (auto it = openPopups.rbegin(); it != openPopups.rend(); ++it)
            if ((mainView->popupView = it->get())) break;
    }
}

void GameScene::setPopup(int code, int value) {
    showPopup([&](PopupView* view) { view->setPopup(code, value); });
}

void GameScene::setPopup(int code, const char* text) {
    showPopup([&](PopupView* view) { view->setPopup(code, text ? text : ""); });
}

void GameScene::showPopup(const std::function<void(PopupView*)>& fill) {
    PopupView* view = PopupView::createView();
    if (!view) return;
    pushScreen(ScreenPopup);
    openPopups.emplace_back(view);
    if (mainView) mainView->popupView = view;
    view->setAnchorPoint(Vec2::ZERO);
    view->setPosition(0, 0);
    view->setData();
    fill(view);
    addChild(view, 3000);
}

void GameScene::setUsetID(const char* name) {
    (void)name;  // the home panel's nickname label comes with the lobby
}

// ============================================================================================
// Start-up chain and host callbacks
// ============================================================================================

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

void GameScene::rcvTapjoy(int kind, int result, const char*) {
    switch (kind) {
        case TapjoyWatched: {
            const DailyReward* today = todaysDailyReward();
            int amount = today ? today->amount : 0;
            switch (adRewardKind) {
                case AdGem:
                    if (today) doGetChangeValue(ProcGem, amount, StateAdReward);
                    break;
                case AdCoin:
                    if (today) doGetChangeValue(ProcCoin, amount, StateAdReward);
                    break;
                case AdEnergy:
                    if (today) doGetChangeValue(ProcEnergy, amount, StateAdReward);
                    break;
                case AdEnergyOne:
                    doGetChangeValue(ProcEnergy, 1, StateAdReward);
                    break;
                case AdCoin500:
                    doGetChangeValue(ProcCoin, 500, StateAdReward);
                    break;
                case AdFreeSpin:
                    if (mainView && mainView->luckyView) mainView->luckyView->spinStart();
                    break;
                default:
                    break;
            }
            break;
        }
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
            if (result == 1) {
                if (kind == TapjoyAdAnswerAlt) JavaJniCallTapjoy(TapjoyAfterAnswer70, 0);
            } else {
                platform().messageBox("Today's all available ads were watched.", "Information");
            }
            break;
        default:
            break;
    }
}

const DailyReward* GameScene::todaysDailyReward() const {
    // The table holds six days; the streak's days 7 and 8 take the sixth, and day 0 (no check-in
    // yet) has no reward.
    if (dailyBlock.day <= 0) return nullptr;
    return &dailyRewards[std::min(dailyBlock.day, 6) - 1];
}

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

// ============================================================================================
// Save files
// ============================================================================================

std::string GameScene::savePath(const char* name) const {
    return FileUtils::getInstance()->getWritablePath() + name;
}

namespace {

// Reads up to size bytes; a short file leaves the rest as it was (zero). False when it did not open.
bool readBlock(const std::string& path, void* block, size_t size) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    size_t n = std::fread(block, 1, size, f);
    (void)n;
    std::fclose(f);
    return true;
}

// The whole block goes to a temporary file beside the real one, which then replaces it, so a
// crash mid-write never leaves a short file. A folder that cannot be written is left alone.
void writeBlock(const std::string& path, const void* block, size_t size) {
    std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return;
    bool ok = std::fwrite(block, 1, size, f) == size;
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) std::remove(temp.c_str());
}

}  // namespace

void GameScene::saveData() {
    writeBlock(savePath("game4.dat"), &saveBlock, sizeof saveBlock);
}

void GameScene::saveData2() {
    writeBlock(savePath("game3.dat"), &dailyBlock, sizeof dailyBlock);
}

void GameScene::readData() {
    std::memset(&saveBlock, 0, sizeof saveBlock);
    bool opened = readBlock(savePath("game4.dat"), &saveBlock, sizeof saveBlock);
    // The token field is read as text: it ends inside its 263 bytes whatever the file says.
    saveBlock.ownerToken[sizeof saveBlock.ownerToken - 1] = '\0';
    size_t ownerLength = std::strlen(saveBlock.ownerToken);
    // The field keeps at most 262 characters of the token, so that is what is compared.
    std::string owner = deviceToken.substr(0, sizeof saveBlock.ownerToken - 1);
    if (opened && ownerLength > 4 && owner == saveBlock.ownerToken) {
        saveBlock.reserved2 = 0;
        // Fields that index tables are checked; an out-of-range one takes its default.
        if (saveBlock.language < 1 || saveBlock.language > kLanguageCount)
            saveBlock.language = systemLanguage;
        if (saveBlock.knifeIndex < 0 || saveBlock.knifeIndex >= kKnifeKinds) saveBlock.knifeIndex = 0;
        return;
    }
    std::memset(saveBlock.ownerToken, 0, sizeof saveBlock.ownerToken);
    std::strncpy(saveBlock.ownerToken, deviceToken.c_str(), sizeof saveBlock.ownerToken - 1);
    saveBlock.optionSwitch3 = 1;
    saveBlock.optionSwitch1 = 1;
    saveBlock.effectSoundOn = 1;
    saveBlock.language = systemLanguage;
    saveBlock.knifeIndex = 0;
    std::memset(saveBlock.reserved, 0, sizeof saveBlock.reserved);
    saveBlock.rated = 0;
    saveBlock.reserved2 = 0;
    saveBlock.lastEnergyTime = serverNow;
    energyTicks = 0;
    energyCountdown = kEnergyPeriod;
    saveData();
}

void GameScene::readData2() {
    std::memset(&dailyBlock, 0, sizeof dailyBlock);
    if (readBlock(savePath("game3.dat"), &dailyBlock, sizeof dailyBlock)) {
        if (dailyBlock.day < 0 || dailyBlock.day > 8) dailyBlock.day = 0;
        serverNow += dailyBlock.clockOffset;
        todayEnd += dailyBlock.clockOffset;
        return;
    }
    auto localNow = static_cast<int64_t>(platform().now());
    dailyBlock.clockOffset = static_cast<int32_t>(localNow - serverNow);
    serverNow += dailyBlock.clockOffset;
    todayEnd += dailyBlock.clockOffset;
    dailyBlock.day = 0;
    dailyBlock.lastCheckDay = 0;
    saveData2();
}

// ============================================================================================
// Daily check-in and energy regeneration
// ============================================================================================

void GameScene::dateCheck() {
    int64_t last = dailyBlock.lastCheckDay;  // sign-extended
    int64_t today = todayEnd;
    int64_t now = serverNow;
    if (last == today) return;
    if (last < 0) {
        dailyBlock.lastCheckDay = static_cast<int32_t>(today);
        saveData2();
        return;
    }
    if (dailyBlock.day == 0) {
        dailyBlock.day = 1;
    } else if (now > last && now < last + kDaySeconds) {
        dailyBlock.day = dailyBlock.day + 1 == 9 ? 1 : dailyBlock.day + 1;
    } else if (now > last + kDaySeconds) {
        dailyBlock.day = 1;
    }
    dailyBlock.lastCheckDay = static_cast<int32_t>(today);
    if (mainView) mainView->createDateCheckView();
    saveData2();
}

void GameScene::restartDuration() {
    energyCountdown = kEnergyPeriod;
    int64_t now = serverNow;
    if (energy < maxEnergy) {
        int64_t elapsed = now - saveBlock.lastEnergyTime;
        int64_t gained = elapsed / kEnergyPeriod;
        if (energy + gained >= maxEnergy) {
            gained = maxEnergy - energy;
        } else if (elapsed % kEnergyPeriod > 0) {
            energyCountdown = static_cast<int32_t>(kEnergyPeriod - elapsed % kEnergyPeriod);
        }
        if (elapsed > 1800) {
            saveBlock.lastEnergyTime = now;
            energyTicks = 0;
        }
        if (gained > 0) doGetChangeValue(ProcEnergy, static_cast<int>(gained), StateEnergyRegen);
    } else {
        saveBlock.lastEnergyTime = now;
        energyTicks = 0;
    }
    saveData();
}

void GameScene::startTimer() {
    schedule(&GameScene::setTime, 1.0f);
}

void GameScene::setTime(float) {
    ++energyTicks;
    if (energy >= maxEnergy) {
        energyCountdown = kEnergyPeriod;
        return;
    }
    --energyCountdown;
    // The countdown never exceeds 1801 s, so the text fits its 11 bytes.
    int shown = std::clamp(energyCountdown, 0, kEnergyPeriod);
    std::snprintf(energyTimeText, sizeof energyTimeText, " (%02d:%02d)", shown / 60 % 100, shown % 60);
    if (energyCountdown <= 0) {
        doGetChangeValue(ProcEnergy, 1, StateEnergyRegen);
        energyCountdown = kEnergyPeriod;
        saveBlock.lastEnergyTime += kEnergyPeriod;
        energyTicks = 0;
        saveData();
    }
}
