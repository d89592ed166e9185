/*
 * Draws one catalogue record as a shop tile, adding each piece as a child of the slot sprite.
 * createSprite picks drawPack or drawKnife by the id, then calls drawPrice whatever the id was.
 * The pieces are added from back to front, so the order of the calls decides what covers what. All
 * that is shown comes from the record, apart from the player's language, which drawPrice reads
 * from GS for a cash price.
 */
#include "economy/ShopItem.h"

#include "scene/GameScene.h"
#include "text/LanguageCode.h"
#include "ui/NumberSprite.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

// Catalogue id ranges (see shopItem).
constexpr int kLastEnergyPack = 10;
// Each constant is the last id of its range, so the ranges follow on from each other: 10 is still
// energy, 11 is coins, 21 is gems and 31 is a knife.
constexpr int kLastCoinPack = 20;
constexpr int kLastPack = 30;
constexpr int kLastKnife = 100;

// Coin packs of a million and more draw their digits closer together, so the amount fits the tile.
constexpr int32_t kBigCoinPack = 1000000;
// Exactly 1,000,000 coins already gets 0.8, while 999,999 keeps the normal 1.0.
constexpr float kBigCoinAdvance = 0.8f;

constexpr int kAlignLeft = 1;
constexpr int kAlignCentre = 2;

// The number is attached before it has a value, so the caller must follow with setData. Null means
// none was made, which the callers test for.
NumberSprite* number(Node* parent, const Vec2& anchor, const Vec2& at) {
    NumberSprite* n = NumberSprite::createSprite();
    if (!n) return nullptr;
    n->setAnchorPoint(anchor);
    n->setPosition(at);
    parent->addChild(n);
    return n;
}

}  // namespace

ShopItem::~ShopItem() = default;

ShopItem* ShopItem::createSprite(shopItem record) {
    auto* tile = new ShopItem();
    if (!tile->initWithSpriteFrameName("Shop_slot.png")) {
        delete tile;
        return nullptr;
    }
    tile->autorelease();
    // An id below 0 or above 100 matches neither range, and the tile shows just the slot and the
    // price.
    if (record.id >= 0 && record.id <= kLastPack)
        tile->drawPack(record);
    else if (record.id > kLastPack && record.id <= kLastKnife)
        tile->drawKnife(record);
    tile->drawPrice(record);
    return tile;
}

void ShopItem::drawPack(const shopItem& record) {
    uikit::placedFrame(this, record.image, Vec2::ZERO, Vec2::ZERO);
    NumberSprite* contents = number(this, Vec2(0.5f, 0), Vec2(248, 119));
    if (!contents) return;
    auto amount = static_cast<uint32_t>(record.amount);
    if (record.id <= kLastEnergyPack)
        contents->setData(NumberEnergyPack, kAlignCentre, amount, true);
    else if (record.id <= kLastCoinPack)
        contents->setData(NumberCoinPack, kAlignCentre, amount, true,
                          record.amount >= kBigCoinPack ? kBigCoinAdvance : 1.0f);
    else
        contents->setData(NumberGemPack, kAlignCentre, amount, true);
}

void ShopItem::drawKnife(const shopItem& record) {
    // The shadow goes in before the knife picture below, so the knife covers it. The braces need
    // one element type, hence the std::string around the literals beside nameImage.
    for (const std::string& frame :
         {record.nameImage, std::string("Knife_shadow.png"), std::string("Speed_blue.png")})
        uikit::placedFrame(this, frame, Vec2::ZERO, Vec2::ZERO);
    // Placed by its centre, so the quarter turn leaves the knife centred on (168, 144).
    uikit::placedFrame(this, record.image, Vec2(0.5f, 0.5f), Vec2(168, 144))->setRotation(90);
    uikit::placedFrame(this, "Number_blue_plus.png", Vec2::ZERO, Vec2(198, 80));
    if (NumberSprite* speed = number(this, Vec2::ZERO, Vec2(212, 80)))
        speed->setData(NumberKnifeSpeed, kAlignLeft, static_cast<uint32_t>(record.speed), true);

    // Uses: what one purchase grants while the knife is on sale, what is left once it is owned.
    bool owned = record.price < 1;
    // usesLeft counts for an owned knife alone. At price 500 with 30 uses per purchase the tile
    // shows 30; at price 0 with 12 left it shows 12. kUnlimitedUses is a marker and not an amount,
    // so it must be caught before the number is drawn.
    bool unlimited = record.usesPerBuy == kUnlimitedUses || (owned && record.usesLeft == kUnlimitedUses);
    const Vec2 usesAnchor(0.5f, 0);
    const Vec2 usesAt(168, 180);
    if (unlimited) {
        uikit::placedFrame(this, "Number_orange_unlimited.png", usesAnchor, usesAt);
    } else if (NumberSprite* uses = number(this, usesAnchor, usesAt)) {
        uses->setData(NumberKnifeUses, kAlignCentre,
                      static_cast<uint32_t>(owned ? record.usesLeft : record.usesPerBuy), true);
    }
}

void ShopItem::drawPrice(const shopItem& record) {
    const Vec2 anchor(0.5f, 0);
    const Vec2 at(168, 8);
    if (record.currency == PriceGems || record.currency == PriceCoins) {
        // The same test for "owned" as in drawKnife; change both together, or a tile could show
        // the uses left next to a price. Cash records do not pass through it.
        if (record.price < 1) {
            uikit::placedFrame(this, "text_owned.png", Vec2::ZERO, Vec2::ZERO);
            return;
        }
        if (NumberSprite* price = number(this, anchor, at))
            price->setData(record.currency == PriceGems ? NumberShopGem : NumberShopCoin, kAlignCentre,
                           static_cast<uint32_t>(record.price), true);
        return;
    }
    // A record in any other currency gets no price at all.
    if (record.currency != PriceCash) return;
    NumberSprite2* price = NumberSprite2::createSprite();
    if (!price) return;
    price->setAnchorPoint(anchor);
    price->setPosition(at);
    addChild(price);
    // Cash prices are shown in the currency of the player's language: won, yen, else dollars.
    switch (GS->saveBlock.language) {
        // The cash number takes a float, which holds whole amounts exactly up to 16,777,216; a
        // larger won or yen price could be rounded.
        case LangKorean:
            price->setData(PriceWon, kAlignCentre, static_cast<float>(record.priceKrw), true);
            break;
        case LangJapanese:
            price->setData(PriceYen, kAlignCentre, static_cast<float>(record.priceJpy), true);
            break;
        default:
            price->setData(PriceDollar, kAlignCentre, record.priceUsd, true);
            break;
    }
}
