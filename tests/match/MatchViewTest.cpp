// The matchmaking screen on the real lobby and the manual clock: the stakes and the pot, the
// waiting dots, the knives' clash over a long wait, the stake animation with its coins, counters
// and jingle, practice's blink, and the back button and back key before and after pairing.
#include <algorithm>
#include <functional>
#include <map>

#include "MatchTest.h"

using namespace matchtest;
using engine::WeakPtr;

namespace {

// Opens the matchmaking screen in the home view and follows it on a clock stepped in 10 ms frames.
// Opening restarts the clock, so sample times count from that moment and must rise within a test.
// One group of tests calls the stake animation and reads numbers, opacities and coin positions at
// chosen times; another drives the back button, back key and popups and compares the screen stack.
// The pairing state checked by the back key comes from the view together with global session
// flags, which the tests set by hand.
class MatchViewTest : public MatchTest {
  protected:
    // Coins are found by frame name among the direct children, in child order. The frame name is
    // empty for anything that is not a sprite, so the cast is reached only for sprites.
    std::vector<Sprite*> coins(MatchView* v) const {
        std::vector<Sprite*> out;
        for (Node* c : v->getChildren())
            if (frameOf(c) == "effect_coin.png") out.push_back(static_cast<Sprite*>(c));
        return out;
    }
};

TEST_F(MatchViewTest, ABattleShowsHalfThePotForEachPlayerAndTheWholePot) {
    // Set beforehand to show that opening matchmaking clears a flag left by an earlier opponent.
    GS->opponentLeft = true;
    MatchView* v = openMatchmaking(true, 4, 3);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenMatching}));
    EXPECT_EQ(host.count("tapjoy"), 1);
    EXPECT_EQ(host.calls.back().a, TapjoyMatchmaking);
    EXPECT_FALSE(GS->opponentLeft);
    EXPECT_EQ(GS->channel, 4);
    EXPECT_EQ(GS->stake, 3);
    EXPECT_EQ(v->channelImage->getImage().name, "channel_4.png");
    // Half of 3 in whole numbers is 1, so the two stakes add up to 2 while the pot below still
    // shows the full 3.
    EXPECT_EQ(shown(v->ownStakeNumber), "1");
    EXPECT_EQ(shown(v->opponentStakeNumber), "1");
    EXPECT_FALSE(v->opponentStakeNumber->isVisible()) << "until the opponent is known";
    EXPECT_EQ(shown(v->potNumber), "3");
    EXPECT_FALSE(v->potCounter->isVisible());
    // One digit (30) and the coin (50): the counter's right edge meets the pot's.
    EXPECT_EQ(v->potCounter->getPosition(), Vec2(400, 194));
    // Anchored at its bottom right corner, the counter grows to the left as digits are added and
    // its right edge stays put.
    EXPECT_EQ(v->potCounter->getAnchorPoint(), Vec2(1, 0));
    for (Sprite* b : v->coinBundles) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getOpacity(), 0);
    }
    EXPECT_EQ(v->practiceText, nullptr);
    EXPECT_EQ(v->noRewardText, nullptr);
    EXPECT_NE(v->matchingLight, nullptr);
    EXPECT_EQ(v->ownCard->getPosition(), Vec2(34, 623));
    EXPECT_EQ(v->ownCard->nickText->getString(), "Guest0042");
    EXPECT_EQ(v->opponentCard->getPosition(), Vec2(471, 623));
    EXPECT_EQ(v->opponentCard->levelText->getString(), "Searching for opponents");
    auto* waitLine = dynamic_cast<engine::ui::ImageView*>(v->getChildren().back());
    ASSERT_NE(waitLine, nullptr);
    EXPECT_EQ(waitLine->getImage().name, "text_wait_player.png") << "drawn over everything";
}

TEST_F(MatchViewTest, TheStakeAnimationMovesBothStakesIntoThePotOnce) {
    MatchView* v = openMatchmaking(true, 1, 1000);
    v->actionPrize();
    EXPECT_TRUE(v->opponentStakeNumber->isVisible());
    std::vector<Sprite*> flying = coins(v);
    // All coins exist as soon as the animation is called, before any frame runs: 12 for each of
    // the 4 landing points.
    ASSERT_EQ(flying.size(), 48u);
    // The stakes fall linearly from 500 between 1.0 and 2.2 s, rounded down: at 1.5 s, 500 * (1 -
    // 0.5 / 1.2) = 291.7 shows as 291. The first bundle is half visible at 1.5 s, and the fourth
    // is at 191, three quarters, at 1.95 s. The jingle starts between 1.39 and 1.4 s and is not
    // repeated.
    struct Sample {
        double t;
        const char *own, *opponent;
        int bundle1, bundle4;
        int jingles;
    } samples[] = {
        {0.99, "500", "500", 0, 0, 0},  {1.39, "337", "337", 0, 0, 0},     {1.4, "333", "333", 0, 0, 1},
        {1.5, "291", "291", 127, 0, 1}, {1.95, "104", "104", 255, 191, 1}, {2.2, "0", "0", 255, 255, 1},
        {6.0, "0", "0", 255, 255, 1},
    };
    for (const Sample& s : samples) {
        at(s.t);
        SCOPED_TRACE(s.t);
        EXPECT_EQ(shown(v->ownStakeNumber), s.own);
        EXPECT_EQ(shown(v->opponentStakeNumber), s.opponent);
        EXPECT_NEAR(v->coinBundles[0]->getOpacity(), s.bundle1, 2);
        EXPECT_NEAR(v->coinBundles[3]->getOpacity(), s.bundle4, 2);
        EXPECT_EQ(env.audio->countPlays("sound/coin_ani.wav", true), s.jingles) << "on the music channel";
        // Until 1.0 s the coins are present but fully transparent.
        if (s.t < 1.0) {
            for (Sprite* c : flying) EXPECT_EQ(c->getOpacity(), 0);
        }
    }
    EXPECT_EQ(env.audio->countPlays("sound/coin_ani.wav"), 0) << "never as an effect";
    EXPECT_TRUE(v->potCounter->isVisible());
    EXPECT_EQ(shown(v->potCounter), "1000");
    // Every coin has landed on the pile and faded out; twelve on each of the four points.
    std::map<std::pair<float, float>, int> landed;
    for (Sprite* c : flying) {
        EXPECT_EQ(c->getOpacity(), 0);
        // Keyed by exact coordinates, so a coin stopping even slightly off its point would make an
        // extra entry and fail the comparison.
        landed[{c->getPositionX(), c->getPositionY()}]++;
    }
    EXPECT_EQ(landed, (std::map<std::pair<float, float>, int>{
                          {{345, 345}, 12}, {{355, 345}, 12}, {{365, 345}, 12}, {{375, 345}, 12}}));
    v->actionPrize();
    at(10);
    EXPECT_EQ(coins(v).size(), 48u) << "a second call does nothing";
    EXPECT_EQ(env.audio->countPlays("sound/coin_ani.wav", true), 1);
}

TEST_F(MatchViewTest, CoinsFlyCubicCurvesAndThePotCounterShowsFromTheStepAfterItsFirstFigure) {
    MatchView* v = openMatchmaking(true, 1, 3);
    v->actionPrize();
    at(1.2);
    // The first coin of the own A stream, half way along (120,580) (120,580) (250,500) (345,345).
    Sprite* first = coins(v).front();
    // At the middle of a cubic curve the four points weigh 1, 3, 3 and 1 eighths: x = (120 + 360 +
    // 750 + 345) / 8 = 196.875, and y = (580 + 1740 + 1500 + 345) / 8 = 520.625.
    EXPECT_NEAR(first->getPositionX(), 196.875f, 0.5f);
    EXPECT_NEAR(first->getPositionY(), 520.625f, 0.5f);
    EXPECT_EQ(first->getOpacity(), 255);

    // Opening a second screen sets the clock back to 0, so the times below belong to this one.
    MatchView* w = openMatchmaking(true, 1, 3);
    // The loop that follows goes one frame at a time to stop on the very first non-zero value; its
    // 3 s limit keeps it from running forever if the counter never moves.
    w->actionPrize();
    while (w->potCounter->value == 0 && now < 3) at(now + kDt);
    EXPECT_FALSE(w->potCounter->isVisible()) << "hidden on its first non-zero draw";
    at(now + kDt);
    EXPECT_TRUE(w->potCounter->isVisible());
    at(2.2);
    EXPECT_EQ(shown(w->ownStakeNumber), "0");
    EXPECT_EQ(shown(w->opponentStakeNumber), "0");
    // The counter ends on the whole pot of 3, although the two stakes that ran down were only 1
    // each.
    EXPECT_EQ(shown(w->potCounter), "3");
    EXPECT_TRUE(w->potCounter->isVisible());
}

TEST_F(MatchViewTest, PracticeHasNoStakesAndOnlyBlinksItsNoRewardLine) {
    MatchView* v = openMatchmaking(false, 2, 1);
    EXPECT_EQ(v->ownStakeNumber, nullptr);
    EXPECT_EQ(v->opponentStakeNumber, nullptr);
    EXPECT_EQ(v->matchingLight, nullptr);
    for (Sprite* b : v->coinBundles) EXPECT_EQ(b, nullptr);
    // The pot passed in was 1, but practice shows 0.
    EXPECT_EQ(shown(v->potNumber), "0");
    ASSERT_NE(v->practiceText, nullptr);
    ASSERT_NE(v->practiceLight, nullptr);
    EXPECT_FALSE(v->noRewardText->isVisible());
    // Taken before the animation call, so that the comparison at the end shows practice added no
    // coins or other nodes.
    size_t children = v->getChildrenCount();
    v->actionPrize();
    EXPECT_TRUE(v->noRewardText->isVisible());
    // The line switches every 0.3 s, starting visible: on until 0.3, off until 0.6, and so on. The
    // third dark spell runs from 1.5 to 1.8 s, hence 0 at 1.79 and 255 at 1.8, after which it
    // stays on.
    struct Sample {
        double t;
        int opacity;
    } samples[] = {{0.29, 255}, {0.31, 0}, {0.61, 255}, {0.91, 0}, {1.21, 255},
                   {1.51, 0},   {1.79, 0}, {1.8, 255},  {3, 255}};
    for (const Sample& s : samples) {
        at(s.t);
        EXPECT_EQ(v->noRewardText->getOpacity(), s.opacity) << s.t;
    }
    EXPECT_TRUE(coins(v).empty());
    EXPECT_EQ(v->getChildrenCount(), children);
    EXPECT_EQ(env.audio->countPlays("sound/coin_ani.wav", true), 0);
    EXPECT_FALSE(v->potCounter->isVisible());
}

TEST_F(MatchViewTest, TheDotsCountOneToSixAndStartAgain) {
    MatchView* v = openMatchmaking(true, 1, 1000);
    const char* expected[] = {".", "..", "...", "....", ".....", "......", ".", ".."};
    for (int tick = 1; tick <= 8; ++tick) {
        // One dot is added every 0.2 s: six show at 1.2 s, and the seventh tick, at 1.4 s, is back
        // to one.
        at(0.2 * tick);
        EXPECT_EQ(v->opponentCard->nickText->getString(), expected[tick - 1]) << tick;
    }
}

TEST_F(MatchViewTest, TheKnivesTakeTurnsToStrikeAndALongWaitAddsNoChildren) {
    MatchView* v = openMatchmaking(true, 1, 1000);
    size_t children = v->getChildrenCount();
    // Blue is seen raised at -80 at 0.82 s and struck by 1.02 s, with its spark at 255; red is
    // pushed 3 to the right at 1.07 and is back at 1.12. Red's turn mirrors this, with blue pushed
    // from 332 to 329. The spark falls from 255 to 212 to 170 over 0.1 s, the rate of a 0.3 s
    // fade.
    struct Sample {
        double t;
        float blueRotation, redRotation, blueX, redX;
        int blueSpark, redSpark;
    } samples[] = {
        {0.82, -80, 0, 332, 390, 0, 0},        {0.92, -80, 0, 332, 390, 0, 0},
        {1.02, -0.1f, 0, 332, 390, 255, 0},    {1.07, -0.1f, 0, 332, 393, 212, 0},
        {1.12, -0.1f, 0, 332, 390, 170, 0},    {1.62, -0.1f, 80, 332, 390, 0, 0},
        {1.72, -0.1f, 0.1f, 332, 390, 0, 255}, {1.77, -0.1f, 0.1f, 329, 390, 0, 212},
        {1.82, -0.1f, 0.1f, 332, 390, 0, 170},
    };
    for (const Sample& s : samples) {
        at(s.t);
        SCOPED_TRACE(s.t);
        EXPECT_NEAR(v->blueKnife->getRotation(), s.blueRotation, 0.01f);
        EXPECT_NEAR(v->redKnife->getRotation(), s.redRotation, 0.01f);
        EXPECT_NEAR(v->blueKnife->getPositionX(), s.blueX, 0.01f);
        EXPECT_NEAR(v->redKnife->getPositionX(), s.redX, 0.01f);
        EXPECT_NEAR(v->blueSpark->getOpacity(), s.blueSpark, 2);
        EXPECT_NEAR(v->redSpark->getOpacity(), s.redSpark, 2);
    }
    // The fresh knife lies over everything of its level, and both sparks over the knives.
    std::vector<Node*> order = v->getChildrenInDrawOrder();
    auto place = [&](Node* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    // Counting from 0, index size - 3 leaves exactly two places above the red knife, which struck
    // last.
    EXPECT_EQ(place(v->redKnife), static_cast<long>(order.size()) - 3);
    EXPECT_GT(place(v->blueSpark), place(v->blueKnife));
    EXPECT_GT(place(v->redSpark), place(v->redKnife));
    // A clash must reuse the existing knives and sparks, since a node added per clash would pile
    // up while the player waits.
    EXPECT_EQ(v->getChildrenCount(), children);
    at(120);
    EXPECT_EQ(v->getChildrenCount(), children) << "150 clashes later";
    // Compared exactly: the small pushes must return to the same place each time, or the knives
    // would drift over a long wait.
    EXPECT_EQ(v->blueKnife->getPositionX(), 332);
    EXPECT_EQ(v->redKnife->getPositionX(), 390);
}

TEST_F(MatchViewTest, OnlyATouchEndedOnTheBackButtonSendsTheBackKey) {
    using T = engine::ui::Widget::TouchEventType;
    const std::vector<int> matching{ScreenHome, ScreenChannels, ScreenMatching};
    MatchView* v = openMatchmaking(true, 1, 1000);
    // Calls the handler directly with the right widget, so only the event type can be the reason
    // nothing happens.
    for (T type : {T::BEGAN, T::MOVED, T::CANCELED}) {
        v->touchEvent(v->btnBack, type);
        EXPECT_EQ(stack(), matching) << static_cast<int>(type);
    }
    // Now the right event type comes from the wrong widget.
    v->touchEvent(v->ownCard, T::ENDED);
    EXPECT_EQ(stack(), matching) << "another tag";
    // Goes through real touch input: the press starts on the button, but the release lands far
    // outside it.
    env.touchBegin(47, 1108);
    env.touchMove(300, 600);
    env.touchEnd(300, 600);
    EXPECT_EQ(stack(), matching) << "moved away and released outside";

    WeakPtr<MatchView> view(v);
    env.tap(47, 1108);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels}));
    EXPECT_EQ(home->matchView, nullptr);
    // The home view drops its pointer at once, but the view itself is checked as destroyed only
    // after a frame has run.
    env.step();
    EXPECT_EQ(view.get(), nullptr);
}

// Once paired the back key leaves matchmaking alone, as long as the match can still start: the
// bot's start always comes; an online one not once the opponent left or the session ended.
TEST_F(MatchViewTest, OncePairedTheBackKeyLeavesMatchmakingAlone) {
    const std::vector<int> matching{ScreenHome, ScreenChannels, ScreenMatching};
    // The function brings a freshly opened screen into the state under test; leaves says whether
    // the back key must then return to the channels.
    struct Case {
        const char* name;
        std::function<void(MatchView*)> pair;
        bool leaves;
    } cases[] = {
        {"still waiting", [](MatchView*) {}, true},
        {"the stake animation began", [](MatchView* v) { v->actionPrize(); }, false},
        {"the back button was hidden", [](MatchView* v) { v->btnBack->setVisible(false); }, false},
        {"paired, and the opponent left",
         [](MatchView* v) {
             v->actionPrize();
             GS->rcvLeft();
         },
         true},
        {"paired, and the session ended",
         [](MatchView* v) {
             v->actionPrize();
             GS->serverConnected = false;
         },
         true},
        {"the bot, without a session",
         [](MatchView* v) {
             v->actionPrize();
             // Bot mode makes the difference from the case above: the session is equally gone, yet
             // the back key is refused.
             GS->botMode = true;
             GS->serverConnected = false;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases change these two flags, so each case starts from a live online session.
        // Opening matchmaking clears the opponent-left flag itself.
        GS->botMode = false;
        GS->serverConnected = true;
        MatchView* v = openMatchmaking(true, 1, 1000);
        c.pair(v);
        back();
        // Both sides are booleans, so one line checks staying and leaving alike; the next does the
        // same for the view pointer.
        EXPECT_EQ(stack() == matching, !c.leaves);
        EXPECT_EQ(home->matchView == v, !c.leaves);
        // A refused back key leaves the view in place, so it is removed here before the next case
        // opens another and overwrites the home view's pointer.
        if (!c.leaves) home->removeMatchView();
    }
}

// A popup over matchmaking closes alone: matchmaking is still drawn, so its entry stays, and the
// back key then asks matchmaking itself (which refuses once paired). The first round later takes
// that entry.
TEST_F(MatchViewTest, APopupOverMatchmakingClosesAloneAndLeavesItsEntry) {
    for (bool paired : {false, true}) {
        SCOPED_TRACE(paired ? "paired" : "waiting");
        MatchView* v = openMatchmaking(true, 1, 1000);
        if (paired) v->actionPrize();
        GS->setPopup(PopupNetworkError);
        ASSERT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenMatching, ScreenPopup}));
        // The first back key is spent on the popup; the second, below, reaches matchmaking.
        back();
        EXPECT_TRUE(popupCodes().empty());
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenMatching}));
        EXPECT_EQ(home->matchView, v) << "still drawn";
        back();
        if (!paired) {
            EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels})) << "matchmaking left";
            EXPECT_EQ(home->matchView, nullptr);
            continue;
        }
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenMatching})) << "refused";
        // Starts the first round by hand. The stack keeps its three entries, with the in-match
        // screen in the slot matchmaking held, and the matchmaking view is gone.
        GS->playerNumber = 1;
        GS->gameInit();
        GS->gameReady(0);
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenInMatch}));
        EXPECT_EQ(home->matchView, nullptr);
    }
}

// Player 2's start found the opponent gone: closing that popup, by its OK or the back key, leaves
// matchmaking for the channels (the server is told; the opponent is gone, so no relay).
TEST_F(MatchViewTest, TheOpponentLeftPopupLeavesMatchmakingHoweverItCloses) {
    for (bool byOk : {true, false}) {
        SCOPED_TRACE(byOk ? "OK" : "back key");
        MatchView* v = openMatchmaking(true, 1, 1000);
        v->actionPrize();
        // The order matters: the player is paired and the opponent marked as gone before the start
        // is sent, because sending it is what raises the popup.
        GS->playerNumber = 2;
        GS->rcvLeft();
        at(0.2);
        GS->sendPlayer2Start();
        ASSERT_EQ(popupCodes(), std::vector<int>{PopupOpponentLeft});
        // Drops what was written up to here, so the count below covers only what closing the popup
        // sends.
        forgetSent();
        if (byOk)
            tapOn(GS->openPopups.back().get()->okSingleButton);
        else
            back();
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels}));
        EXPECT_EQ(home->matchView, nullptr);
        EXPECT_TRUE(popupCodes().empty());
        EXPECT_EQ(GS->channel, -1);
        // Exactly one record: a relay to the opponent would make it two. Records are kept between
        // calls, so the next line can read the same one again.
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0].proc, MsgLeave);
    }
}

}  // namespace
