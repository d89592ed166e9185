// The daily bonus on the real scene and engine: the six slots by streak day (stamps, today's
// highlight, the credit), the timeline run by the engine's clock and cancelled by closing, the
// confirm button with both answers of its popup, and a reward of an unknown type.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "economy/DateCheckView.h"
#include "economy/DateItem.h"
#include "economy/LuckyView.h"
#include "engine/testing/Testing.h"
#include "lobby/MainView.h"
#include "text/LanguageCode.h"
#include "ui/CustomButton.h"
#include "ui/LoadingView.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"

using namespace engine;
using namespace webtest;
using engine::testing::findByFrameName;

namespace {

constexpr float kFrame = engine::testing::EngineFixture::kFrame;

// Day 1 gems, day 2 energy, day 3 coins, ...: every type once among the first three days.
const DailyReward kWeek[6] = {{1, 10}, {3, 5}, {2, 300}, {2, 500}, {1, 20}, {3, 10}};

class DateCheckViewTest : public WebTest {
  protected:
    MainView* main = nullptr;

    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;  // no registration: the test sets the profile
        GS->userToken = "u0042";
        GS->saveBlock.language = LangEnglish;
        GS->loadingView->setVisible(false);
        registerFrame("DailyBonus_slot.png", 190, 232);
        registerFrame("Btn_confirm.png", 246, 84);
        for (const char* f : {"Btm_ok.png", "Btm_cancel.png"}) registerFrame(f, 200, 80);
        registerFrame("Popup_bg.png", 646, 460);
        std::copy(std::begin(kWeek), std::end(kWeek), GS->dailyRewards);
        GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd);  // checked in already
        GS->createMainView();
        GS->replaceTopScreen(ScreenHome);
        main = GS->mainView;
        ASSERT_NE(main, nullptr);
    }

    // The daily bonus as the check-in opens it, on this streak day.
    DateCheckView* openBonus(int day) {
        GS->dailyBlock.day = day;
        main->createDateCheckView();
        return main->dateCheckView;
    }
    static bool stamped(Node* slot) { return findByFrameName(slot, "DailyBonus_check.png") != nullptr; }
    static bool highlighted(Node* slot) { return findByFrameName(slot, "DailyBonus_select.png") != nullptr; }
};

TEST_F(DateCheckViewTest, TheStreakDayStampsTheDaysBeforeHighlightsTodayAndCreditsItsReward) {
    struct Case {
        int day;
        int stamps;  // slots 1..stamps are stamped
        int today;   // the highlighted slot, 0-based; -1 none
        std::vector<Sent> credit;
    } cases[] = {
        {1, 0, 0, {{ProcGem, 10, 0, StateDailyBonus}}},
        {2, 1, 1, {{ProcEnergy, 5, 0, StateDailyBonus}}},
        {3, 2, 2, {{ProcCoin, 300, 0, StateDailyBonus}}},
        {6, 5, 5, {{ProcEnergy, 10, 0, StateDailyBonus}}},
        // Days 7 and 8 of the streak take the sixth reward; all six days are behind.
        {7, 6, 5, {{ProcEnergy, 10, 0, StateDailyBonus}}},
        {8, 6, 5, {{ProcEnergy, 10, 0, StateDailyBonus}}},
        // A damaged daily file: no slot outside the six is read, nothing is paid for no day.
        {99, 6, 5, {{ProcEnergy, 10, 0, StateDailyBonus}}},
        {0, 0, -1, {}},
        {-4, 0, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        size_t mark = env.http.count();
        DateCheckView* bonus = openBonus(c.day);
        ASSERT_NE(bonus, nullptr);
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenDailyBonus}));
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            DateItem* slot = bonus->dayItems[i];
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->getParent(), bonus);
            EXPECT_EQ(slot->getAnchorPoint(), Vec2::ZERO);
            EXPECT_EQ(slot->getPosition(), Vec2(65 + 201 * (i % 3), 699 - 244 * (i / 3)));
            EXPECT_EQ(slot->getSpriteFrameName(), "DailyBonus_slot.png");
            EXPECT_NE(findByFrameName(slot, "DailyBonus_day" + std::to_string(i + 1) + ".png"), nullptr);
            EXPECT_EQ(stamped(slot), i < c.stamps);
        }
        env.stepSeconds(DateCheckView::kCreditSeconds + 2 * kFrame);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(highlighted(bonus->dayItems[i]), i == c.today) << i;
        EXPECT_TRUE(bonus->confirmButton->isVisible());
        EXPECT_EQ(transactions(mark), c.credit);
        back();
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
        GS->hideLoadingView();
    }
}

TEST_F(DateCheckViewTest, ASlotShowsItsIconAmountAndDayAndAnUnknownTypeHasNoIconAndNoCredit) {
    GS->dailyRewards[3] = DailyReward{5, 700};
    DateCheckView* bonus = openBonus(4);
    const char* const icons[] = {"DailyBonus_gem.png", "DailyBonus_coin.png", "DailyBonus_energy.png"};
    const char* const expected[6] = {icons[0], icons[2], icons[1], nullptr, icons[0], icons[2]};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        DateItem* slot = bonus->dayItems[i];
        for (const char* icon : icons) {
            Node* shown = findByFrameName(slot, icon);
            EXPECT_EQ(shown != nullptr, expected[i] == icon) << icon;
            if (shown) {
                EXPECT_EQ(shown->getPosition(), Vec2::ZERO);
            }
        }
        auto numbers = engine::testing::findAllOf<NumberSprite>(slot);
        ASSERT_EQ(numbers.size(), 1u);
        EXPECT_EQ(numbers[0]->value, static_cast<uint32_t>(GS->dailyRewards[i].amount));
        EXPECT_EQ(numbers[0]->style, NumberDailyBonus);
        EXPECT_EQ(numbers[0]->getPosition(), Vec2(95, 16));
        EXPECT_EQ(numbers[0]->getAnchorPoint(), Vec2(0.5f, 0));
    }
    size_t mark = env.http.count();
    env.stepSeconds(DateCheckView::kCreditSeconds + 2 * kFrame);
    EXPECT_TRUE(highlighted(bonus->dayItems[3]));
    EXPECT_TRUE(bonus->confirmButton->isVisible());
    EXPECT_TRUE(transactions(mark).empty());
}

TEST_F(DateCheckViewTest, TheTimelineHighlightsAtOneSecondAndCreditsOnceAtTwoAndAQuarter) {
    size_t mark = env.http.count();
    DateCheckView* bonus = openBonus(3);
    DateItem* today = bonus->dayItems[2];
    EXPECT_FALSE(bonus->confirmButton->isVisible());

    env.stepSeconds(0.95);
    EXPECT_FALSE(highlighted(today));
    env.stepSeconds(0.05 + kFrame);
    ASSERT_TRUE(highlighted(today));
    // The frame blinks twice over 1.55 s and stays.
    auto opacity = [&] { return findByFrameName(today, "DailyBonus_select.png")->getOpacity(); };
    EXPECT_EQ(opacity(), 0);

    env.stepSeconds(1.2 - 1.0 - kFrame);  // 1.2 s
    EXPECT_EQ(opacity(), 0);
    env.stepSeconds(0.25);  // 1.45 s: on
    EXPECT_EQ(opacity(), 255);
    env.stepSeconds(0.3);  // 1.75 s: off
    EXPECT_EQ(opacity(), 0);

    env.stepSeconds(0.45);  // 2.2 s
    EXPECT_FALSE(bonus->confirmButton->isVisible());
    EXPECT_TRUE(transactions(mark).empty());
    env.stepSeconds(0.05 + kFrame);  // 2.25 s, within one frame
    EXPECT_TRUE(bonus->confirmButton->isVisible());
    EXPECT_EQ(transactions(mark), (std::vector<Sent>{{ProcCoin, 300, 0, StateDailyBonus}}));

    env.stepSeconds(1.0);  // 3.25 s: the highlight has ended, faded in
    EXPECT_EQ(opacity(), 255);
    env.stepSeconds(5.0);
    EXPECT_EQ(transactions(mark).size(), 1u) << "one credit";
}

TEST_F(DateCheckViewTest, ClosedBeforeTwoAndAQuarterSecondsTheDayIsNotCreditedEver) {
    for (double closeAt : {0.5, 2.0}) {
        SCOPED_TRACE(closeAt);
        size_t mark = env.http.count();
        WeakPtr<DateCheckView> bonus(openBonus(1));
        env.stepSeconds(closeAt);
        back();
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
        EXPECT_EQ(main->dateCheckView, nullptr);
        env.stepSeconds(5.0);
        EXPECT_EQ(bonus.get(), nullptr) << "the view is gone with its timeline";
        EXPECT_TRUE(transactions(mark).empty());
    }
}

// Confirm opens the double-reward popup and grants the free spin at once; either answer closes
// the popup and the bonus, back to the lobby as it was before the bonus opened.
TEST_F(DateCheckViewTest, ConfirmGrantsTheFreeSpinAndEitherAnswerClosesPopupAndBonus) {
    for (bool watch : {true, false}) {
        SCOPED_TRACE(watch ? "OK: the ad" : "Cancel");
        GS->freeSpinAvailable = false;
        DateCheckView* bonus = openBonus(2);
        WeakPtr<DateCheckView> alive(bonus);
        env.stepSeconds(DateCheckView::kCreditSeconds + 2 * kFrame);
        GS->hideLoadingView();  // as the credit's reply leaves it
        int asked = host.count("tapjoy");

        // Only a lift on the button counts.
        for (auto type : {ui::Widget::TouchEventType::BEGAN, ui::Widget::TouchEventType::MOVED,
                          ui::Widget::TouchEventType::CANCELED})
            bonus->touchEvent(bonus->confirmButton, type);
        EXPECT_TRUE(popupCodes().empty());
        EXPECT_FALSE(GS->freeSpinAvailable);

        tapOn(bonus->confirmButton);
        EXPECT_EQ(popupCodes(), std::vector<int>{PopupDoubleReward});
        EXPECT_TRUE(GS->freeSpinAvailable);
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenDailyBonus, ScreenPopup}));

        PopupView* popup = GS->openPopups.back().get();
        tapOn(watch ? popup->okPairButton : popup->cancelButton);
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
        EXPECT_EQ(main->dateCheckView, nullptr);
        env.step();
        EXPECT_EQ(alive.get(), nullptr);
        EXPECT_TRUE(popupCodes().empty());
        EXPECT_EQ(host.count("tapjoy"), asked + (watch ? 1 : 0));
        EXPECT_TRUE(GS->freeSpinAvailable) << "granted whether or not the ad is watched";
        GS->rcvTapjoy(TapjoyClosed, 0, "");  // the host's answer to the ad

        // The wheel offers it.
        main->createShopSubView(ScreenLucky);
        EXPECT_TRUE(main->luckyView->freeSpinButton->isVisible());
        EXPECT_FALSE(main->luckyView->adButton->isVisible());
        back();
    }
}

}  // namespace
