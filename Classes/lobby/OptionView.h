// The options: a modal screen that sets the display language and three on/off switches, all kept
// in the save block (language, optionSwitch1, effectSoundOn, optionSwitch3). Every redraw writes
// the save file, so it is written when the screen opens and after every change. A new language
// reaches only what is built afterwards; nothing already on screen is rebuilt. Opened by the lobby
// shell (ScreenOptions pushed); closed by the back key, which its confirm button sends.
#pragma once

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/Widget.h"

class CustomButton;

class OptionView : public engine::Node {
  public:
    static OptionView* createView();
    ~OptionView() override;
    const char* getDescription() const override { return "OptionView"; }

    // Builds the screen and ends with setImage (so opening saves once).
    void setData();
    // Draws the language and the switches from the save block, then writes the save file.
    void setImage();
    // Tag 10 the next language, 20/30/40 the switches, 50 nothing, 60 closes. Touch-ended only.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    // The language after a tap: 1..7 step on, 8 wraps to 1, and any value outside 1..8 (a damaged
    // save) comes back to 1.
    static int nextLanguage(int language);

    engine::Sprite* languageImage = nullptr;
    CustomButton* languageButton = nullptr;
    CustomButton* optionSwitch1Button = nullptr;
    CustomButton* effectSoundButton = nullptr;
    CustomButton* optionSwitch3Button = nullptr;
    CustomButton* writeButton = nullptr;
    CustomButton* confirmButton = nullptr;

  private:
    OptionView() = default;
};
