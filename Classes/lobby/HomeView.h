// HomeView: the screen is built by a later part of the game; this declares what the rest of
// the game already calls.
#pragma once

#include "engine/Node.h"

class MatchView;

class HomeView : public engine::Node {
  public:
    static HomeView* createView();
    void setData();
    void checkQuest();
    void setChannel();
    void createMatchView(int channel, int potOrCost);

    bool battleMode = false;
    engine::Node* homePanel = nullptr;
    engine::Node* channelPanel = nullptr;
    MatchView* matchView = nullptr;
};
