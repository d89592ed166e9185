// The lobby's home panel (the player's card, the equipped knife, the battle and practice buttons,
// the quest, free-charge and profile buttons) and the channel pages (ten stake channels in battle
// mode, ten practice channels), switched within one view.
//
// Not built yet: the panels' contents and the channel pages. The bodies that are still empty say
// so in the log; what works is switching between the two panels and closing the matchmaking
// screen, which the back key and the match rely on.
#pragma once

#include "engine/Node.h"

class MatchView;
class ScreenClosers;

class HomeView : public engine::Node {
  public:
    static HomeView* createView();
    const char* getDescription() const override { return "HomeView"; }
    // The close step of the channel pages, and the quest check when home is back on top.
    static void registerScreens(ScreenClosers& closers);

    void setData();
    void checkQuest();
    void setChannel();
    void createMatchView(int channel, int potOrCost);

    // The home panel shows and the channel pages hide.
    void showHomePanel();
    // The channel pages show again (after matchmaking or a match).
    void showChannelPanel();
    // Removes the matchmaking screen, if there is one.
    void removeMatchView();
    // The nickname label shows name.
    void showNickname(const char* name);
    // Redraws the equipped knife's uses (after an entry fee).
    void showKnifeUses();
    // Redraws the player's level and its gauge (after a transaction).
    void showLevel();

    // 1: battle (stakes in coins); 0: practice (costs in energy).
    bool battleMode = false;
    engine::Node* homePanel = nullptr;
    engine::Node* channelPanel = nullptr;
    MatchView* matchView = nullptr;

  private:
    HomeView() = default;
};
