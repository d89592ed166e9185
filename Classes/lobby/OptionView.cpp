/*
 * Shows the language and three switches held in the scene's save block, and writes taps straight
 * back into it. setData builds the widgets once and finishes through setImage; after that a tap
 * goes to touchEvent, which alters one field of the block and calls setImage to redraw and save.
 * The view keeps no copy of the settings, so the pictures follow the block. GS must exist before
 * setData runs, since setImage uses it unchecked.
 */
#include "lobby/OptionView.h"

#include "engine/Event.h"
#include "scene/GameScene.h"
#include "text/TextTable.h"
#include "ui/CustomButton.h"
#include "ui/UiKit.h"

using namespace engine;
using TouchType = ui::Widget::TouchEventType;

namespace {

// Each button carries one of these tags, and touchEvent tells the buttons apart by nothing else.
enum ButtonTag {
    TagLanguage = 10,
    TagSwitch1 = 20,
    TagEffectSound = 30,
    TagSwitch3 = 40,
    TagWrite = 50,
    TagConfirm = 60,
};

// The language button's picture, one per text row: a damaged language shows English, as it reads.
constexpr const char* kLanguageFrames[kLanguageCount] = {
    "Option_language_english.png", "Option_language_korea.png",     "Option_language_japan.png",
    "Option_language_china.png",   "Option_language_indonesia.png", "Option_language_Portugal.png",
    "Option_language_russia.png",  "Option_language_spain.png",
};

// A switch is on only at exactly 1; a tap turns 1 off and anything else on.
void flip(int32_t& setting) {
    setting = setting == 1 ? 0 : 1;
}

// Tests for exactly 1, as flip does, so picture and tap agree: a stored 7 is drawn as off, and the
// next tap makes it 1.
void showSwitch(CustomButton* button, int32_t setting) {
    const char* frame = setting == 1 ? "switch_on.png" : "switch_off.png";
    button->loadTextures(frame, frame, "", ui::Widget::TextureResType::PLIST);
}

}  // namespace

OptionView* OptionView::createView() {
    auto* v = new OptionView();
    return engine::autoreleasedOrNull(v, v->init());
}

OptionView::~OptionView() = default;

int OptionView::nextLanguage(int language) {
    // The upper bound is strict so that the last language wraps: 7 gives 8, but 8 fails the test
    // and gives 1.
    return (language >= LangEnglish && language < LangSpanish) ? language + 1 : LangEnglish;
}

void OptionView::setData() {
    setContentSize(Size(720, 1280));
    // Dims the lobby and keeps every touch from it.
    addChild(uikit::fullScreenLayer(Color3B::BLACK, 200, true));

    Sprite* background = uikit::frameSprite("option_bg.png");
    background->setAnchorPoint(Vec2::ZERO);
    background->setPosition(36, 348);
    addChild(background);

    // The labels and buttons are children of this sprite, so their positions count from its lower
    // left corner: the language button at (441, 435) lands at (477, 783) on the screen.
    Sprite* panel = uikit::frameSprite("option_text_setting.png");
    panel->setAnchorPoint(Vec2::ZERO);
    panel->setPosition(36, 348);
    addChild(panel);

    Sprite* labels = uikit::frameSprite("option_text_list.png");
    labels->setAnchorPoint(Vec2::ZERO);
    labels->setPosition(0, 0);
    panel->addChild(labels);

    auto button = [this, panel](const char* frame, Vec2 p, int tag) {
        return CustomButton::createFrameButton(
            frame, Vec2::ZERO, p, tag, [this](Ref* sender, TouchType type) { touchEvent(sender, type); },
            panel);
    };
    languageButton = button("option_btn_language.png", Vec2(441, 435), TagLanguage);
    // The first frame only gives the sprite something to start with; setImage puts in the saved
    // language's picture before setData returns. The same goes for the switches created as on.
    languageImage = uikit::frameSprite(kLanguageFrames[0]);
    languageImage->setAnchorPoint(Vec2::ZERO);
    languageImage->setPosition(0, 0);
    languageButton->addChild(languageImage);
    optionSwitch1Button = button("switch_on.png", Vec2(441, 363), TagSwitch1);
    effectSoundButton = button("switch_on.png", Vec2(441, 291), TagEffectSound);
    optionSwitch3Button = button("switch_on.png", Vec2(441, 219), TagSwitch3);
    writeButton = button("option_btn_write.png", Vec2(441, 147), TagWrite);
    confirmButton = button("Btn_confirm.png", Vec2(200, 25), TagConfirm);

    // Must stay last: setImage uses the language picture and the three switch buttons, which are
    // null until created above.
    setImage();
}

void OptionView::setImage() {
    SaveBlock& save = GS->saveBlock;
    languageImage->setSpriteFrame(kLanguageFrames[textRow(save.language)]);
    showSwitch(optionSwitch1Button, save.optionSwitch1);
    showSwitch(effectSoundButton, save.effectSoundOn);
    showSwitch(optionSwitch3Button, save.optionSwitch3);
    GS->saveData();
}

void OptionView::touchEvent(Ref* sender, TouchType type) {
    if (type != TouchType::ENDED || !GS) return;
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    SaveBlock& save = GS->saveBlock;
    switch (node->getTag()) {
        case TagLanguage:
            save.language = nextLanguage(save.language);
            break;
        case TagSwitch1:
            flip(save.optionSwitch1);
            break;
        case TagEffectSound:
            flip(save.effectSoundOn);
            break;
        case TagSwitch3:
            flip(save.optionSwitch3);
            break;
        case TagConfirm:
            // Closing goes through the scene's back key handling, so the button and the key take
            // the same path. The return skips setImage, so leaving neither redraws nor saves
            // again.
            GS->onKeyReleased(KeyCode::Back, nullptr);
            return;
        default:  // the write button has nothing to do in this game
            return;
    }
    setImage();
}
