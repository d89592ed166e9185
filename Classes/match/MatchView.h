// The matchmaking screen: the channel's picture, the player's card against a searching opponent
// card, two crossed knives that clash every 0.8 s, waiting dots every 0.2 s and, in a battle, each
// player's stake (the pot / 2, rounded down) and the pot. Once the opponent (or the bot) is known,
// actionPrize moves both stakes into the pot; from then on the back key leaves the screen alone
// while the match can still start (the fee is charged and the start is on its way). It never
// removes itself.
#pragma once

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Widget.h"

class CustomButton;
class NumberSprite;
class ScreenClosers;
class UserInfoView;

class MatchView : public engine::Node {
  public:
    // Also records matchmaking on top of the screen stack.
    static MatchView* createView();
    const char* getDescription() const override { return "MatchView"; }
    // The back key on matchmaking leaves it, until the opponent is known; then only once the
    // match can no longer start (an online opponent who left, or a session that ended).
    static void registerScreens(ScreenClosers& closers);
    // Builds the screen for a channel (1..10) and its pot (battle) or energy cost (practice).
    void setData(int channel, int pot);
    // The waiting dots (every 0.2 s): 1..6 dots as the opponent card's name, then 1 again.
    void waitAction(float dt);
    // One clash (every 0.8 s): the knife on turn strikes the other, with a spark.
    void knifeAction(float dt);
    // The stake animation, once the opponent (or the bot) is known; later calls do nothing.
    void actionPrize();
    // The coin jingle, once, on the music channel.
    void coinSound(float dt);
    // Touch-ended on the back button (tag 10) sends the back key; other events do nothing.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    // The opponent is known: the stake animation started or the back button was hidden.
    bool opponentKnown() const;

    engine::ui::ImageView* channelImage = nullptr;
    UserInfoView* ownCard = nullptr;
    UserInfoView* opponentCard = nullptr;
    engine::Sprite* blueKnife = nullptr;
    engine::Sprite* redKnife = nullptr;
    engine::Sprite* blueSpark = nullptr;
    engine::Sprite* redSpark = nullptr;
    engine::ui::ImageView* matchingLight = nullptr;  // battle
    engine::ui::ImageView* rewardTitle = nullptr;
    NumberSprite* ownStakeNumber = nullptr;       // battle
    NumberSprite* opponentStakeNumber = nullptr;  // battle
    NumberSprite* potNumber = nullptr;
    NumberSprite* potCounter = nullptr;
    engine::Sprite* coinBundles[6] = {};      // battle
    engine::Sprite* practiceText = nullptr;   // practice
    engine::Sprite* practiceLight = nullptr;  // practice
    engine::Sprite* noRewardText = nullptr;   // practice
    CustomButton* btnBack = nullptr;
    // false: the blue knife strikes at the next clash.
    bool knifeToggle = false;
    // The dots shown last (0 before the first tick, and after the sixth).
    int dotCount = 0;
    bool prizeStarted = false;

  private:
    void buildStakes(bool battle, int pot);
};
