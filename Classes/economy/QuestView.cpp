/*
 * Draws the quest screen from the scene's quest arrays and turns touches on its buttons into calls
 * on the scene. setData lays out the dimming layer, the pictures, one row per kind and the close
 * button. addRow takes the step record from currentStep and lets goalMet choose between a claim
 * button and the progress picture. A claim button carries its kind in its tag, and touchEvent
 * works the kind out again from there. The static functions hold the quest rules and use no
 * member. GS must be set before setData runs, since addRow dereferences it without a test.
 */
#include "economy/QuestView.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Sprite.h"
#include "engine/ui/Layout.h"
#include "scene/GameScene.h"
#include "text/TextTable.h"
#include "ui/CustomButton.h"
#include "ui/NumberSprite.h"
#include "ui/UiKit.h"

using namespace engine;
using TouchType = ui::Widget::TouchEventType;

namespace {

// One place past the last claim tag, 40. A fifth quest kind would get claimTag 50 and its button
// would close the screen, so move this value if kKinds grows.
constexpr int kCloseTag = 50;
constexpr int kRewardCoin = 2;  // QuestRewardType
constexpr int kRewardGem = 3;
const Color4B kTitleColour(17, 232, 179, 255);

// The four step tables are arrays of different lengths, hence different types; a pointer with a
// length lets currentStep treat them alike.
struct StepTable {
    const QuestStep* steps;
    int size;
};

// The step table of a kind 0..3.
StepTable tableOf(const GameScene& s, int kind) {
    // The reference keeps the array type, so std::size gives the declared length. Taken by value,
    // the table would decay to a pointer and std::size would not compile.
    auto of = [](const auto& table) { return StepTable{table, static_cast<int>(std::size(table))}; };
    switch (kind) {
        case 0:
            return of(s.questShop);
        case 1:
            return of(s.questBattle);
        case 2:
            return of(s.questLevel);
        default:
            return of(s.questAd);
    }
}

// The claim tag of a kind, and back.
int claimTag(int kind) {
    return (kind + 1) * 10;
}

// The anchor is the middle of the left edge, so y is the centre line of the text and 12 is its
// left margin in the plate.
ui::Text* rowText(const std::string& text, float size, const Color4B& colour, float y) {
    ui::Text* label = ui::Text::create(text, "", size);
    label->setTextHorizontalAlignment(TextHAlignment::Left);
    label->setTextVerticalAlignment(TextVAlignment::Center);
    label->setTextColor(colour);
    label->setAnchorPoint(Vec2(0, 0.5f));
    label->setPosition(12, y);
    return label;
}

}  // namespace

// The node comes back empty: nothing is drawn until the caller runs setData.
QuestView* QuestView::createView() {
    auto* v = new QuestView();
    return engine::autoreleasedOrNull(v, v->init());
}

QuestView::~QuestView() = default;

// ============================================================================================
// The quest state
// ============================================================================================

const QuestStep* QuestView::currentStep(const GameScene& s, int kind) {
    if (kind < 0 || kind >= kKinds) return nullptr;
    // Progress records are indexed by kind + 1, but step counts by kind itself: kind 2 reads
    // questProgress[3] and questStepCount[2].
    const QuestProgress& p = s.questProgress[kind + 1];
    StepTable table = tableOf(s, kind);
    // The count and the table are separate limits, and both are tested because the count may
    // exceed the table. With a count of 15 for kind 2, step 11 still has a record and step 12
    // gives null.
    if (p.step < 0 || p.step >= s.questStepCount[kind] || p.step >= table.size) return nullptr;
    return &table.steps[p.step];
}

bool QuestView::goalMet(int kind, const QuestStep& step, int progress) {
    // With a goal of 1 and a progress of 2, kind 0 is not met while the other kinds are.
    return kind == 0 ? progress == step.goal : progress >= step.goal;
}

std::string QuestView::stepText(const GameScene& s, int kind) {
    if (kind < 0 || kind >= kKinds) return "";
    // Looked up before currentStep is asked, because a finished kind needs its text too.
    // questStepColumn therefore gets the step unchecked and has to cope with one past the end.
    const char* text =
        questStepTexts[textRow(s.saveBlock.language)][questStepColumn(kind, s.questProgress[kind + 1].step)];
    const QuestStep* step = currentStep(s, kind);
    if (kind == 0 || !step) return text;
    const int progress = s.questProgress[kind + 1].progress;
    // The first snprintf writes nothing and returns the length without the terminating zero. "Win"
    // with 3 of 10 becomes "Win (3/10)", 10 characters, so the buffer below takes 11.
    int length = std::snprintf(nullptr, 0, "%s (%d/%d)", text, progress, step->goal);
    // A negative length means the formatting failed; the row then falls back to the plain text.
    if (length < 0) return text;
    std::vector<char> out(static_cast<size_t>(length) + 1);
    std::snprintf(out.data(), out.size(), "%s (%d/%d)", text, progress, step->goal);
    return out.data();
}

// ============================================================================================
// Building
// ============================================================================================

void QuestView::setData() {
    setContentSize(Size(720, 1280));
    // Dims the lobby and keeps every touch from it.
    addChild(uikit::fullScreenLayer(Color3B::BLACK, 200, true));

    auto corner = [this](const char* frame, Vec2 at) {
        Sprite* s = uikit::frameSprite(frame);
        s->setAnchorPoint(Vec2::ZERO);
        s->setPosition(at);
        addChild(s);
    };
    corner("Quest_bg.png", Vec2(37, 268));
    corner("Quest_title_text.png", Vec2(37, 983));

    questList = uikit::verticalList(Vec2(63, 416), Size(594, 563), false);
    addChild(questList);
    for (int kind = 0; kind < kKinds; ++kind) addRow(kind);

    CustomButton::createFrameButton(
        "Btn_confirm.png", Vec2::ZERO, Vec2(237, 293), kCloseTag,
        [this](Ref* sender, TouchType type) { touchEvent(sender, type); }, this);
}

void QuestView::addRow(int kind) {
    const GameScene& s = *GS;
    ui::Layout* row = ui::Layout::create();
    row->setContentSize(Size(594, 174));
    row->setAnchorPoint(Vec2::ZERO);
    row->setPosition(0, 0);
    Sprite* plate = uikit::frameSprite("Quest_list_bg.png");
    plate->setAnchorPoint(Vec2::ZERO);
    plate->setPosition(0, 0);
    row->addChild(plate);
    // The row joins the list before its plate is filled, so the early returns further down still
    // leave a row with a title and a text.
    questList->pushBackCustomItem(row);

    plate->addChild(rowText(questKindTitles[textRow(s.saveBlock.language)][kind], 28, kTitleColour, 130));
    descTexts[kind] = rowText(stepText(s, kind), 26, Color4B::WHITE, 48);
    plate->addChild(descTexts[kind]);

    // A finished kind, or a step without a record, shows its text alone.
    const QuestStep* step = currentStep(s, kind);
    if (!step) return;
    if (goalMet(kind, *step, s.questProgress[kind + 1].progress)) {
        claimButtons[kind] = CustomButton::createFrameButton(
            "Quest_btn_complete.png", Vec2::ZERO, Vec2(396, 92), claimTag(kind),
            [this](Ref* sender, TouchType type) { touchEvent(sender, type); }, plate);
    } else {
        Sprite* progress = uikit::frameSprite("Quest_btn_progress.png");
        progress->setAnchorPoint(Vec2::ZERO);
        progress->setPosition(396, 92);
        plate->addChild(progress);
    }
    // A reward type that is neither coins nor gems gets style 0, and the row ends without a
    // number.
    int style = step->rewardType == kRewardCoin  ? NumberShopCoin
                : step->rewardType == kRewardGem ? NumberShopGem
                                                 : 0;
    if (!style) return;
    NumberSprite* reward = NumberSprite::createSprite();
    reward->setAnchorPoint(Vec2(0.5f, 0));
    reward->setPosition(493, 100);
    // Alignment 2 is the centre, matching the anchor at half the width.
    reward->setData(style, 2, static_cast<uint32_t>(step->reward), true);
    plate->addChild(reward);
    if (kind == 0) shopRewardNumber = reward;
}

void QuestView::rebuild() {
    removeAllChildrenWithCleanup(true);
    // addRow sets the claim buttons and the shop number on some paths alone. Without this
    // clearing, a row that no longer has a claim button would keep a pointer to a removed one.
    questList = nullptr;
    shopRewardNumber = nullptr;
    for (auto& t : descTexts) t = nullptr;
    for (auto& b : claimButtons) b = nullptr;
    setData();
}

// ============================================================================================
// Buttons
// ============================================================================================

void QuestView::touchEvent(Ref* sender, TouchType type) {
    if (type != TouchType::ENDED || !GS) return;
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    int tag = node->getTag();
    if (tag == kCloseTag) {
        GS->onKeyReleased(KeyCode::Back, nullptr);
        return;
    }
    // Lets through 10, 20, 30 and 40: tag 30 gives 30 / 10 - 1 = kind 2, while 35 fails the
    // remainder test.
    if (tag % 10 != 0 || tag < claimTag(0) || tag > claimTag(kKinds - 1)) return;
    int kind = tag / 10 - 1;
    // The button exists only while the goal is met, so the goal is not tested again; the step is,
    // since the state may have changed since the row was drawn.
    const QuestStep* step = currentStep(*GS, kind);
    if (!step) return;
    // The quest is passed as kind + 1, the numbering questProgress uses, so a claim for kind 2
    // sends 3. No quest state is changed here.
    if (step->rewardType == kRewardCoin)
        GS->doGetChangeValue(ProcCoin, step->reward, kind + 1, StateQuestReward);
    else if (step->rewardType == kRewardGem)
        GS->doGetChangeValue(ProcGem, step->reward, kind + 1, StateQuestReward);
}
