/*
 * Builds a wheel tile as a sprite without a picture of its own, which carries the prize icon and
 * the amount as children. The prize type is checked first, so an unknown one costs no allocation.
 */
#include "economy/LuckyItem.h"

#include "economy/DateItem.h"
#include "ui/NumberSprite.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

// Type numbers of the wheel's prizes, the same ones LuckyView::effectFinish pays by.
const char* iconOf(int type) {
    switch (type) {
        case 1:
            return "Lucky_icon_energy.png";
        case 2:
            return "Lucky_icon_coin.png";
        case 3:
            return "Lucky_icon_gem.png";
        default:
            return nullptr;
    }
}

}  // namespace

LuckyItem::~LuckyItem() = default;

LuckyItem* LuckyItem::createSprite(const luckyItem& segment) {
    const char* iconFrame = iconOf(segment.type);
    if (!iconFrame) return nullptr;
    auto* item = new LuckyItem();
    if (!item->init()) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    // There is no picture to take a size from, so it is set by hand; the wheel's bottom-centre
    // anchor depends on it.
    item->setContentSize(Size(kWidth, kHeight));

    Sprite* icon = uikit::frameSprite(iconFrame);
    icon->setAnchorPoint(Vec2(0.5f, 0));
    icon->setPosition(kWidth / 2, 0);
    item->addChild(icon);

    NumberSprite* amount = NumberSprite::createSprite();
    amount->setAnchorPoint(Vec2(0.5f, 0));
    amount->setPosition(kWidth / 2, 90);
    amount->setData(NumberWheel, 2, static_cast<uint32_t>(segment.amount), true);
    item->addChild(amount);
    return item;
}

void LuckyItem::checkAction() {
    DateItem::addHighlight(this);
}
