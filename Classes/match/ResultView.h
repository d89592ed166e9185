// The result screen: both players' cards with the winner's frame, the crossed knives with the
// winner's on top, the prize flying to the winner in a battle, and, after 2.5 s, the rematch and
// back buttons with the reason when a rematch is impossible. Its rematch button drives the rematch
// handshake with the other client.
//
// Not built yet: its contents and the rematch. What works is its place on the screen stack and its
// close step: the back key on the result leaves it for the channel pages.
#pragma once

#include "engine/Node.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"

class CustomButton;
class ScreenClosers;

class ResultView : public engine::Node {
  public:
    // Also records the result on top of the screen stack (in place of the match).
    static ResultView* createView();
    const char* getDescription() const override { return "ResultView"; }
    // The back key on the result leaves it.
    static void registerScreens(ScreenClosers& closers);

    // result 1: the local player won; any other value: lost.
    void setData(int channel, int pot, int result);
    void actionPrize(int result);
    void actionPrize2();
    void showRematchBtn(float dt);
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void rematchPlayer();
    void rematchBot();

    bool rematchPressed = false;
    CustomButton* rematchButton = nullptr;
    CustomButton* btnBack = nullptr;
    engine::Node* infoBackground = nullptr;
    engine::ui::Text* infoText = nullptr;
};
