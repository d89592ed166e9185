// One day of the daily bonus: the slot picture with the day's reward icon (gems, coins or energy;
// no icon for any other type), the amount, the day label "DAY n" and, for a day already
// collected, the stamp.
#pragma once

#include "engine/Sprite.h"

class DateItem : public engine::Sprite {
  public:
    // day: 1..6, the slot's place in the week; type: the DailyRewardType. Null when the slot
    // picture is missing from the sheets or day is outside 1..6.
    static DateItem* createSprite(int day, int type, int amount, bool stamped);
    ~DateItem() override;
    const char* getDescription() const override { return "DateItem"; }

    // Today's highlight on this slot: the selection frame blinks twice and stays (1.55 s).
    void checkAction();
    // The same highlight on any node of the slot's size (the wheel's segments use it too).
    static void addHighlight(engine::Node* onto);

  private:
    DateItem() = default;
};
