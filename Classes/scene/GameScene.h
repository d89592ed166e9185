// The one scene layer of the game and the owner of all game state. Every screen, the host bridge
// and the network code reach it through GS. The state is one flat record (the members below, in
// their fixed order); the behaviour lives in one source file per concern, named beside each group
// of operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/HttpClient.h"
#include "engine/Label.h"
#include "engine/Physics.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"
#include "net/Message.h"
#include "scene/GameTypes.h"
#include "scene/ScreenClosers.h"

class CustomButton;
class KnifeSprite;
class LoadingView;
class MainView;
class MatchConnection;
struct MatchJob;
class MiniKnifeCountView;
class PlayerView;
class PopupView;
class RankInfo;
class ResultView;
class TitleView;

class GameScene : public engine::Layer {
  public:
    // --- Start-up and life (GameScene.cpp) ---
    static engine::Scene* createScene();
    ~GameScene() override;
    bool init() override;
    void update(float dt) override;
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onKeyPressed(engine::KeyCode keyCode, engine::Event* event) override;
    // The back key (code 6). Screens call it directly with (6, nullptr) to close the top screen.
    void onKeyReleased(engine::KeyCode keyCode, engine::Event* event) override;
    bool onContactBegin(engine::PhysicsContact& contact);
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void menuCloseCallback(engine::Ref* sender);

    // --- Catalogues (GameScene.cpp) ---
    void resetItemKnife();

    // --- Screen stack and popups (GameSceneNavigation.cpp) ---
    void setPopup(int code, int value);
    void setPopup(int code) { setPopup(code, 0); }
    void setPopup(int code, const char* text);
    void setUsetID(const char* name);
    // The screen id on top of the stack.
    int topScreen() const { return screenStack[screenDepth]; }
    // Whether the id is anywhere on the stack (indexes 0..screenDepth).
    bool isOnStack(int id) const;
    // Stack writers (the rules every screen uses). The stack keeps its ten entries: a push on a
    // full stack replaces the top, and nothing pops below the bottom entry.
    void pushScreen(int id);
    void replaceTopScreen(int id);
    void setSlotScreen(int id);
    void setShopScreen(int id);
    void popScreen();
    // Removes the newest popup that is still there (the close step of ScreenPopup).
    void closePopupOnTop();

    // --- Start-up chain and host callbacks (GameSceneHost.cpp) ---
    void startJAVAReady(float dt);
    void getCountryCode(float dt);
    void returnCountryCode(const char* code, const char* second);
    void getDeviceID(float dt);
    void returnDeviceID(const char* token, const char* accountId, const char* accountName);
    void createMainView();
    void rcvTapjoy(int kind, int result, const char* text);
    void stopEffectSound();
    void playEffectSound(int index);
    void loadEffectSound(int index);
    // Today's entry of dailyRewards for the streak day, or null before the first check-in.
    const DailyReward* todaysDailyReward() const;

    // --- Save files, daily check-in and energy (GameSceneSave.cpp) ---
    void saveData();
    void readData();
    void saveData2();
    void readData2();
    void dateCheck();
    void restartDuration();
    void startTimer();
    void setTime(float dt);

    // --- Match play: rounds and match flow (GameSceneRounds.cpp) ---
    void gameInit();
    void gameReady(float dt);
    void gameRestartInit();
    // Both act only while a round is in play, so a late or repeated time-out scores nothing.
    void timeOver(float dt);
    void rcvTimeOver();
    void sendPlayer2Start();
    void rcvReadyPlayer1();
    // Runs once for each round that ended (a second call for the same round does nothing).
    void nextGame();
    // Acts only while this client still waits for the opponent's next round.
    void nextGameCheck(float dt);
    void rcvChannelOut(float dt);
    // Ends the round in play: side 1 (me) or 2 (the opponent) wins it, and the win digit shows
    // after delay seconds. The caller has already checked that a round is in play.
    void endRound(int winnerSide, float delay);
    // The entry fee of a match or a rematch: half the pot in coins in battle, the energy cost in
    // practice.
    void payEntryFee();
    // Whether the lobby is in battle mode (false without a lobby).
    bool inBattle() const;
    // The stack index of the match's own entry (matchmaking, in match or result), the highest one
    // at or below the top, so that popups over it stay; -1 when the match is not on the stack.
    int matchScreenIndex() const;
    // Makes id (in match or result) the match's own entry: in place of the one it has, or, when
    // the back key took it off during play, put back right under the popups on top (on a full
    // stack in place of the top).
    void placeMatchScreen(int id);
    // Every knife back to its hidden start (between rounds and for a rematch).
    void resetKnives();
    // Hides the match's display (cards, target, counters, banners) and every knife, for a new start.
    void clearMatchDisplay();
    // The timer key of the no-show check between rounds.
    static constexpr const char* kNoShowCheckKey = "match.nextGameCheck";
    // Runs work once after seconds, unless the match generation changed meanwhile. Scheduling
    // the same key again before it ran replaces it; unschedule(key) cancels it.
    void afterDelay(float seconds, const char* key, std::function<void()> work);

    // --- Match play: the per-frame update and the target's rotation (GameSceneUpdate.cpp) ---
    // Integrates the target's rotation profile over dt seconds and returns the angle it turned
    // (degrees). The frame is split at every segment boundary inside it, however many; a frame
    // longer than 60 s counts as 60 s.
    float rotationStep(float dt);
    void rotateAroundPoint(engine::Node* knife, const engine::Vec2& centre, float angle);
    void rotateAroundPoint2(engine::Node* knife, float y, const engine::Vec2& centre, float angle);

    // --- Match play: knives, throws and contacts (GameSceneKnives.cpp) ---
    void setKnife(int who, int knifeIndex);
    void nextShot();
    // The slot the opponent's next knife must name: the first one from knifeCount on that is not
    // already flying in; 100 when the slots have run out.
    int nextIncomingSlot() const;

    // --- Match play: the bot (GameSceneBot.cpp) ---
    void playBot();
    void shotBot(float dt);
    // The bot's throw window for a frame in which the target turned by delta degrees (nothing
    // unless the bot is armed).
    void botWindow(float delta);

    // --- Match play: rematch and emoticons (GameSceneRematch.cpp) ---
    void gameRematch();
    void rcvRematch(float dt);
    void sendPlayer2RematchStart();
    void rcvEmoticon(float dt);

    // --- Matchmaking start and leaving a match (GameSceneMatch.cpp) ---
    void menuReadyCallback(engine::Ref* sender);
    // The reactions to the opponent's relays, on the main thread (rcvPlayerData decodes a record,
    // checks its values are finite and in range, and calls these; each checks that it fits the
    // match's current phase and does nothing otherwise). slot: the knife slot 0..99; channel: the
    // channel index 0..9; id: the emoticon 1..4; thrown: knives thrown in the turn.
    void rcvKnifeStuck(int slot, float angle, int thrown);
    void rcvKnifeFailed(int slot, float angle, float stopY, int thrown);
    void rcvReadyNext();
    void rcvStart(int channel);
    void rcvLeft();
    void rcvRematchAsk();
    void rcvNextRound(int channel);
    void rcvRematchStart(int channel);
    void rcvEmoticonRelay(int id);
    // Each matchmaking (and leaving one) starts a new generation; work that was queued or delayed
    // for an older one (a session's completion, a relay's delayed reaction, a profile reply, a
    // delayed start) checks its generation and does nothing when it is no longer current.
    int currentMatchGeneration() const { return matchGeneration; }
    bool isCurrentMatch(int generation) const { return generation == matchGeneration; }
    void startMatchGeneration() { ++matchGeneration; }
    // How the player leaves matchmaking or the result screen.
    enum class LeaveBy {
        BackKey,       // the back key or a back button: the opponent is told, and so is the host's ad offer
        OpponentLeft,  // the opponent-left popup's OK
    };
    // Leaves matchmaking (screen ScreenMatching) or the result (ScreenResult) for the channel pages;
    // any other screen is left alone.
    void leaveMatch(int screen, LeaveBy by);

    // --- Match server (net/GameSceneMatchServer.cpp) ---
    // The writers (main thread): one whole record on the current session's connection, only while
    // serverConnected; otherwise nothing is sent. sendPlayerToServer carries myId, sendPlayerData
    // (a relay) opponentId and the four floats.
    void sendPlayerToServer(int proc, int value1, int value2 = 0);
    void sendPlayerData(int subtype, float data1, float data2, float data3, float data4);
    // One relay from the opponent (main thread): checked, then handed to its reaction; a relay
    // that fails its checks is dropped (net/Relay.h).
    void rcvPlayerData(const message& record);
    // Queues the match session for the matchmaking that just started (main thread). Its job gets
    // a copy of what it needs and a new connection, which becomes the one the writers use; an older
    // session the player has left is shut down.
    void queueMatchSession();
    // What the session received, on the main thread: pairing, waiting first, a relay, no opponent.
    // generation: the match generation the session was queued in; a record of an older one does
    // nothing, and so does a second pairing in one matchmaking.
    void applyServerRecord(const message& record, int generation);
    // No player turned up: the bot, with the player as player 1, and the bot's profile asked for.
    void setBotMode();
    // The two worker jobs (MThread) and their completions on the main thread. A job works only
    // with its MatchJob, which the main thread filled from the scene when it queued the job (the
    // worker never reads the scene); the completion applies what the job brought back. Both jobs
    // return 0 when the session ended, -1 when they could not connect.
    int connectServer(MatchJob& job);
    void disconnectServer(MatchJob& job);
    // Queues the online-count session (main thread; the battle and practice buttons call it). Its
    // completion opens the channel pages.
    void queueOnlineCount();
    static int doGetOnlineCount(MatchJob& job);
    void doGetOnlineCountFinish(MatchJob& job);
    void waitingTime(float dt);
    void waitingUser();
    // Present and never called.
    void initSock(float dt);
    void sizeCheck(float dt);
    void rcvSize(long size);

    // --- Web API: the overlay and the watchdog (net/GameSceneWeb.cpp) ---
    void openLoadingView();
    void hideLoadingView();
    void netCheck(float dt);

    // --- Device registration (net/GameSceneRegistration.cpp) ---
    void doGetDeviceID();
    void onHttpRequestCompletedDeviceID(engine::network::HttpClient* client,
                                        engine::network::HttpResponse* response);
    void parseDeviceID(const char* xml);
    void setCoinEnergyValue();

    // --- Profiles and the level curve (net/GameSceneProfiles.cpp) ---
    // The parsers return whether the reply was an XML document.
    void doGetUserInfo();
    void onHttpRequestCompletedUserInfo(engine::network::HttpClient* client,
                                        engine::network::HttpResponse* response);
    bool parseUserInfo(const char* xml);
    void doGetMyInfo();
    void onHttpRequestCompletedMyInfo(engine::network::HttpClient* client,
                                      engine::network::HttpResponse* response);
    bool parseMyInfo(const char* xml);
    // channel: the channel index 0..9 (channelIndex).
    void doGetBotInfo(int channel);
    void onHttpRequestCompletedBotInfo(engine::network::HttpClient* client,
                                       engine::network::HttpResponse* response);
    bool parseBotInfo(const char* xml);
    int setUserLevel(int experience);
    void setLevelGauge();

    // --- Economy transactions (net/GameSceneTransactions.cpp) ---
    // What a transaction's reply is judged by. It is taken when the transaction is sent and
    // travels with that request, so that a reply is never judged by a later transaction's state.
    struct ProcRequest {
        int32_t state = 0;         // ProcState
        int32_t knife = -1;        // StateKnifeBuy: the knife page's selection (-1: none)
        int32_t adRewardKind = 0;  // StateAdReward: what the watched ad paid
        int32_t adAmount = 0;      // and the day's daily amount (0 before the first check-in)
    };
    void doGetChangeValue(int type, int value, int state) { doGetChangeValue(type, value, 0, state); }
    void doGetChangeValue(int type, int value, int value2, int state);
    void onHttpRequestCompleteChangeValue(engine::network::HttpClient* client,
                                          engine::network::HttpResponse* response,
                                          const ProcRequest& request);
    // Whether the reply was an XML document.
    bool parseChangeValue(const char* xml);

    // --- Rankings and offers (net/GameSceneRankings.cpp) ---
    // newView: the reply opens the ranking screen.
    void doGetRank(bool newView);
    void onHttpRequestCompletedRank(engine::network::HttpClient* client,
                                    engine::network::HttpResponse* response);
    // Whether the reply was accepted ("100") and the lists were refilled.
    bool parseRank(const char* xml);
    void doGetSpecialList();
    void onHttpRequestCompletedSpecialList(engine::network::HttpClient* client,
                                           engine::network::HttpResponse* response);
    // Whether the reply was accepted ("100") and the offers were refilled.
    bool parseSpecialList(const char* xml);

    // ================= State =================

    // Engine link
    engine::PhysicsWorld* physicsWorld = nullptr;

    // Match-server session
    int32_t sockFd = 0;
    char myId[40] = {};
    char opponentId[40] = {};
    // The session queued last, shared with its job on the worker: the writers write here. Main
    // thread only (the pointer; the connection itself is thread safe).
    std::shared_ptr<MatchConnection> matchConnection;
    // The match generation that was paired (or given the bot), so that a second pairing record
    // of the same matchmaking changes nothing; -1 before the first.
    int32_t pairedGeneration = -1;
    // The match generation whose opponent or bot profile is asked for and not yet answered; -1
    // when none is. The reply of any other is stale.
    int32_t profileGeneration = -1;

    // Host identity and web-reply strings
    std::string deviceToken, googleId, googleName, countryCode;
    std::string spareString1, spareString2, countryExtra, spareString3;
    std::string resultCode, procType, procState, replyA, userToken, spareString4;
    std::string serverDate, serverTime, appVersion;

    // Economy and profile
    int32_t energy = 0, coin = 0, gem = 0, maxEnergy = 0;
    int32_t userTotalGames = 0, userWins = 0, userWining = 0, myRank = 0;

    // Opponent and own name
    std::string opponentNick;
    int32_t opponentLevel = 0;
    std::string opponentCountry;
    int32_t opponentKnife = 0;
    int32_t userXp = 0;
    char myNickname[80] = {};

    // Registration extras, notice and advertising settings
    int32_t replyH = 0, replyI = 0, replyN = 0, replyK = 0, replyM = 0, replyL = 0;
    int32_t linkYn = 0;
    int32_t replyO = 0;
    std::string linkUrl, noticeTitle, noticeMessage;
    std::string energyFullTextKo, energyFullTextEn, energyFullTextJa, energyFullTextCh;
    int32_t adRewardKind = 0;
    int32_t replyMDigits[4] = {};
    int32_t energyAdFlag = 0;

    // Catalogues
    shopItem energyGoods[4];
    shopItem coinGoods[6];
    shopItem gemGoods[6];
    shopItem knifeItems[kKnifeCatalogueSize];

    // Tables filled from the server and fixed tables
    specialItem specialItems[10] = {};
    int32_t specialCount = 0;
    luckyItem luckyFree[8] = {}, luckyCoin[8] = {}, luckyGem[8] = {};
    QuestStep questShop[4] = {};
    QuestStep questBattle[10] = {};
    QuestStep questLevel[12] = {};
    QuestStep questAd[10] = {};
    float botGapAngles[200] = {};
    int32_t questStepCount[4] = {};
    int32_t energyPackRate = 0;
    int32_t coinPackRate = 0;

    // Equipped knife
    std::string knifeImage, knifeNameImage;
    float knifeSpeedBonus = 0;

    // Screen stack
    int32_t screenStack[kScreenStackSize] = {};
    int32_t screenDepth = 0;

    // Receive buffer
    message rcvMessage{};

    // Knife sprites and HUD nodes
    KnifeSprite* knives[100] = {};
    engine::Node* matchLayer = nullptr;
    engine::Node* targetHolder = nullptr;
    engine::Sprite* resultTextSprite = nullptr;
    engine::Sprite* timeOverSprite = nullptr;
    engine::Label* infoLabel = nullptr;
    engine::Sprite* backgroundSprite = nullptr;
    engine::Sprite* targetSprite = nullptr;
    engine::Sprite* centerLight = nullptr;
    engine::Sprite* countNumberSprite = nullptr;
    engine::Sprite* waitingSprite = nullptr;
    PlayerView* playerView = nullptr;
    MiniKnifeCountView* miniKnifeCountView = nullptr;
    LoadingView* loadingView = nullptr;
    TitleView* titleView = nullptr;
    MainView* mainView = nullptr;
    // The current result screen; reads as null once it has been removed and destroyed.
    engine::WeakPtr<ResultView> resultView;
    engine::Sprite* emoticonBg = nullptr;
    CustomButton* emoticonButtons[6] = {};
    engine::ui::Layout* warningLayer = nullptr;

    // Match state and rotation
    int32_t knifeCount = 0;
    float rotateSpeed = 0, prevRotateSpeed = 0;
    float profileStartSpeed[10] = {};
    float profileAccel[10][50] = {};
    int32_t profileSegmentCount[10] = {};
    int32_t segmentIndex = 0;
    float profileSegmentTime[10] = {};
    int32_t channelIndex = 0;
    int32_t knivesPerTurn = 0;

    // Rankings
    int32_t rankPeriod = 0;
    int32_t myRankNational = 0, myRankWorld = 0, myScore = 0;
    engine::Vector<RankInfo> rankNational;
    engine::Vector<RankInfo> rankWorld;

    // Match state
    bool gameActive = false;
    int32_t playerNumber = 0;
    int32_t turnCounter = 0;
    float mTargetAngle = 0;
    bool myTurn = false;
    float turnTimer = 0, segmentTimer = 0;
    int32_t thrownThisTurn = 0, botThrown = 0;
    bool opponentReady = false, spareRoundFlag = false, rematchStarted = false, opponentLeft = false;
    bool rematchByP1 = false, rematchByP2 = false;
    std::atomic<bool> serverConnected{false};
    bool waitingNextRound = false;
    int32_t roundCount = 0, myWins = 0, opponentWins = 0;
    float waitingSeconds = 0;
    bool botMode = false, isBotFail = false;
    int32_t receivedEmoticon = 0;
    int32_t channel = 0;
    int32_t stake = 0;

    // Online counts: 0..9 battle, 10..19 practice
    int32_t onlineCount[20] = {};

    // Bot
    float botAngle = 0, botJitter = 0;
    bool botArmed = false;
    float botDifficulty = 0;

    // Match phase: what the flags above do not tell apart
    bool roundOver = false;         // a round ended and its nextGame has not run yet
    bool readyNextSent = false;     // player 1 told the opponent it is ready and waits for its round
    bool rematchAgreed = false;     // this result's rematch start went out (player 2) or came in (player 1)
    bool rematchAnswerDue = false;  // player 2 had asked first when the opponent's ask came
    int32_t turnCues = 0;           // cues given in this turn: 1 the ticking, 2 the red blink
    // The opponent's emoticon bubbles still playing (a flood beyond a few is dropped).
    std::vector<engine::WeakPtr<engine::Node>> receivedEmoticons;

    // Web request state
    bool loadingShown = false;
    int32_t netCheckTicks = 0;
    int32_t pendingRequest = 0;
    // The state of the transaction last started; replies are judged by their own (ProcRequest).
    int32_t pendingProcState = 0;
    int64_t loadingTime = 0;

    // Language, clock and energy timer
    int32_t systemLanguage = 0;
    int64_t serverNow = 0;
    int64_t todayEnd = 0;
    int32_t energyCountdown = 0;
    int32_t energyTicks = 0;

    // Level, spin and daily tables
    int32_t userLevel = 0;
    float levelPercent = 0;
    bool freeSpinAvailable = false;
    char energyTimeText[11] = {};
    DailyReward dailyRewards[6] = {};
    QuestProgress questProgress[7] = {};
    int32_t ownedKnives[50] = {};
    int32_t ownedKnifeCount = 0;

    // Save images
    SaveBlock saveBlock{};
    DailyBlock dailyBlock{};

    // Host and advertising flags
    int32_t javaReady = 0;
    int32_t admobMode = 0;
    int32_t spareInt = 0;
    bool adOfferShown = false;

    // Popups open now, oldest first. The back key closes the newest; a view that has gone is
    // never touched again.
    std::vector<engine::WeakPtr<PopupView>> openPopups;
    // What the back key closes for each screen id (filled at init by every screen).
    ScreenClosers screenClosers;
    // See currentMatchGeneration.
    int32_t matchGeneration = 0;
    // The last registration reply's DATE and TIME were not a real date and time: serverNow and
    // todayEnd do not hold the server's clock, and the save files take the device's instead.
    bool serverClockBad = false;

  protected:
    GameScene() = default;

  private:
    void resetState();
    void buildCatalogues();
    void buildHud();
    void registerInput();
    void showPopup(const std::function<void(PopupView*)>& fill);
    std::string savePath(const char* name) const;
    void checkLoadedProfile();
    void shiftClock(int64_t offset);
    void useDeviceClock();
};

// The game scene; null until GameScene::createScene has initialised it.
extern GameScene* GS;
