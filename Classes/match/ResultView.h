// The result screen: both players' cards with the winner's frame, the crossed knives with the
// winner's on top, the prize flying to the winner in a battle (no-reward blink in practice), and,
// after 2.5 s, the rematch and back buttons with the reason when a rematch is impossible. Its
// rematch button drives the rematch handshake with the other client: accepted once, and only when
// the balance covers the fee, the equipped knife has uses left and the opponent is still there.
//
// The rematch fee (rematchFee) is paid once per side: player 1 when the opponent's rematch start
// arrives (the scene's side of the handshake), player 2 in rematchPlayer.
#pragma once

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"

class CustomButton;
class NumberSprite;
class ScreenClosers;
class UserInfoView;

class ResultView : public engine::Node {
  public:
    // Also records the result on the screen stack in place of the match's own entry; popups over
    // the match stay above it.
    static ResultView* createView();
    const char* getDescription() const override { return "ResultView"; }
    // The back key on the result leaves it.
    static void registerScreens(ScreenClosers& closers);

    // result 1: the local player won; any other value: lost. pot is drawn as the pot; the prize
    // animation and the fee read GameScene::stake.
    void setData(int channel, int pot, int result);
    void actionPrize(int result);
    // The rematch's stakes flying from both players into the pile (silent).
    void actionPrize2();
    // The rematch offer: the reason a rematch is impossible, if any, and both buttons.
    void showRematchBtn(float dt);
    // Touch-ended only: tag 20 sends the back key, tag 10 is the rematch button.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    // The online restart, 3 s after the agreement: player 2 pays here, or gets the opponent-left
    // popup (and the screen stays) when the opponent has gone.
    void rematchPlayer();
    void rematchBot();
    // Runs rematchPlayer 3 s from now; a second call while one is pending does nothing.
    void scheduleRematchPlayer();
    // Whether a rematch is possible now: the balance covers the fee, the equipped knife has uses
    // left, and the opponent has not left.
    static bool rematchAffordable();
    // The rematch's entry fee: a battle's stake / 2 in coins, or practice's cost in energy.
    static void rematchFee();

    bool rematchPressed = false;
    engine::ui::ImageView* resultBackground = nullptr;
    engine::ui::ImageView* channelImage = nullptr;
    engine::ui::ImageView* centerEffect = nullptr;
    engine::Sprite* blueKnife = nullptr;
    engine::Sprite* redKnife = nullptr;
    engine::ui::ImageView* winnerFrame = nullptr;
    UserInfoView* ownCard = nullptr;
    UserInfoView* opponentCard = nullptr;
    engine::ui::ImageView* matchingLight = nullptr;
    engine::ui::ImageView* rewardTitle = nullptr;
    CustomButton* rematchButton = nullptr;
    CustomButton* btnBack = nullptr;
    engine::Node* infoBackground = nullptr;
    engine::ui::Text* infoText = nullptr;
    NumberSprite* ownCoinNumber = nullptr;       // battle
    NumberSprite* opponentCoinNumber = nullptr;  // battle
    NumberSprite* potNumber = nullptr;
    NumberSprite* potCounter = nullptr;       // battle
    engine::Sprite* coinBundles[6] = {};      // battle
    engine::Sprite* practiceText = nullptr;   // practice
    engine::Sprite* practiceLight = nullptr;  // practice
    engine::Sprite* noRewardText = nullptr;   // practice

  private:
    void showInfo(const char* text);
    bool _rematchPlayerPending = false;
};
