// One tile of the shop pages: a "Shop_slot.png" sprite that draws one catalogue record. What it
// draws follows from the record's id: a pack (ids up to 30) shows its picture and contents, a
// knife (31..100) its name, picture, speed and uses; every tile then shows its price in the
// record's currency (a cash price in the currency of the player's language). The tile keeps
// nothing of the record: it is drawn once, and the page makes new tiles when it opens again.
#pragma once

#include "engine/Sprite.h"
#include "scene/GameTypes.h"

class ShopItem : public engine::Sprite {
  public:
    // The tile for this record, or null when "Shop_slot.png" is missing from the sheets.
    static ShopItem* createSprite(shopItem record);
    ~ShopItem() override;
    const char* getDescription() const override { return "ShopItem"; }

  private:
    ShopItem() = default;
    void drawPack(const shopItem& record);
    void drawKnife(const shopItem& record);
    void drawPrice(const shopItem& record);
};
