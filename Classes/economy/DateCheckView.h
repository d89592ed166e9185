// The daily bonus (ScreenDailyBonus): a modal screen opened by the day's check-in when it counts a
// new day. Six day slots with their rewards, the days already collected stamped; at 1.0 s today's
// slot blinks, and at 2.25 s today's reward is credited through a transaction and the confirm
// button appears. Confirm opens the double-reward popup (25) and grants one free spin of the
// lucky wheel; both answers of that popup close the popup and this screen.
//
// Today is the streak day of the daily file (dailyBlock.day). The week has six slots and six
// rewards; days 7 and 8 of the streak take the sixth, as the popup, the ad payment and the reward
// message do, and a day below 1 (a damaged file) has none: no highlight, no credit.
//
// The timeline is the screen's own actions: closing it removes them, so a screen closed before
// 2.25 s never credits that day's reward (the check-in has counted the day all the same).
#pragma once

#include "engine/Node.h"
#include "engine/ui/Widget.h"

class CustomButton;
class DateItem;

class DateCheckView : public engine::Node {
  public:
    static constexpr int kSlots = 6;
    static constexpr float kHighlightSeconds = 1.0f;
    static constexpr float kCreditSeconds = 2.25f;

    // The dimmed background, the panel, its title and the hidden confirm button.
    static DateCheckView* createView();
    ~DateCheckView() override;
    const char* getDescription() const override { return "DateCheckView"; }

    // Lays out the six slots and starts today's timeline.
    void setData();
    // 1.0 s: today's slot blinks.
    void nextAni1();
    // 2.25 s: the confirm button shows and today's reward is credited.
    void nextAni3();
    // The confirm button (tag 10), on touch-ended only.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    // Closes the daily bonus through the scene's back key.
    void close();
    // Today's slot, 0..5, or -1 when the streak day has none.
    static int todaysSlot();

    DateItem* dayItems[kSlots] = {};
    CustomButton* confirmButton = nullptr;

  private:
    bool build();
};
