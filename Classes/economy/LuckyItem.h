// One segment of the lucky wheel: a 168 x 149 tile with the prize's icon at its foot (energy,
// coins or gems) and the amount above it. The wheel places and turns the tiles; a tile only draws.
#pragma once

#include "engine/Sprite.h"
#include "scene/GameTypes.h"

class LuckyItem : public engine::Sprite {
  public:
    static constexpr float kWidth = 168, kHeight = 149;

    // Null for a prize type other than 1 energy, 2 coins and 3 gems.
    static LuckyItem* createSprite(const luckyItem& segment);
    ~LuckyItem() override;
    const char* getDescription() const override { return "LuckyItem"; }

    // The daily bonus's blinking highlight on this segment (the wheel itself does not use it).
    void checkAction();

  private:
    LuckyItem() = default;
};
