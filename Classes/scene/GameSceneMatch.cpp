// Starting matchmaking and leaving a match for the channel pages. The duel itself lives beside
// this file: the rounds (GameSceneRounds.cpp), the frame (GameSceneUpdate.cpp), the knives
// (GameSceneKnives.cpp), the bot (GameSceneBot.cpp), rematch and emoticons (GameSceneRematch.cpp)
// and the opponent's relays (GameSceneRelays.cpp). Switching to the bot is not built yet: its body
// says so in the log.
#include "bridge/JniBridge.h"
#include "engine/Audio.h"
#include "engine/Platform.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MiniKnifeCountView.h"
#include "match/PlayerView.h"
#include "match/ResultView.h"
#include "net/MThread.h"
#include "net/MatchJob.h"
#include "net/ReplyFields.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"
#include "scene/NotBuiltYet.h"

using namespace engine;

// ============================================================================================
// Leaving a match
// ============================================================================================

// One way out of matchmaking and out of the result screen, whoever asks. From the back key the
// opponent is told the player left; the opponent-left popup comes when the opponent is gone, so
// matchmaking then only tells the server. Leaving the result with the back key also tells the host
// about an ad offer it announced.
void GameScene::leaveMatch(int screen, LeaveBy by) {
    if (screen == ScreenMatching || screen == ScreenResult) startMatchGeneration();
    if (screen == ScreenMatching) {
        if (by == LeaveBy::BackKey) sendPlayerData(RelayLeft, 0, 0, 0, 0);
        sendPlayerToServer(MsgLeave, 0);
        channel = -1;
        stake = -1;
        unschedule(&GameScene::waitingTime);
    } else if (screen == ScreenResult) {
        rematchStarted = rematchByP1 = rematchByP2 = false;
        if (ResultView* view = resultView.get()) view->removeFromParent();
        resultView.reset();
        sendPlayerData(RelayLeft, 0, 0, 0, 0);
        sendPlayerToServer(MsgLeave, 0);
    } else {
        return;
    }
    if (mainView) mainView->returnToChannels();
    if (screen == ScreenResult && by == LeaveBy::BackKey && adOfferShown) {
        JavaJniCallTapjoy(TapjoyResultLeft, 0);
        adOfferShown = false;
    }
}

// ============================================================================================
// Matchmaking
// ============================================================================================

// Matchmaking starts: the wait with its random head start, a clean match display, and the match
// session queued on the worker with what it needs copied now.
void GameScene::menuReadyCallback(Ref*) {
    startMatchGeneration();
    waitingSeconds = static_cast<float>(random32() % 5);
    botMode = false;
    schedule(&GameScene::waitingTime, 1.0f);

    clearMatchDisplay();

    queueMatchSession();
}
