/*
 * Drives the real game scene through its screen stack and checks which screens and popups remain
 * after each action. A test starts from home or writes a stack of its own, acts through the back
 * key, a tap or a scene method, then reads the stack from slot 0 up to screenDepth. Popups are
 * followed both as stack entries and as PopupView children of the scene. Whether a closed popup is
 * really destroyed is checked after a frame step. The scene is the global GS, built anew for each
 * test.
 */
#include "GameTest.h"
#include "ui/CustomButton.h"
#include "ui/PopupView.h"

using namespace engine;

namespace {

class ScreenStackTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // The tap positions in the tests depend on these sizes. A picture not registered here may
        // come up as 64 x 64, while a 200 x 80 button centred at (440, 72) covers x 340 to 540 and
        // y 32 to 112 of the box.
        registerFrame("Popup_bg.png", 646, 460);
        for (const char* f : {"Btm_ok.png", "Btm_cancel.png"}) registerFrame(f, 200, 80);
        GS->loadingView->setVisible(false);
        GS->screenStack[0] = ScreenHome;
        GS->screenDepth = 0;
    }
    // Keeps the order of the scene's children, which the tests read as oldest first.
    std::vector<PopupView*> popupsInScene() const {
        std::vector<PopupView*> out;
        for (Node* n : GS->getChildren())
            if (auto* p = dynamic_cast<PopupView*>(n)) out.push_back(p);
        return out;
    }
    // Writes the stack directly, past the scene's own push rules and without building any view.
    // All slots are zeroed first, so no id of an earlier case remains above the new top. {1, 11,
    // 3} gives depth 2; an empty list would give depth -1, so pass at least one id.
    void setStack(const std::vector<int>& ids) {
        std::fill(std::begin(GS->screenStack), std::end(GS->screenStack), 0);
        int i = 0;
        for (int id : ids) GS->screenStack[i++] = id;
        GS->screenDepth = i - 1;
    }
};

TEST_F(ScreenStackTest, BackOnHomeAsksToLeaveAndCancelReturnsHome) {
    back();
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenPopup}));
    auto popups = popupsInScene();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->popupCode, PopupExit);
    EXPECT_EQ(popups[0]->getLocalZOrder(), 3000);
    EXPECT_TRUE(popups[0]->cancelButton->isVisible());

    // Cancel through the real touch dispatch: box at (37, 528), Cancel centred at (440, 72) in it.
    env.tap(37 + 440, 528 + 72);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome}));
    EXPECT_TRUE(popupsInScene().empty());
    // One frame runs before the check, so an exit put off to the next step would show as well.
    env.step();
    EXPECT_EQ(env.platform.exitStatuses.size(), 0u);
}

TEST_F(ScreenStackTest, ExitOkEndsTheDirectorAndExitsWithStatusOne) {
    back();
    env.tap(37 + 208, 528 + 72);  // OK of the pair
    EXPECT_EQ(env.platform.directorEndCount, 1);
    EXPECT_EQ(env.platform.exitStatuses, (std::vector<int>{1}));
}

TEST_F(ScreenStackTest, WritingRulesOfTheStack) {
    struct Case {
        const char* name;
        std::vector<int> before;
        std::function<void()> act;
        std::vector<int> after;
    };
    // The cases share one scene and differ only in the stack they start from. The entry below
    // decides the slot: rankings land in slot 1 over home but in slot 2 over 11, and a shop page
    // replaces another shop page yet is pushed over 2.
    std::vector<Case> cases = {
        {"rankings from the channel pages", {1, 11}, [] { GS->setSlotScreen(ScreenRank); }, {1, 11, 3}},
        {"rankings from home", {1}, [] { GS->setSlotScreen(ScreenRank); }, {1, 3}},
        {"a tab screen drops what was above",
         {1, 11, 3, 5},
         [] { GS->setSlotScreen(ScreenMoreGames); },
         {1, 11, 4}},
        {"coin page after energy page", {1, 21}, [] { GS->setShopScreen(ScreenShopCoin); }, {1, 22}},
        {"a shop page over the hub is pushed",
         {1, 2},
         [] { GS->setShopScreen(ScreenShopEnergy); },
         {1, 2, 21}},
        {"back leaves the shop pages at once",
         {1, 21},
         [] { GS->onKeyReleased(KeyCode::Back, nullptr); },
         {1}},
        {"back from the rankings", {1, 11, 3}, [] { GS->onKeyReleased(KeyCode::Back, nullptr); }, {1, 11}},
        {"back from the channel pages clears the entry",
         {1, 11},
         [] { GS->onKeyReleased(KeyCode::Back, nullptr); },
         {1}},
        {"back in a match only pops",
         {1, 11, 13},
         [] { GS->onKeyReleased(KeyCode::Back, nullptr); },
         {1, 11}},
        {"other keys do nothing",
         {1, 11, 12},
         [] { GS->onKeyReleased(KeyCode::Enter, nullptr); },
         {1, 11, 12}},
        {"back on the title does nothing", {0}, [] { GS->onKeyReleased(KeyCode::Back, nullptr); }, {0}},
        {"a push on a full stack replaces the top",
         {1, 11, 2, 21, 15, 16, 17, 18, 5, 16},
         [] { GS->pushScreen(ScreenPopup); },
         {1, 11, 2, 21, 15, 16, 17, 18, 5, 5}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        setStack(c.before);
        c.act();
        EXPECT_EQ(stack(), c.after);
        // The fullest case holds ten entries, so 9 is its top index. The push there overwrites 16
        // with 5 and leaves the depth at 9.
        EXPECT_LE(GS->screenDepth, 9);
        EXPECT_GE(GS->screenDepth, 0);
    }
    setStack({1, 11});
    back();
    // Read from the array itself, because stack() ends at screenDepth and would hide an id left in
    // slot 1.
    EXPECT_EQ(GS->screenStack[1], 0) << "the popped channel entry is cleared";
}

TEST_F(ScreenStackTest, APopupOverMatchmakingClosesWithTheMatchmakingEntry) {
    setStack({1, 11, 12});
    GS->setPopup(PopupSearching);
    EXPECT_EQ(stack(), (std::vector<int>{1, 11, 12, 5}));
    // A value other than -1, so that a reset by the matchmaking exit would be seen. One back
    // removes both 5 and 12 here, without that reset.
    GS->channel = 3;
    back();
    EXPECT_EQ(stack(), (std::vector<int>{1, 11}));
    EXPECT_EQ(GS->channel, 3) << "the popup's close does not leave matchmaking";

    setStack({1, 11, 14});
    GS->setPopup(PopupRematchAsked);
    back();
    EXPECT_EQ(stack(), (std::vector<int>{1, 11}));
}

TEST_F(ScreenStackTest, TwoPopupsCloseNewestFirstAndNeverTwice) {
    GS->setPopup(PopupComingSoon);
    GS->setPopup(PopupSaved);
    auto popups = popupsInScene();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(stack(), (std::vector<int>{1, 5, 5}));
    // Weak pointers turn null when a view is destroyed, so they can still be asked after the raw
    // pointers in the list have gone stale.
    WeakPtr<PopupView> older(popups[0]), newer(popups[1]);

    back();
    env.step();
    EXPECT_EQ(newer.get(), nullptr);
    ASSERT_NE(older.get(), nullptr);
    EXPECT_EQ(older->getParent(), GS);
    back();
    env.step();
    EXPECT_EQ(older.get(), nullptr);
    EXPECT_EQ(stack(), (std::vector<int>{1}));
    back();  // home again: the exit question, and nothing stale is touched
    EXPECT_EQ(popupsInScene().size(), 1u);
}

TEST_F(ScreenStackTest, APopupClosedByItsOwnButtonLivesUntilTheHandlerReturns) {
    GS->setPopup(PopupComingSoon);
    PopupView* popup = popupsInScene().at(0);
    WeakPtr<PopupView> weak(popup);
    bool aliveInHandler = false;
    // The wrapper hands each event to the popup's own handler and then looks at the popup again.
    // The weak pointer is tested before popupCode is read, so a destroyed view would not be
    // touched by that read.
    popup->okSingleButton->addTouchEventListener([&](Ref* sender, ui::Widget::TouchEventType t) {
        popup->touchEvent(sender, t);
        if (t == ui::Widget::TouchEventType::ENDED)
            aliveInHandler = weak.get() != nullptr && popup->popupCode == 4;
    });
    // The single OK button sits at half the box width, 646 / 2 = 323.
    env.tap(37 + 323, 528 + 72);
    EXPECT_TRUE(aliveInHandler);
    EXPECT_EQ(stack(), (std::vector<int>{1}));
    env.step();
    EXPECT_EQ(weak.get(), nullptr);
}

TEST_F(ScreenStackTest, LeavingTheResultTellsTheHostAboutAnAdOffer) {
    setStack({1, 11, 14});
    GS->adOfferShown = true;
    GS->rematchByP1 = GS->rematchStarted = true;
    back();
    EXPECT_EQ(stack(), (std::vector<int>{1, 11}));
    // Must be an ASSERT: calls.back() on the next line needs at least one recorded call.
    ASSERT_EQ(host.count("tapjoy"), 1);
    EXPECT_EQ(host.calls.back().a, 21);
    EXPECT_FALSE(GS->adOfferShown);
    EXPECT_FALSE(GS->rematchByP1 || GS->rematchStarted);

    setStack({1, 11, 12});
    // Without a popup on top, back does leave matchmaking, and both values drop to -1.
    GS->channel = GS->stake = 5;
    back();
    EXPECT_EQ(GS->channel, -1);
    EXPECT_EQ(GS->stake, -1);
}

}  // namespace
