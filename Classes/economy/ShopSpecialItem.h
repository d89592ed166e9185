// One tile of the special offers: a "special_bg.png" sprite that draws one offer of the web API,
// its two currency rewards, the knife with its speed and uses, and the price, always in won.
// The offer comes from the server, so its knife index is checked against the catalogue before
// use: an offer naming no real knife is drawn without a knife picture and speed.
#pragma once

#include "engine/Sprite.h"
#include "scene/GameTypes.h"

// The kind of an offer's first and second reward (item1Type, item2Type).
enum OfferItemType : int32_t {
    OfferEnergy = 1,
    OfferCoin = 2,
    OfferGem = 3,  // and any other value
};

class ShopSpecialItem : public engine::Sprite {
  public:
    // An empty tile, or null when "special_bg.png" is missing from the sheets.
    static ShopSpecialItem* createSprite();
    ~ShopSpecialItem() override;
    const char* getDescription() const override { return "ShopSpecialItem"; }

    // Draws the offer on the tile (once per tile).
    void setDate(specialItem offer);

  private:
    ShopSpecialItem() = default;
    void drawReward(int32_t type, int32_t value, const engine::Vec2& iconAt, const engine::Vec2& amountAt);
};
