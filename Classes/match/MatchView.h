// The matchmaking screen: the channel's stake, the player's card against a searching opponent
// card, the wait, and the stake animation once an opponent (or the bot) is found.
//
// Not built yet: its contents. What works is its place on the screen stack (createView pushes
// ScreenMatching) and its close step: the back key on matchmaking leaves it for the channel pages.
#pragma once

#include "engine/Node.h"
#include "engine/ui/Widget.h"

class CustomButton;
class ScreenClosers;
class UserInfoView;

class MatchView : public engine::Node {
  public:
    // Also records matchmaking on top of the screen stack.
    static MatchView* createView();
    const char* getDescription() const override { return "MatchView"; }
    // The back key on matchmaking leaves it.
    static void registerScreens(ScreenClosers& closers);
    // Builds the screen for a channel (1..10) and its pot (battle) or energy cost (practice).
    void setData(int channel, int pot);
    // The waiting dots (every 0.2 s) and the knives' clash (every 0.8 s).
    void waitAction(float dt);
    void knifeAction(float dt);
    // The stake animation, once the opponent (or the bot) is known.
    void actionPrize();
    void coinSound(float dt);
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    UserInfoView* ownCard = nullptr;
    UserInfoView* opponentCard = nullptr;
    CustomButton* btnBack = nullptr;
};
