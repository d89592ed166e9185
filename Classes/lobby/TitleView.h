// The title screen, shown once per start after the device has registered: two knives strike the
// logo, a ring turns around it and the logo text fades in. After 1.5 s a blinking start text
// shows and the whole screen becomes a button; lifting the finger opens the lobby.
#pragma once

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"

class TitleView : public engine::Node {
  public:
    // A new title; on success the top of the screen stack becomes the title screen.
    static TitleView* createView();
    ~TitleView() override;
    const char* getDescription() const override { return "TitleView"; }

    void setData();
    // 1.5 s after setData: the start text blinks and taps count.
    void fadeInStart(float dt);
    // A knife lands.
    void sound();
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    engine::Sprite* leftKnife = nullptr;
    engine::Sprite* rightKnife = nullptr;
    engine::Sprite* logoCircle = nullptr;
    engine::Sprite* logoCircleEffect = nullptr;
    engine::Sprite* logoText = nullptr;
    engine::ui::Layout* touchLayer = nullptr;
    engine::Sprite* startText = nullptr;

  private:
    TitleView() = default;
};
