#include "lobby/MyInfoView.h"

#include <cstdint>
#include <string_view>

#include "bridge/JniBridge.h"
#include "engine/Event.h"
#include "net/ReplyFields.h"
#include "scene/GameScene.h"
#include "text/TextTable.h"
#include "ui/CustomButton.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"
#include "ui/UiKit.h"

using namespace engine;
using TouchType = ui::Widget::TouchEventType;

namespace {

enum ButtonTag { TagRename = 10, TagConfirm = 20 };
constexpr int kNicknameBoxTag = 400;
constexpr int kNicknameCharacters = 12;
constexpr float kFlagScale = 0.8333f;

// The level gauge's percentage as the whole number drawn beside it.
uint32_t wholePercent(float percent) {
    if (!(percent > 0)) return 0;  // NaN too
    return percent >= 100 ? 100u : static_cast<uint32_t>(percent);
}

// A profile figure in style 15, bottom-left at p on the panel.
NumberSprite* figure(Node* panel, Vec2 p, uint32_t value) {
    NumberSprite* n = NumberSprite::createSprite();
    n->setAnchorPoint(Vec2::ZERO);
    n->setPosition(p);
    n->setData(NumberProfile, 1, value, false);
    panel->addChild(n);
    return n;
}

}  // namespace

MyInfoView* MyInfoView::createView() {
    auto* v = new MyInfoView();
    return engine::autoreleasedOrNull(v, v->init());
}

// The box may be kept a little longer than the screen (the engine holds it while it reports);
// it must never call back into a screen that has gone.
MyInfoView::~MyInfoView() {
    if (nicknameBox) nicknameBox->setDelegate(nullptr);
}

void MyInfoView::onExit() {
    if (nicknameBox) nicknameBox->finishEditing(false);
    Node::onExit();
}

int32_t MyInfoView::winRate(int32_t wins, int32_t games) {
    if (games == 0) return 0;
    float rate = static_cast<float>(wins) / static_cast<float>(games) * 100;
    if (rate >= 2147483648.0f) return INT32_MAX;
    if (rate <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(rate);
}

void MyInfoView::setData() {
    setContentSize(Size(720, 1280));
    // Dims the lobby and keeps every touch from it.
    addChild(uikit::fullScreenLayer(Color3B::BLACK, 200, true));

    for (const char* frame : {"myinfo_bg.png", "MyInfo_text.png", "MyInfo_List_text.png"}) {
        panel = uikit::frameSprite(frame);
        panel->setAnchorPoint(Vec2::ZERO);
        panel->setPosition(37, 268);
        addChild(panel);
    }
    // Everything below sits on the last image, the list of statistics' labels.

    auto image = [this](const char* frame, Vec2 p) {
        Sprite* s = uikit::frameSprite(frame);
        s->setAnchorPoint(Vec2::ZERO);
        s->setPosition(p);
        panel->addChild(s);
        return s;
    };
    image("Main_Profile_Default.png", Vec2(59, 531));
    image("Profile_Blue.png", Vec2(51, 523));
    flag = uikit::flagSprite(GS->countryCode);
    if (flag) {
        flag->setScale(kFlagScale);
        flag->setAnchorPoint(Vec2::ZERO);
        flag->setPosition(50, 515);
        panel->addChild(flag);
    }

    levelBar = image("Main_Level_Bg.png", Vec2(263, 539));
    levelGauge = ProgressTimer::create(uikit::frameSprite("Main_Level_Gauge.png"));
    levelGauge->setType(ProgressTimer::Type::Bar);
    levelGauge->setMidpoint(Vec2::ZERO);
    levelGauge->setBarChangeRate(Vec2(1, 0));
    levelGauge->setAnchorPoint(Vec2::ZERO);
    levelGauge->setPosition(0, 3);
    levelGauge->setPercentage(GS->levelPercent);
    levelBar->addChild(levelGauge);
    image("Main_Level_Icon.png", Vec2(238, 526));

    float barMiddle = levelBar->getContentSize().width / 2;
    percentNumber = NumberSprite::createSprite();
    percentNumber->setAnchorPoint(Vec2(0.5f, 0));
    percentNumber->setPosition(barMiddle, 12);
    percentNumber->setData(NumberMoney, 2, wholePercent(GS->levelPercent), false);
    levelBar->addChild(percentNumber);

    levelNumber = NumberSprite::createSprite();
    levelNumber->setAnchorPoint(Vec2(0.5f, 0));
    levelNumber->setPosition(274, 544);
    levelNumber->setData(NumberLevel, 2, static_cast<uint32_t>(GS->userLevel), false, 0.9f);
    panel->addChild(levelNumber);

    Sprite* percentSign = uikit::frameSprite("Money_Number_percent.png");
    percentSign->setAnchorPoint(Vec2::ZERO);
    percentSign->setPosition(barMiddle + percentNumber->getContentSize().width / 2, 12);
    levelBar->addChild(percentSign);

    auto button = [this](const char* frame, Vec2 p, int tag) {
        return CustomButton::createFrameButton(
            frame, Vec2::ZERO, p, tag, [this](Ref* sender, TouchType type) { touchEvent(sender, type); },
            panel);
    };
    confirmButton = button("Btn_confirm.png", Vec2(200, 25), TagConfirm);

    // An unranked player shows no rank at all; rank 0 is a rank like any other.
    if (GS->myRank != -1) rankNumber = figure(panel, Vec2(332, 440), static_cast<uint32_t>(GS->myRank));
    gamesNumber = figure(panel, Vec2(332, 368), static_cast<uint32_t>(GS->userTotalGames));
    winsNumber = figure(panel, Vec2(332, 296), static_cast<uint32_t>(GS->userWins));
    winRateNumber =
        figure(panel, Vec2(332, 224), static_cast<uint32_t>(winRate(GS->userWins, GS->userTotalGames)));
    Sprite* rateSign = uikit::frameSprite("Shop_Number_percent.png");
    rateSign->setAnchorPoint(Vec2::ZERO);
    rateSign->setPosition(winRateNumber->getContentSize().width, 0);
    winRateNumber->addChild(rateSign);
    winingNumber = figure(panel, Vec2(332, 152), static_cast<uint32_t>(GS->userWining));

    nicknameBox =
        ui::EditBox::create(Size(383, 56), ui::Scale9Sprite::createWithSpriteFrameName("Name_Input.png"));
    nicknameBox->setAnchorPoint(Vec2::ZERO);
    nicknameBox->setPosition(236, 604);
    nicknameBox->setFontName("");  // the engine's own font
    // The limit goes on before the text: it holds what the player types, while a longer name the
    // server gave shows whole (cut, it would read as a change and be sent on an untouched confirm).
    nicknameBox->setMaxLength(kNicknameCharacters);
    nicknameBox->setText(GS->myNickname);
    nicknameBox->setTag(kNicknameBoxTag);
    nicknameBox->setFontSize(30);
    nicknameBox->setFontColor(Color3B::WHITE);
    nicknameBox->setPlaceHolder(popupMessages[textRow(GS->saveBlock.language)][PopupNicknameHint]);
    nicknameBox->setPlaceholderFontColor(Color3B::WHITE);
    nicknameBox->setPlaceholderFontSize(30);
    nicknameBox->setInputFlag(ui::EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
    nicknameBox->setInputMode(ui::EditBox::InputMode::EMAIL_ADDRESS);
    nicknameBox->setReturnType(ui::EditBox::KeyboardReturnType::DONE);
    nicknameBox->setDelegate(this);
    panel->addChild(nicknameBox);

    renameButton = button("Btn_Rename.png", Vec2(569, 609), TagRename);
}

void MyInfoView::touchEvent(Ref* sender, TouchType type) {
    if (type != TouchType::ENDED || !GS) return;
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    switch (node->getTag()) {
        case TagRename:
            nicknameBox->openKeyboard();  // as a touch on the box itself would
            break;
        case TagConfirm:
            confirm();
            break;
        default:
            break;
    }
}

// An unchanged name just closes the screen. A changed one is sent as it is (the server judges
// it); the screen stays under the request's overlay until the reply closes it.
void MyInfoView::confirm() {
    const std::string& text = nicknameBox->getText();
    if (std::string_view(GS->myNickname) == text) {
        GS->onKeyReleased(KeyCode::Back, nullptr);
    } else {
        GS->readData();
        // Typed input stops at 12 characters, but pasted or composed text need not: the field
        // keeps 79 bytes and never half a character.
        ReplyFields::copyText(GS->myNickname, sizeof GS->myNickname, text.c_str());
        GS->saveData();
        GS->doGetChangeValue(ProcNickname, 0, StateNickname);
    }
    JavaJniHideMenuBar();
}

void MyInfoView::editBoxEditingDidBegin(ui::EditBox*) {}

void MyInfoView::editBoxEditingDidEndWithAction(ui::EditBox*, ui::EditBoxEndAction) {}

void MyInfoView::editBoxTextChanged(ui::EditBox*, const std::string&) {}

void MyInfoView::editBoxReturn(ui::EditBox* box) {
    (void)box->getText();  // read and let go: the confirm button is what counts
}
