// The matchmaking screen: the channel's stake, the player's card against a searching opponent
// card, the wait, and the stake animation once an opponent (or the bot) is found.
//
// Not built yet: its contents. What works is its close step: the back key on matchmaking leaves it
// for the channel pages.
#pragma once

#include "engine/Node.h"

class ScreenClosers;

class MatchView : public engine::Node {
  public:
    static MatchView* createView();
    const char* getDescription() const override { return "MatchView"; }
    // The back key on matchmaking leaves it.
    static void registerScreens(ScreenClosers& closers);
};
