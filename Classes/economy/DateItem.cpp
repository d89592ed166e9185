/*
 * Composes a day slot from layers on the slot picture: icon, amount, day label and stamp. Apart
 * from the amount, the layers go through addCorner and share the slot's lower left corner. The
 * highlight is one more such layer, added later and animated on its own, so it also works on nodes
 * that are not a DateItem.
 */
#include "economy/DateItem.h"

#include <cstdio>

#include "engine/Action.h"
#include "ui/NumberSprite.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

constexpr int kDaysInWeek = 6;

// Type numbers of the daily rewards; the wheel's iconOf numbers gems and energy the other way
// round.
const char* iconOf(int type) {
    switch (type) {
        case 1:
            return "DailyBonus_gem.png";
        case 2:
            return "DailyBonus_coin.png";
        case 3:
            return "DailyBonus_energy.png";
        default:
            return nullptr;
    }
}

void addCorner(Node* parent, Node* child) {
    child->setAnchorPoint(Vec2::ZERO);
    child->setPosition(0, 0);
    parent->addChild(child);
}

}  // namespace

DateItem::~DateItem() = default;

DateItem* DateItem::createSprite(int day, int type, int amount, bool stamped) {
    if (day < 1 || day > kDaysInWeek) return nullptr;
    auto* item = new DateItem();
    if (!item->initWithSpriteFrameName("DailyBonus_slot.png")) {
        // Not yet autoreleased, so a failed item is still owned here and is deleted directly.
        delete item;
        return nullptr;
    }
    item->autorelease();

    if (const char* icon = iconOf(type)) addCorner(item, uikit::frameSprite(icon));

    NumberSprite* number = NumberSprite::createSprite();
    number->setAnchorPoint(Vec2(0.5f, 0));
    number->setPosition(95, 16);
    number->setData(NumberDailyBonus, 2, static_cast<uint32_t>(amount), true);
    item->addChild(number);

    // With day held to 1..6 the name takes 19 characters and the terminator, well within 32.
    char label[32];
    std::snprintf(label, sizeof label, "DailyBonus_day%d.png", day);
    addCorner(item, uikit::frameSprite(label));

    if (stamped) addCorner(item, uikit::frameSprite("DailyBonus_check.png"));
    return item;
}

void DateItem::checkAction() {
    addHighlight(this);
}

void DateItem::addHighlight(Node* onto) {
    if (!onto) return;
    Sprite* frame = uikit::frameSprite("DailyBonus_select.png");
    // Starts transparent, so nothing shows during the first pause.
    frame->setOpacity(0);
    addCorner(onto, frame);
    // Each call makes a new action, because one action object cannot stand at several places in a
    // sequence.
    auto blinkOn = [] { return FadeIn::create(0.01f); };
    auto blinkOff = [] { return FadeOut::create(0.01f); };
    auto pause = [] { return DelayTime::create(0.3f); };
    // Five pauses and five fades: 5 x 0.3 + 5 x 0.01 = 1.55 s. The last fade is an "on", which
    // leaves the frame visible.
    frame->runAction(Sequence::create(pause(), blinkOn(), pause(), blinkOff(), pause(), blinkOn(), pause(),
                                      blinkOff(), pause(), blinkOn()));
}
