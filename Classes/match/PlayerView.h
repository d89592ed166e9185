// The two-player header of a match: the local player on the left (side 1, green), the opponent on
// the right (side 2, pink), each with level, nickname, flag and rounds won; the round banner
// between them, whose animation opens a round; the turn light. The win digit's animation closes a
// round (its completion runs GameScene::nextGame).
//
// Both completions belong to the match they were started in: a banner or digit started before a
// new matchmaking (or before the player left) does nothing when it completes, and
// deletePlayerInfo stops the ones still running.
#pragma once

#include <string>

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/Text.h"

class PlayerView : public engine::Node {
  public:
    static PlayerView* createView();
    const char* getDescription() const override { return "PlayerView"; }
    void setData();
    // The local player's side and the opponent's; extra is not read. The flag shows only for a
    // code of two or three ASCII letters whose flag file exists.
    void setPlayer1(const std::string& nickname, int level, const std::string& countryCode,
                    const std::string& extra);
    void setPlayer2(const std::string& nickname, int level, const std::string& countryCode,
                    const std::string& extra);
    // Back to the blank header (texts empty, flags hidden, digits 0, round 1, green light).
    void deletePlayerInfo();
    // The round banner for round (1..3); its pop-and-blink ends 1.1 s later in callbackSetPlay.
    void setRoundCount(int round);
    // The round is in play: GameScene's roundCount + 1 and gameActive.
    void callbackSetPlay();
    // 1: the local player's turn; 2: the opponent's; any other value changes nothing.
    void setTurn(int side);
    // Shows the side's new rounds-won figure after delay seconds (negative or NaN: none), then
    // pop-and-blinks it and runs GameScene::nextGame delay + 1.1 s after the call. Side 1 is the
    // local player; every other value the opponent. Each call shows the figure it was given, even
    // when two calls overlap.
    void setWinCount(int side, int wins, float delay);
    // Set the digit to the figure of the latest setWinCount (winFrameName).
    void p1WinCountCallback(engine::Ref* sender);
    void p2WinCountCallback(engine::Ref* sender);

    engine::Sprite* turnLight = nullptr;
    engine::Sprite* p1Background = nullptr;
    engine::Sprite* p1Slot = nullptr;
    engine::Sprite* p1Flag = nullptr;
    engine::ui::Text* p1LevelText = nullptr;
    engine::ui::Text* p1NickText = nullptr;
    engine::Sprite* p2Background = nullptr;
    engine::Sprite* p2Slot = nullptr;
    engine::Sprite* p2Flag = nullptr;
    engine::ui::Text* p2LevelText = nullptr;
    engine::ui::Text* p2NickText = nullptr;
    engine::Sprite* p1WinDigit = nullptr;
    engine::Sprite* p2WinDigit = nullptr;
    engine::Sprite* roundBanner = nullptr;
    // The digit frame of the latest setWinCount.
    std::string winFrameName;

  private:
    void fillSide(engine::ui::Text* level, engine::ui::Text* nick, engine::Sprite* flag,
                  const std::string& nickname, int levelValue, const std::string& countryCode);
};
