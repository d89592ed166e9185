// The daily bonus's double-reward popup: its OK always asks the host for the ad, because only the
// host's answer hides the loading overlay it opens; what a watched ad then pays depends on today's
// reward.
#include "GameTest.h"
#include "engine/ui/Widget.h"
#include "ui/CustomButton.h"
#include "ui/PopupView.h"

namespace {

using DoubleRewardTest = GameTest;

TEST_F(DoubleRewardTest, OkAsksForTheAdWhateverTodaysRewardIs) {
    struct Case {
        const char* name;
        int day;
        int type;        // today's DailyRewardType
        int rewardKind;  // what the watched ad will pay (AdRewardKind; 0 nothing)
    } cases[] = {
        {"gems", 2, 1, AdGem},
        {"energy", 4, 3, AdEnergy},
        {"an unknown type pays nothing", 3, 5, 0},
        {"a type that would name another ad pays nothing", 3, 6, 0},
        {"before the first check-in", 0, 2, 0},
        {"a day past the table reads the sixth", 99, 1, AdGem},
        {"a day before the table pays nothing", -4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (DailyReward& r : GS->dailyRewards) r = DailyReward{c.type, 300};
        GS->dailyBlock.day = c.day;
        GS->adRewardKind = 99;
        int asked = host.count("tapjoy");
        GS->setPopup(PopupDoubleReward);
        PopupView* popup = GS->openPopups.back().get();
        popup->touchEvent(popup->okPairButton, engine::ui::Widget::TouchEventType::ENDED);

        EXPECT_TRUE(GS->loadingShown);
        ASSERT_EQ(host.count("tapjoy"), asked + 1) << "the host is asked, so its answer hides the overlay";
        EXPECT_EQ(host.calls.back().a, 31);
        EXPECT_EQ(host.calls.back().b, c.rewardKind);
        EXPECT_EQ(GS->adRewardKind, c.rewardKind);

        // The host's answer hides the overlay again.
        GS->rcvTapjoy(TapjoyClosed, 0, "");
        EXPECT_FALSE(GS->loadingShown);
        // A watched ad pays only for a known reward.
        size_t before = env.http.count();
        GS->rcvTapjoy(TapjoyWatched, 1, "");
        EXPECT_EQ(env.http.count(), before + (c.rewardKind != 0 ? 1u : 0u));
        GS->hideLoadingView();
    }
}

}  // namespace
