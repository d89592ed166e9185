// The options screen on the real scene: the language cycle and the switches, each change written
// to the save file at once, and a damaged language that reads English and comes back into range.
#include "LobbyScreenTest.h"
#include "lobby/OptionView.h"
#include "text/TextTable.h"
#include "ui/CustomButton.h"
#include "ui/PopupView.h"

using namespace engine;
using namespace lobbytest;

namespace {

// The language button's picture for languages 1..8.
const char* const kLanguageFrames[] = {
    "Option_language_english.png", "Option_language_korea.png",     "Option_language_japan.png",
    "Option_language_china.png",   "Option_language_indonesia.png", "Option_language_Portugal.png",
    "Option_language_russia.png",  "Option_language_spain.png",
};

// Fixture for the options screen. Tag 10 is the language button, 20, 30 and 40 are the switches,
// 50 is write and 60 confirm. The tests set GS->saveBlock before opening, then compare the block
// in memory, the block in the file and the pictures after each tap.
class OptionViewTest : public LobbyScreenTest {
  protected:
    void SetUp() override {
        LobbyScreenTest::SetUp();
        // The sizes are needed for the expected button positions, which lie half a picture from
        // the corner.
        registerFrame("option_btn_language.png", 200, 64);
        registerFrame("switch_on.png", 200, 64);
        registerFrame("switch_off.png", 200, 64);
        registerFrame("option_btn_write.png", 200, 64);
        registerFrame("Btn_confirm.png", 246, 84);
        // A switch is drawn on only for the value 1, so every test starts with all three on.
        setSwitches(1, 1, 1);
    }
    void setSwitches(int s1, int sound, int s3) {
        GS->saveBlock.optionSwitch1 = s1;
        GS->saveBlock.effectSoundOn = sound;
        GS->saveBlock.optionSwitch3 = s3;
    }
    OptionView* openOptions() { return open(GS->mainView->optionView, ScreenOptions); }
    CustomButton* button(OptionView* v, int tag) {
        return dynamic_cast<CustomButton*>(engine::testing::findByTag(v, tag));
    }
    // The picture's name is how the tests read a switch, as the button shows its state by swapping
    // frames.
    static const std::string& switchFrame(CustomButton* b) { return b->getNormalImage().name; }
};

TEST_F(OptionViewTest, BuildsTheModalPanelWithItsSixButtons) {
    OptionView* v = openOptions();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getContentSize(), Size(720, 1280));
    auto* dim = dynamic_cast<ui::Layout*>(v->getChildren().at(0));
    ASSERT_NE(dim, nullptr);
    EXPECT_TRUE(dim->isTouchEnabled());
    EXPECT_EQ(dim->getBackGroundColorOpacity(), 200);

    auto* background = dynamic_cast<Sprite*>(v->getChildren().at(1));
    auto* panel = dynamic_cast<Sprite*>(v->getChildren().at(2));
    ASSERT_TRUE(background && panel);
    EXPECT_EQ(background->getSpriteFrameName(), "option_bg.png");
    EXPECT_EQ(panel->getSpriteFrameName(), "option_text_setting.png");
    // Both images lie at the same spot, the second over the first; the second is the panel that
    // holds the buttons and the labels.
    for (Sprite* s : {background, panel}) {
        EXPECT_EQ(s->getAnchorPoint(), Vec2::ZERO);
        EXPECT_EQ(s->getPosition(), Vec2(36, 348));
    }
    Node* labels = engine::testing::findByFrameName(panel, "option_text_list.png");
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->getPosition(), Vec2::ZERO);
    EXPECT_EQ(labels->getAnchorPoint(), Vec2::ZERO);

    // Placed by their lower-left corners, so centred half a picture further on.
    struct Placed {
        int tag;
        const char* frame;
        Vec2 corner;
        Size size;
    } placed[] = {
        {10, "option_btn_language.png", {441, 435}, {200, 64}}, {20, "switch_on.png", {441, 363}, {200, 64}},
        {30, "switch_on.png", {441, 291}, {200, 64}},           {40, "switch_on.png", {441, 219}, {200, 64}},
        {50, "option_btn_write.png", {441, 147}, {200, 64}},    {60, "Btn_confirm.png", {200, 25}, {246, 84}},
    };
    for (const Placed& p : placed) {
        CustomButton* b = button(v, p.tag);
        ASSERT_NE(b, nullptr) << p.tag;
        EXPECT_EQ(b->getParent(), panel) << p.tag;
        EXPECT_EQ(b->getNormalImage().name, p.frame) << p.tag;
        EXPECT_EQ(b->getPressedImage().name, p.frame) << p.tag;
        // The language button at corner (441, 435) with a 200 by 64 picture is centred on (541,
        // 467).
        EXPECT_EQ(b->getPosition(), p.corner + Vec2(p.size.width / 2, p.size.height / 2)) << p.tag;
        EXPECT_TRUE(b->isPressedActionEnabled()) << p.tag;
    }
    // The view keeps its own pointers to the switches, and each must be the button with the
    // matching tag.
    EXPECT_EQ(v->optionSwitch1Button, button(v, 20));
    EXPECT_EQ(v->effectSoundButton, button(v, 30));
    EXPECT_EQ(v->optionSwitch3Button, button(v, 40));
    EXPECT_EQ(v->languageImage->getParent(), button(v, 10));
    EXPECT_EQ(v->languageImage->getAnchorPoint(), Vec2::ZERO);
    EXPECT_EQ(v->languageImage->getPosition(), Vec2::ZERO);
    EXPECT_EQ(v->languageImage->getSpriteFrameName(), "Option_language_english.png");
}

// Every start, the eight real languages and damaged values, through eight taps: one save per tap
// with the new language in the file, and the picture of the language it reads.
TEST_F(OptionViewTest, TheLanguageCyclesThroughTheEightAndADamagedOneComesBackToEnglish) {
    FileWrites saves(env.writableDir(), "game4.dat");
    ASSERT_TRUE(saves.watching());
    for (int start : {1, 2, 3, 4, 5, 6, 7, 8, 0, 9, -3, 1000, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(start);
        bool damaged = start < 1 || start > 8;
        GS->saveBlock.language = start;
        // Read before the screen opens, since opening is itself a save; that is the 1 in the
        // counts below.
        int writes = saves.count();
        OptionView* v = openOptions();
        EXPECT_EQ(saves.count(), writes + 1) << "opening saves once";
        // A damaged value is not repaired by opening. It goes to the file unchanged, while the
        // picture already shows English.
        EXPECT_EQ(savedBlock().language, start) << "saved as it was";
        EXPECT_EQ(v->languageImage->getSpriteFrameName(), kLanguageFrames[damaged ? 0 : start - 1]);

        int expected = start;
        for (int tap = 1; tap <= 8; ++tap) {
            // 1 to 7 go up by one and anything else goes to 1: 7 becomes 8, 8 becomes 1, and 0, 9
            // or -3 become 1. INT32_MAX also goes to 1 and is never increased, so it cannot
            // overflow.
            expected = (expected >= 1 && expected <= 7) ? expected + 1 : 1;
            tapOn(button(v, 10));
            EXPECT_EQ(GS->saveBlock.language, expected) << "tap " << tap;
            EXPECT_EQ(saves.count(), writes + 1 + tap) << "tap " << tap;
            EXPECT_EQ(savedBlock().language, expected) << "tap " << tap;
            EXPECT_EQ(v->languageImage->getSpriteFrameName(), kLanguageFrames[expected - 1]) << "tap " << tap;
        }
        // Eight taps come round to where they started; a damaged value comes back to English.
        EXPECT_EQ(GS->saveBlock.language, damaged ? 8 : start);
        back();
    }
}

TEST_F(OptionViewTest, ASwitchTapTurnsOneOffAndAnythingElseOnAndTouchesNoOtherField) {
    struct Switch {
        int tag;
        // A pointer to the field lets one loop set and check all three switches, both in memory
        // and in the saved block.
        int32_t SaveBlock::*field;
    } switches[] = {
        {20, &SaveBlock::optionSwitch1}, {30, &SaveBlock::effectSoundOn}, {40, &SaveBlock::optionSwitch3}};
    // Only exactly 1 counts as on. So 1 turns to 0, while 0, 7 and -1 all turn to 1.
    struct Case {
        int32_t before, after;
    } cases[] = {{1, 0}, {0, 1}, {7, 1}, {-1, 1}};
    for (const Switch& s : switches) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(s.tag) + ": " + std::to_string(c.before));
            // A 5 is neither on nor off, so a tap that flipped or tidied up a neighbour would show
            // as a changed value.
            setSwitches(5, 5, 5);  // the others: drawn off, and never flipped by this tag
            GS->saveBlock.language = LangJapanese;
            GS->saveBlock.*s.field = c.before;
            OptionView* v = openOptions();
            CustomButton* b = button(v, s.tag);
            EXPECT_EQ(switchFrame(b), c.before == 1 ? "switch_on.png" : "switch_off.png");
            tapOn(b);
            // Read back from the file after the tap, to show that the change was written at once
            // and not on closing.
            SaveBlock saved = savedBlock();
            for (const Switch& other : switches) {
                // The tapped switch takes the new value and the other two must still be 5, which
                // is drawn off.
                int32_t want = other.tag == s.tag ? c.after : 5;
                EXPECT_EQ(GS->saveBlock.*other.field, want) << other.tag;
                EXPECT_EQ(saved.*other.field, want) << other.tag;
                EXPECT_EQ(switchFrame(button(v, other.tag)), want == 1 ? "switch_on.png" : "switch_off.png")
                    << other.tag;
                EXPECT_EQ(button(v, other.tag)->getPressedImage().name, switchFrame(button(v, other.tag)));
            }
            EXPECT_EQ(GS->saveBlock.language, LangJapanese);
            back();
        }
    }
}

TEST_F(OptionViewTest, WriteDoesNothingAndConfirmClosesJustAsTheBackKeyDoes) {
    FileWrites saves(env.writableDir(), "game4.dat");
    for (bool byConfirm : {true, false}) {
        SCOPED_TRACE(byConfirm ? "confirm" : "back key");
        GS->saveBlock.language = LangRussian;
        setSwitches(1, 0, 1);
        // A copy of the whole block, so that the byte comparison below catches a change in any
        // field.
        SaveBlock before = GS->saveBlock;
        int writes = saves.count();
        OptionView* v = openOptions();
        // Keeps the view alive after closing, so its parent can be checked.
        RefPtr<OptionView> keep(v);
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenOptions}));

        tapOn(button(v, 50));
        // The one write is the save made on opening; the tap on the write button adds none.
        EXPECT_EQ(saves.count(), writes + 1) << "the write button writes nothing";
        EXPECT_EQ(std::memcmp(&GS->saveBlock, &before, sizeof before), 0);
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenOptions}));

        if (byConfirm)
            tapOn(button(v, 60));
        else
            env.pressBack();
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
        EXPECT_EQ(v->getParent(), nullptr);
        EXPECT_EQ(GS->mainView->optionView, nullptr);
        EXPECT_EQ(saves.count(), writes + 1) << "closing writes nothing";
        EXPECT_TRUE(GS->openPopups.empty());
    }
}

TEST_F(OptionViewTest, OnlyALiftOnAButtonCounts) {
    GS->saveBlock.language = LangKorean;
    OptionView* v = openOptions();
    // Starts watching after the screen is open, so the save made on opening is left out and the
    // expected count is 0.
    FileWrites saves(env.writableDir(), "game4.dat");
    SaveBlock before = GS->saveBlock;
    // The write button, 50, is left out because even a full tap on it changes nothing.
    for (int tag : {10, 20, 30, 40, 60}) {
        for (auto type : {ui::Widget::TouchEventType::BEGAN, ui::Widget::TouchEventType::MOVED,
                          ui::Widget::TouchEventType::CANCELED})
            v->touchEvent(button(v, tag), type);
    }
    EXPECT_EQ(std::memcmp(&GS->saveBlock, &before, sizeof before), 0);
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenOptions}));
}

TEST_F(OptionViewTest, WhatIsBuiltAfterALanguageTapReadsTheNewLanguage) {
    GS->saveBlock.language = LangEnglish;
    OptionView* v = openOptions();
    GS->setPopup(PopupNoCoin);
    // Holds the popup after it is closed, so that its text can be compared once the language has
    // changed.
    RefPtr<PopupView> before(GS->openPopups.back().get());
    back();  // the popup goes; the options are on top again
    EXPECT_EQ(GS->topScreen(), ScreenOptions);

    // One tap takes language 1 to 2, so the next popup reads row 1 of the table.
    tapOn(button(v, 10));
    GS->setPopup(PopupNoCoin);
    EXPECT_EQ(GS->openPopups.back()->messageText->getString(), popupMessages[1][PopupNoCoin]);
    EXPECT_EQ(before->messageText->getString(), popupMessages[0][PopupNoCoin]) << "built before: kept";
    back();

    // A damaged language left in memory reads English in what is built next.
    for (int damaged : {0, 9, -3, 1000}) {
        // Written straight into memory without a tap, so nothing brings the value into range
        // before the popup reads it.
        GS->saveBlock.language = damaged;
        GS->setPopup(PopupNoCoin);
        EXPECT_EQ(GS->openPopups.back()->messageText->getString(), popupMessages[0][PopupNoCoin]) << damaged;
        back();
    }
}

}  // namespace
