/*
 * Works in two stages: createView builds the fixed panel, then setData adds the day slots and
 * starts the timed steps. Those steps look up today's reward when they fire, through the scene GS,
 * which also holds the streak day and the reward table. The slot pointers saved by setData are
 * what the highlight step uses later.
 */
#include "economy/DateCheckView.h"

#include "economy/DateItem.h"
#include "engine/Action.h"
#include "scene/GameScene.h"
#include "ui/CustomButton.h"
#include "ui/PopupView.h"
#include "ui/UiKit.h"

using namespace engine;
using TouchType = ui::Widget::TouchEventType;

namespace {

constexpr int kConfirmTag = 10;

}  // namespace

DateCheckView* DateCheckView::createView() {
    auto* v = new DateCheckView();
    // build runs only when init has succeeded.
    return engine::autoreleasedOrNull(v, v->init() && v->build());
}

DateCheckView::~DateCheckView() = default;

bool DateCheckView::build() {
    setContentSize(Size(720, 1280));
    // Dims the lobby and keeps every touch from it.
    addChild(uikit::fullScreenLayer(Color3B::BLACK, 200, true));

    Sprite* background = uikit::frameSprite("DailyBonus_bg.png");
    background->setAnchorPoint(Vec2::ZERO);
    background->setPosition(36, 308);
    addChild(background);

    Sprite* title = uikit::frameSprite("DailyBonus_text.png");
    title->setAnchorPoint(Vec2(0.5f, 0));
    title->setPosition(360, 943);
    addChild(title);

    confirmButton = CustomButton::createFrameButton(
        "Btn_confirm.png", Vec2::ZERO, Vec2(236, 333), kConfirmTag,
        [this](Ref* sender, TouchType type) { touchEvent(sender, type); }, this);
    if (confirmButton) confirmButton->setVisible(false);
    return true;
}

// The pointer difference is the index, so the reward must point into GS->dailyRewards: the address
// of dailyRewards[2] gives 2. Test for -1 before indexing dayItems.
int DateCheckView::todaysSlot() {
    const DailyReward* today = GS ? GS->todaysDailyReward() : nullptr;
    return today ? static_cast<int>(today - GS->dailyRewards) : -1;
}

// Needs a live GS. The delays of a sequence add up, so the second is the difference: 2.25 - 1.0 =
// 1.25 s.
void DateCheckView::setData() {
    // One sequence from now, so both steps keep their times whatever the frame rate.
    runAction(Sequence::create(DelayTime::create(kHighlightSeconds), CallFunc::create([this] { nextAni1(); }),
                               DelayTime::create(kCreditSeconds - kHighlightSeconds),
                               CallFunc::create([this] { nextAni3(); })));

    // The day counts from 1 and i from 0. On day 3, slots 0 and 1 are stamped and slot 2 is
    // today's; on day 1 none is stamped.
    const int day = GS->dailyBlock.day;
    for (int i = 0; i < kSlots; ++i) {
        const DailyReward& reward = GS->dailyRewards[i];
        // The days before today are collected (all six from day 7 on).
        DateItem* slot = DateItem::createSprite(i + 1, reward.type, reward.amount, i < day - 1);
        // Stored even when null; nextAni1 tests the entry before using it.
        dayItems[i] = slot;
        if (!slot) continue;
        slot->setAnchorPoint(Vec2::ZERO);
        // Three slots to a row, filled from the top: i = 4 is column 1 of row 1, at x = 65 + 201 =
        // 266 and y = 699 - 244 = 455.
        slot->setPosition(static_cast<float>(65 + 201 * (i % 3)), static_cast<float>(699 - 244 * (i / 3)));
        addChild(slot);
    }
}

void DateCheckView::nextAni1() {
    int slot = todaysSlot();
    if (slot >= 0 && dayItems[slot]) dayItems[slot]->checkAction();
}

void DateCheckView::nextAni3() {
    // Shown before the reward is looked up, so a day without a reward can still be confirmed.
    if (confirmButton) confirmButton->setVisible(true);
    const DailyReward* today = GS->todaysDailyReward();
    if (!today) return;
    // The type numbers are those of the daily table: 1 is gems and 3 is energy, the reverse of the
    // wheel's prizes.
    switch (today->type) {
        case 1:
            GS->doGetChangeValue(ProcGem, today->amount, StateDailyBonus);
            break;
        case 2:
            GS->doGetChangeValue(ProcCoin, today->amount, StateDailyBonus);
            break;
        case 3:
            GS->doGetChangeValue(ProcEnergy, today->amount, StateDailyBonus);
            break;
        default:
            break;
    }
}

void DateCheckView::touchEvent(Ref* sender, TouchType type) {
    if (type != TouchType::ENDED || !GS) return;
    auto* node = dynamic_cast<Node*>(sender);
    if (!node || node->getTag() != kConfirmTag) return;
    // The free spin is granted whether or not the ad is then watched.
    GS->setPopup(PopupDoubleReward);
    GS->freeSpinAvailable = true;
}

void DateCheckView::close() {
    GS->onKeyReleased(engine::KeyCode::Back, nullptr);
}
