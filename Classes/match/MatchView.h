// The matchmaking screen: the channel's stake, the player's card against a searching opponent
// card, the wait, and the stake animation once an opponent (or the bot) is found.
//
// Not built yet: its contents. What works is its place on the screen stack (createView pushes
// ScreenMatching) and its close step: the back key on matchmaking leaves it for the channel pages.
#pragma once

#include "engine/Node.h"

class ScreenClosers;

class MatchView : public engine::Node {
  public:
    // Also records matchmaking on top of the screen stack.
    static MatchView* createView();
    const char* getDescription() const override { return "MatchView"; }
    // The back key on matchmaking leaves it.
    static void registerScreens(ScreenClosers& closers);
    // Builds the screen for a channel (1..10) and its pot (battle) or energy cost (practice).
    void setData(int channel, int pot);
};
