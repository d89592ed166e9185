/*
 * Draws one special offer on a background sprite that the offers list hangs on a touchable row.
 * The tile is created empty and filled by a single setDate call, which adds children at fixed
 * positions: two currency rewards through drawReward, then the knife, its uses and the price.
 * Nothing is removed first, so a second setDate on the same tile would draw over the first. The
 * offer is read while drawing and not kept.
 */
#include "economy/ShopSpecialItem.h"

#include "scene/GameScene.h"
#include "ui/NumberSprite.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

// The number is attached to parent but has no value yet, so the caller must follow with setData.
// Null means nothing was added, which is why callers in this file test the result.
NumberSprite* number(Node* parent, const Vec2& anchor, const Vec2& at) {
    NumberSprite* n = NumberSprite::createSprite();
    if (!n) return nullptr;
    n->setAnchorPoint(anchor);
    n->setPosition(at);
    parent->addChild(n);
    return n;
}

struct RewardLook {
    const char* icon;
    int style;
};

// A kind other than energy or coin is drawn as gems, so an unknown value from the server still
// gets a picture and a number style.
RewardLook lookOf(int32_t type) {
    switch (type) {
        case OfferEnergy:
            return {"special_icon_energy.png", NumberEnergyPack};
        case OfferCoin:
            return {"special_icon_coin.png", NumberCoinPack};
        default:
            return {"special_icon_gem.png", NumberGemPack};
    }
}

}  // namespace

ShopSpecialItem::~ShopSpecialItem() = default;

ShopSpecialItem* ShopSpecialItem::createSprite() {
    auto* tile = new ShopSpecialItem();
    return engine::autoreleasedOrNull(tile, tile->initWithSpriteFrameName("special_bg.png"));
}

void ShopSpecialItem::drawReward(int32_t type, int32_t value, const Vec2& iconAt, const Vec2& amountAt) {
    RewardLook look = lookOf(type);
    Sprite* icon = uikit::placedFrame(this, "special_icon_energy.png", Vec2::ZERO, iconAt);
    icon->setSpriteFrame(look.icon);
    if (NumberSprite* amount = number(this, Vec2(0.5f, 0), amountAt))
        amount->setData(look.style, 2, static_cast<uint32_t>(value), true);
}

void ShopSpecialItem::setDate(specialItem offer) {
    drawReward(offer.item1Type, offer.item1Value, Vec2(66, 57), Vec2(153, 208));
    drawReward(offer.item2Type, offer.item2Value, Vec2(254, 57), Vec2(341, 208));

    // The knife index comes from the server: only a knife of the catalogue is drawn.
    bool realKnife = offer.item3Type >= 0 && offer.item3Type < kKnifeKinds;
    if (realKnife) {
        const shopItem& knife = GS->knifeItems[offer.item3Type];
        uikit::placedFrame(this, knife.image, Vec2(0.5f, 0.5f), Vec2(555, 135))->setRotation(60);
        uikit::placedFrame(this, "Speed_blue.png", Vec2::ZERO, Vec2(387, 111));
        uikit::placedFrame(this, "Number_blue_plus.png", Vec2::ZERO, Vec2(585, 191));
        if (NumberSprite* speed = number(this, Vec2::ZERO, Vec2(599, 191)))
            speed->setData(NumberKnifeSpeed, 1, static_cast<uint32_t>(knife.speed), true);
    }

    // The uses are drawn outside the knife check, so they appear even when item3Type names no real
    // knife. The picture and the number share the anchor (1, 0) at x 636, so either one ends at
    // the same right edge.
    if (offer.item3Value == kUnlimitedUses) {
        uikit::placedFrame(this, "special_text_unlimited.png", Vec2::ZERO, Vec2::ZERO);
        uikit::placedFrame(this, "Number_orange_unlimited.png", Vec2(1, 0), Vec2(636, 80));
    } else if (NumberSprite* uses = number(this, Vec2(1, 0), Vec2(636, 80))) {
        uses->setData(NumberKnifeUses, 3, static_cast<uint32_t>(offer.item3Value), true);
    }

    // Offers are priced in won whatever the language.
    if (NumberSprite2* price = NumberSprite2::createSprite()) {
        price->setAnchorPoint(Vec2(0.5f, 0));
        price->setPosition(341, 12);
        price->setData(PriceWon, 2, static_cast<float>(offer.totalPrice), true);
        addChild(price);
    }

    uikit::placedFrame(this, "special_icon_plus.png", Vec2::ZERO, Vec2(230, 137));
    uikit::placedFrame(this, "special_icon_plus.png", Vec2::ZERO, Vec2(419, 137));
    uikit::placedFrame(this, "special_value2.png", Vec2::ZERO, Vec2::ZERO);
}
