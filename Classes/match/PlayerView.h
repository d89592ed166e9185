// The two-player header of a match: the local player on the left (side 1, green), the opponent on
// the right (side 2, pink), each with level, nickname, flag and rounds won; the round banner
// between them, whose animation opens a round; the turn light. The win digit's animation closes a
// round (its completion runs GameScene::nextGame).
//
// Not built yet: every body says so in the log.
#pragma once

#include <string>

#include "engine/Node.h"

class PlayerView : public engine::Node {
  public:
    static PlayerView* createView();
    const char* getDescription() const override { return "PlayerView"; }
    void setData();
    // The local player's side and the opponent's; extra is not read.
    void setPlayer1(const std::string& nickname, int level, const std::string& countryCode,
                    const std::string& extra);
    void setPlayer2(const std::string& nickname, int level, const std::string& countryCode,
                    const std::string& extra);
    // Back to the blank header (texts empty, flags hidden, digits 0, round 1, green light).
    void deletePlayerInfo();
    // The round banner for round (1..3); its completion is callbackSetPlay.
    void setRoundCount(int round);
    // The round is in play: GameScene's roundCount + 1 and gameActive.
    void callbackSetPlay();
    // 1: the local player's turn; 2: the opponent's; any other value changes nothing.
    void setTurn(int side);
    // Shows the side's new rounds-won figure after delay seconds, then runs GameScene::nextGame.
    // Side 1 is the local player; every other value the opponent.
    void setWinCount(int side, int wins, float delay);
    void p1WinCountCallback(engine::Ref* sender);
    void p2WinCountCallback(engine::Ref* sender);
};
