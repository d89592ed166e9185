// The profile: a modal screen with the player's avatar, flag, level, rank, games, wins, win rate and
// the last figure of the profile reply, all read once when it is built, and the nickname box with
// its rename. Opened by the lobby shell after the profile reply (ScreenMyInfo pushed); closed only
// by the back key, which its confirm button sends when the name is unchanged and the rename's
// success sends otherwise.
#pragma once

#include <cstdint>

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Widget.h"

class CustomButton;
class NumberSprite;

class MyInfoView : public engine::Node, public engine::ui::EditBoxDelegate {
  public:
    static MyInfoView* createView();
    ~MyInfoView() override;
    const char* getDescription() const override { return "MyInfoView"; }

    // Builds the screen from the scene's profile figures as they are now.
    void setData();
    // Tag 10 opens the keyboard on the nickname box; tag 20 confirms. Acts on touch-ended only.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    // The box's notifications: the screen reacts to none of them.
    void editBoxEditingDidBegin(engine::ui::EditBox* box) override;
    void editBoxEditingDidEndWithAction(engine::ui::EditBox* box,
                                        engine::ui::EditBoxEndAction action) override;
    void editBoxTextChanged(engine::ui::EditBox* box, const std::string& text) override;
    void editBoxReturn(engine::ui::EditBox* box) override;

    // Leaving the scene closes the keyboard, so no typing reaches a closed screen.
    void onExit() override;

    // Wins per hundred games in single precision, truncated toward zero; 0 when games is 0. Held
    // to the int range, since the server's figures can be anything.
    static int32_t winRate(int32_t wins, int32_t games);

    // The panel that carries everything below the three background images.
    engine::Sprite* panel = nullptr;
    engine::Sprite* flag = nullptr;  // null when the country has no flag
    engine::Sprite* levelBar = nullptr;
    engine::ProgressTimer* levelGauge = nullptr;
    NumberSprite* percentNumber = nullptr;
    NumberSprite* levelNumber = nullptr;
    NumberSprite* rankNumber = nullptr;  // null when the player is not ranked (myRank -1)
    NumberSprite* gamesNumber = nullptr;
    NumberSprite* winsNumber = nullptr;
    NumberSprite* winRateNumber = nullptr;
    NumberSprite* winingNumber = nullptr;
    engine::ui::EditBox* nicknameBox = nullptr;
    CustomButton* renameButton = nullptr;
    CustomButton* confirmButton = nullptr;

  private:
    MyInfoView() = default;
    void confirm();
};
