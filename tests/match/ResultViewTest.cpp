// The result screen on the real scene and the manual clock: its place on the stack, the prize
// flying to the winner with its counters, practice's blink, the rematch offer's eligibility table
// read as a player reads it and tapped through the real dispatch, and the rematch button's side
// of the handshake with the relays it sends, the fee each side pays and the restart.
#include <algorithm>
#include <functional>
#include <map>

#include "MatchTest.h"

using namespace matchtest;
using engine::WeakPtr;

namespace {

// The offer's reasons as the player reads them, compared whole with infoText: too few coins, too
// little energy, no knife uses left, and an opponent who has left.
const std::string kNoCoin = "코인이 부족하여 리매치를 할수 없습니다.";
const std::string kNoEnergy = "에너지가 부족하여 리매치를 할수 없습니다.";
const std::string kNoKnife = "칼이 부족하여 리매치를 할수 없습니다.";
const std::string kLeft = "상대방이 퇴장 했습니다.";

// Opens the result directly, without playing a match, and looks at it through the screen stack,
// the children of the view, the relays on the wire and the transactions sent over HTTP.
class ResultViewTest : public MatchTest {
  protected:
    // The base class builds the scene, so it runs first. The values after it make a rematch
    // possible by default: plenty of coins and energy, and a chosen knife with uses left. A test
    // changes just what it is about.
    void SetUp() override {
        MatchTest::SetUp();
        GS->saveBlock.knifeIndex = 2;
        GS->knifeItems[2].usesLeft = 3;
        GS->coin = 100000;
        GS->energy = 10;
        GS->playerNumber = 1;
        GS->botMode = false;
        GS->channelIndex = 4;
        GS->opponentNick = "Rival";
        GS->opponentLevel = 31;
        GS->opponentCountry = "JP";
        main->setVisible(false);  // the match has the screen
    }
    // The result as the match flow opens it at the end of a match (the match on top, unless the
    // stack is given).
    ResultView* openResult(bool battle, int pot, int result,
                           const std::vector<int>& stackBefore = {ScreenHome, ScreenChannels,
                                                                  ScreenInMatch}) {
        home->battleMode = battle;
        GS->stake = pot;
        setStack(stackBefore);
        ResultView* v = ResultView::createView();
        v->setAnchorPoint(Vec2::ZERO);
        v->setPosition(0, 0);
        GS->resultView = v;
        v->setData(5, pot, result);
        GS->addChild(v, 100);
        GS->rematchStarted = GS->rematchAgreed = false;  // as the end of the match leaves them
        // Relays and times count from the opening of the screen, so relaysSent() holds just what
        // the result sent and at(2.5) is 2.5 s after it appeared.
        forgetSent();
        mark();
        return v;
    }
    // The rematch restarted the match: round 1 is on, the result has gone.
    bool restarted(const WeakPtr<ResultView>& view) const {
        // roundCount stays 0 until the new round's banner ends, about 1.1 s after the restart, so
        // this holds only when asked soon after it. The view counts as gone once it is detached,
        // even if it is not freed yet.
        return GS->topScreen() == ScreenInMatch && GS->matchLayer->isVisible() && GS->roundCount == 0 &&
               (!view.get() || !view.get()->getParent());
    }
    // Coins are told apart by their frame among the direct children. They stay in the view after
    // landing, so a later animation adds to the count.
    std::vector<Sprite*> coins(ResultView* v) const {
        std::vector<Sprite*> out;
        for (Node* c : v->getChildren())
            if (frameOf(c) == "effect_coin.png") out.push_back(static_cast<Sprite*>(c));
        return out;
    }
    // The position in draw order, where a higher number is drawn later and so lies on top. A node
    // that is not a child gives the number of children.
    size_t place(ResultView* v, Node* n) const {
        std::vector<Node*> order = v->getChildrenInDrawOrder();
        return static_cast<size_t>(std::find(order.begin(), order.end(), n) - order.begin());
    }
    // A point on the screen and not a call on the button, so the tap counts only when the button
    // is there, shown and not covered.
    void tapRematch() { env.tap(237, 57); }
};

TEST_F(ResultViewTest, TheResultTakesTheMatchsPlaceAndItsBackButtonLeavesForTheChannels) {
    ResultView* v = openResult(true, 1000, 1);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenResult}))
        << "replaced, not pushed";
    // The picture follows the channel number 5 given to setData, while GS->channelIndex holds 4.
    EXPECT_EQ(v->channelImage->getImage().name, "channel_5.png");
    EXPECT_EQ(v->opponentCard->nickText->getString(), "Rival");
    EXPECT_EQ(v->opponentCard->levelText->getString(), "Lv.31");
    EXPECT_EQ(v->ownCard->nickText->getString(), "Guest0042");
    // The buttons wait for 2.5 s, which is after the prize has landed at 2.2 s.
    at(2.49);
    EXPECT_FALSE(v->btnBack->isVisible());
    EXPECT_FALSE(v->rematchButton->isVisible());
    at(2.5);
    EXPECT_TRUE(v->btnBack->isVisible());
    EXPECT_TRUE(v->rematchButton->isVisible());
    // A weak pointer, so the test can see the view destroyed without keeping it alive.
    WeakPtr<ResultView> view(v);
    env.tap(47, 1108);
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels}));
    // The stack changes with the tap, but the view is released only when the next frame has run.
    env.step();
    EXPECT_EQ(view.get(), nullptr);
}

TEST_F(ResultViewTest, ThePotFliesToTheWinnerWhileTheCountersRun) {
    // Result 1 puts the winner on the left, the player's own side, and result 2 on the right. The
    // coins land at two points on that side, 40 apart.
    struct Case {
        int result;
        Vec2 frame;
        Vec2 ends[2];
    } cases[] = {{1, {4, 651}, {{120, 580}, {160, 580}}}, {2, {441, 651}, {{560, 580}, {600, 580}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // The audio log runs on through both cases, so the sound is counted from where this case
        // begins.
        int sounds = env.audio->countPlays("sound/winner.wav");
        ResultView* v = openResult(true, 1000, c.result);
        EXPECT_EQ(env.audio->countPlays("sound/winner.wav"), sounds + 1) << "won or lost";
        EXPECT_EQ(v->winnerFrame->getPosition(), c.frame);
        Sprite* winnerKnife = c.result == 1 ? v->blueKnife : v->redKnife;
        Sprite* loserKnife = c.result == 1 ? v->redKnife : v->blueKnife;
        EXPECT_GT(place(v, winnerKnife), place(v, loserKnife)) << "the winner's knife on top";
        NumberSprite* winner = c.result == 1 ? v->ownCoinNumber : v->opponentCoinNumber;
        NumberSprite* other = c.result == 1 ? v->opponentCoinNumber : v->ownCoinNumber;
        EXPECT_EQ(shown(v->potNumber), "1,000");
        // "1,000" is four digits, a comma and the coin: 180 wide.
        EXPECT_EQ(v->potCounter->getPosition(), Vec2(450, 194));
        // The prize moves from 1.0 s to 2.2 s at an even pace. At 1.37 s the share is 0.37 / 1.2 =
        // 0.3083: the winner shows 308 and the pot 1000 - 308.3, which is 691. Both sides round
        // down, so in flight they may add up to 999. The sixth bundle fades at the start and the
        // first one late in the flight.
        struct Sample {
            double t;
            const char *winner, *pot;
            bool potShown;
            int bundle1, bundle6;
        } samples[] = {
            {0.99, "0", "1,000", true, 255, 255}, {1.1, "83", "916", true, 255, 127},
            {1.37, "308", "691", true, 255, 0},   {1.7, "583", "416", true, 127, 0},
            {2.19, "991", "8", true, 0, 0},       {2.2, "1,000", "0", false, 0, 0},
        };
        for (const Sample& s : samples) {
            at(s.t);
            SCOPED_TRACE(s.t);
            EXPECT_EQ(shown(winner), s.winner);
            EXPECT_EQ(shown(other), "0");
            EXPECT_EQ(shown(v->potCounter), s.pot);
            EXPECT_EQ(v->potCounter->isVisible(), s.potShown);
            EXPECT_NEAR(v->coinBundles[0]->getOpacity(), s.bundle1, 2);
            EXPECT_NEAR(v->coinBundles[5]->getOpacity(), s.bundle6, 2);
        }
        // All coins have landed by the last sample. Grouping them by exact position shows two
        // streams of 12 and no coin left on the way.
        std::map<std::pair<float, float>, int> landed;
        for (Sprite* coin : coins(v)) landed[{coin->getPositionX(), coin->getPositionY()}]++;
        EXPECT_EQ(landed, (std::map<std::pair<float, float>, int>{{{c.ends[0].x, c.ends[0].y}, 12},
                                                                  {{c.ends[1].x, c.ends[1].y}, 12}}));
        // Taken off so that the next case opens its own result on a scene without this one.
        v->removeFromParent();
    }
}

TEST_F(ResultViewTest, PracticeBlinksItsNoRewardLine) {
    ResultView* v = openResult(false, 2, 1);
    // Practice has no prize to count, so these two numbers are not even created, and code that
    // touches them has to allow for null.
    EXPECT_EQ(v->ownCoinNumber, nullptr);
    EXPECT_EQ(v->potCounter, nullptr);
    // The pot passed in is 2, yet the line shows 0, since practice pays no reward.
    EXPECT_EQ(shown(v->potNumber), "0");
    EXPECT_TRUE(v->noRewardText->isVisible());
    // The samples fit a switch every 0.3 s, off first: off at 0.3, 0.9 and 1.5 s, on again at 0.6,
    // 1.2 and 1.8 s.
    for (auto [t, opacity] :
         std::vector<std::pair<double, int>>{{0.31, 0}, {0.61, 255}, {1.51, 0}, {1.8, 255}}) {
        at(t);
        EXPECT_EQ(v->noRewardText->getOpacity(), opacity) << t;
    }
    EXPECT_TRUE(coins(v).empty());
    // The winner's sound does not depend on a prize.
    EXPECT_EQ(env.audio->countPlays("sound/winner.wav"), 1);
}

TEST_F(ResultViewTest, TheOfferSaysWhyARematchIsImpossibleAndTheButtonAcceptsOnlyAPossibleOne) {
    // Coins matter only in a battle and energy only in practice, so each row starves the one that
    // should not count or fills it up. The coins needed are half the pot rounded down: 1001 / 2 =
    // 500. The checks run in the order cost, knife, opponent left, and a later reason replaces an
    // earlier one.
    struct Case {
        const char* name;
        bool battle;
        int pot, coin, energy, uses;
        bool left;
        std::string text;
    } cases[] = {
        {"coins exactly the stake", true, 1000, 500, 0, 3, false, ""},
        {"a coin short", true, 1000, 499, 99, 3, false, kNoCoin},
        {"an odd pot halves down", true, 1001, 500, 0, 3, false, ""},
        {"energy exactly the cost", false, 2, 0, 2, 3, false, ""},
        {"an energy short", false, 2, 99999, 1, 3, false, kNoEnergy},
        {"no knife uses", true, 1000, 500, 0, 0, false, kNoKnife},
        {"the unlimited knife", true, 1000, 500, 0, 999, false, ""},
        {"the opponent left (a bot match or a no-show)", true, 1000, 500, 0, 3, true, kLeft},
        {"everything fails: only the last reason", true, 1000, 0, 0, 0, true, kLeft},
        {"coins and uses fail: the knife", true, 1000, 0, 0, 0, false, kNoKnife},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GS->coin = c.coin;
        GS->energy = c.energy;
        GS->knifeItems[2].usesLeft = c.uses;
        GS->opponentLeft = c.left;
        // An accepted tap in the previous row marks the asker, which would change what this row's
        // tap means.
        GS->rematchByP1 = GS->rematchByP2 = false;
        ResultView* v = openResult(c.battle, c.pot, 1);
        at(2.5);
        EXPECT_EQ(v->infoText->getString(), c.text);
        EXPECT_EQ(v->infoBackground->isVisible(), !c.text.empty());
        EXPECT_TRUE(v->rematchButton->isVisible()) << "shown whatever the checks say";
        EXPECT_TRUE(v->btnBack->isVisible());
        bool possible = c.text.empty();
        using Relays = std::vector<std::vector<float>>;
        tapRematch();
        // A refused tap leaves no trace: the button is not marked as pressed, the match display is
        // not cleared and no relay goes out.
        EXPECT_EQ(v->rematchPressed, possible);
        EXPECT_EQ(GS->rematchStarted, possible) << "the match display is cleared";
        Relays asked = possible ? Relays{{RelayRematchAsk, 0}} : Relays{};
        EXPECT_EQ(relaysSent(), asked);
        // relaysSent() still includes the first tap's ask here, so one relay in total means the
        // second tap added none.
        tapRematch();
        EXPECT_EQ(relaysSent().size(), possible ? 1u : 0u) << "a second tap does nothing";
        v->removeFromParent();
    }
}

// Player 1 sends an ask whether or not player 2 has asked already. Player 2 asks too when it is
// first, but when player 1's ask is already there its tap sends the start instead, and that
// settles the rematch.
TEST_F(ResultViewTest, TheRematchButtonAsksOrAnswersByRoleAndPlayerTwoPaysWhenItRestarts) {
    // The relay numbers are written out on purpose of the check: 9 is the ask and 11 the start, so
    // a changed constant fails here. The 4 beside the start is the relay's first float.
    struct Case {
        const char* name;
        int player;
        bool otherAsked;
        std::vector<std::vector<float>> relays;
        std::vector<Sent> fees;
    } cases[] = {
        {"player 1 asks first", 1, false, {{9, 0}}, {}},
        {"player 1 asks after player 2", 1, true, {{9, 0}}, {}},
        {"player 2 asks first", 2, false, {{9, 0}}, {}},
        {"player 2 answers player 1's ask", 2, true, {{11, 4}}, {{ProcCoin, -500, 2, StateEntryFee}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GS->playerNumber = c.player;
        // otherAsked marks the opponent's flag, which is rematchByP1 for player 2 and rematchByP2
        // for player 1.
        GS->rematchByP1 = c.player == 2 && c.otherAsked;
        GS->rematchByP2 = c.player == 1 && c.otherAsked;
        ResultView* v = openResult(true, 1000, 1);
        WeakPtr<ResultView> view(v);
        at(2.5);
        size_t requests = env.http.count();
        tapRematch();
        EXPECT_EQ(relaysSent(), c.relays);
        EXPECT_TRUE(GS->rematchStarted) << "the match display is cleared";
        EXPECT_TRUE(c.player == 1 ? GS->rematchByP1 : GS->rematchByP2) << "the asker is marked";
        // In this table a fee and a restart go together, so the expected fee also says whether the
        // case restarts.
        bool restarts = c.fees.size() == 1;
        EXPECT_EQ(v->btnBack->isVisible(), !restarts);
        // The tap came at 2.5 s and the restart follows 3 s later. Player 2 pays in the restart
        // itself, so at 5.49 s there must be no transaction yet.
        at(5.49);
        EXPECT_TRUE(transactions(requests).empty()) << "nothing paid before the restart";
        EXPECT_EQ(GS->topScreen(), ScreenResult);
        at(5.5);
        EXPECT_EQ(transactions(requests), c.fees);
        EXPECT_EQ(restarted(view), restarts);
        at(9);
        EXPECT_EQ(transactions(requests), c.fees) << "paid once";
        EXPECT_EQ(relaysSent(), c.relays);
        env.step();
        EXPECT_EQ(view.get() == nullptr, restarts) << "the restart removes the screen";
        if (view.get()) v->removeFromParent();
        // Puts the match state back, including that of a match the case has just restarted, before
        // the next case opens a result.
        GS->gameRestartInit();
    }
}

TEST_F(ResultViewTest, TheRematchStakeAnimationMovesBothStakesBackIntoThePileSilently) {
    GS->playerNumber = 2;
    // With player 1's ask already there, player 2's tap agrees at once and the stakes start to
    // move.
    GS->rematchByP1 = true;
    ResultView* v = openResult(true, 1000, 2);
    at(2.5);
    int sounds = static_cast<int>(env.audio->calls.size());
    tapRematch();
    // From here the times count from the tap, the start of the stake animation.
    mark();
    EXPECT_EQ(shown(v->ownCoinNumber), "500");
    EXPECT_EQ(shown(v->opponentCoinNumber), "500");
    EXPECT_TRUE(v->opponentCoinNumber->isVisible());
    // The prize's timing run backwards: the share at 1.37 s is again 0.3083, so each stake shows
    // 500 - 154.2, which is 345, and the pot 308.
    at(1.37);
    EXPECT_EQ(shown(v->ownCoinNumber), "345");
    EXPECT_EQ(shown(v->potCounter), "308");
    EXPECT_TRUE(v->potCounter->isVisible());
    at(2.2);
    EXPECT_EQ(shown(v->ownCoinNumber), "0");
    EXPECT_EQ(shown(v->opponentCoinNumber), "0");
    EXPECT_EQ(shown(v->potCounter), "1,000");
    for (Sprite* b : v->coinBundles) EXPECT_EQ(b->getOpacity(), 255);
    EXPECT_EQ(coins(v).size(), 24u + 48u) << "the prize's coins, then the four stake streams";
    EXPECT_EQ(static_cast<int>(env.audio->calls.size()), sounds) << "no sound";
}

TEST_F(ResultViewTest, AnOpponentWhoLeavesBeforePlayerTwosRestartGetsThePopupAndNoFee) {
    GS->playerNumber = 2;
    GS->rematchByP1 = true;
    ResultView* v = openResult(true, 1000, 1);
    at(2.5);
    size_t requests = env.http.count();
    tapRematch();
    at(4);
    // The start has already gone out with the tap, so the leave falls between the agreement and
    // the restart.
    GS->opponentLeft = true;  // the opponent's leave arrives inside the 3 s
    at(5.5);
    // The restart looks at opponentLeft before it pays or changes screens. It opens the popup,
    // clears the flag and stops there, which is why the start is still the one relay sent.
    EXPECT_EQ(popupCodes(), std::vector<int>{PopupOpponentLeft});
    EXPECT_FALSE(GS->opponentLeft);
    EXPECT_TRUE(transactions(requests).empty());
    EXPECT_EQ(relaysSent(), (std::vector<std::vector<float>>{{RelayRematchStart, 4}}));
    EXPECT_FALSE(GS->matchLayer->isVisible()) << "no restart";
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenResult, ScreenPopup}));
    EXPECT_EQ(v->getParent(), GS) << "the screen stays under the popup";
}

TEST_F(ResultViewTest, PlayerOnesRestartPaysNothingAndAScheduledRestartRunsOnce) {
    // Player 1 paid when the rematch start arrived; the scene schedules its restart.
    GS->playerNumber = 1;
    ResultView* v = openResult(false, 2, 1);
    size_t requests = env.http.count();
    WeakPtr<ResultView> view(v);
    // Scheduled twice, as two starts would do it. Two restarts would show as a second opening of
    // round 1.
    v->scheduleRematchPlayer();
    v->scheduleRematchPlayer();
    at(2.99);
    EXPECT_EQ(GS->topScreen(), ScreenResult);
    at(3);
    EXPECT_TRUE(restarted(view));
    EXPECT_TRUE(transactions(requests).empty());
    // The restart comes at 3 s and the banner takes 1.1 s, so round 1 is open by 4.2 s.
    at(4.2);
    EXPECT_EQ(GS->roundCount, 1) << "round 1 opened once";
    // The fee itself, as both sides pay it.
    ResultView::rematchFee();
    // The call before this one ran in practice mode and takes 2 energy. In a battle the fee is
    // half the stake, 1001 / 2 = 500, rounded down as in the offer's check.
    home->battleMode = true;
    GS->stake = 1001;
    ResultView::rematchFee();
    EXPECT_EQ(transactions(requests),
              (std::vector<Sent>{{ProcEnergy, -2, 2, StateEntryFee}, {ProcCoin, -500, 2, StateEntryFee}}));
}

// The result takes the match's own entry: under a popup that is open over the match, and back in
// its place above the channels when the back key took the match's entry off during play. A popup
// over the result then closes alone, and the back key leaves the result as usual.
TEST_F(ResultViewTest, TheResultTakesTheMatchsOwnEntryWhateverIsAboveIt) {
    using Stack = std::vector<int>;
    struct Case {
        const char* name;
        Stack before, after;
    } cases[] = {
        {"the match on top",
         {ScreenHome, ScreenChannels, ScreenInMatch},
         {ScreenHome, ScreenChannels, ScreenResult}},
        {"a popup over the match",
         {ScreenHome, ScreenChannels, ScreenInMatch, ScreenPopup},
         {ScreenHome, ScreenChannels, ScreenResult, ScreenPopup}},
        {"the match's entry taken off",
         {ScreenHome, ScreenChannels},
         {ScreenHome, ScreenChannels, ScreenResult}},
        {"taken off, and a popup since",
         {ScreenHome, ScreenChannels, ScreenPopup},
         {ScreenHome, ScreenChannels, ScreenResult, ScreenPopup}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The popup list outlives a case, and a popup left in it would show up in the checks of
        // the next one.
        GS->openPopups.clear();
        bool popup = c.before.back() == ScreenPopup;
        // A popup entry is not just written into the stack: the stack is set without it and
        // setPopup adds it, so the popup has both its entry and its code for the back key to
        // remove.
        setStack(popup ? Stack(c.before.begin(), c.before.end() - 1) : c.before);
        if (popup) GS->setPopup(PopupNetworkError);
        // The stack as it stands is handed back to openResult, which would otherwise set its
        // default and lose the popup.
        WeakPtr<ResultView> view(openResult(true, 1000, 1, stack()));
        EXPECT_EQ(stack(), c.after);
        if (c.after.back() == ScreenPopup) {
            back();
            EXPECT_EQ(stack(), (Stack{ScreenHome, ScreenChannels, ScreenResult})) << "the popup alone";
            EXPECT_TRUE(popupCodes().empty());
            EXPECT_EQ(view.get()->getParent(), GS);
        }
        back();
        EXPECT_EQ(stack(), (Stack{ScreenHome, ScreenChannels}));
        // Leaving tells the opponent first, by relay, and then the server. Closing the popup
        // before that sent nothing, so these are the only two records.
        EXPECT_EQ(relaysSent(), (std::vector<std::vector<float>>{{RelayLeft, 0}}));
        ASSERT_EQ(sent().size(), 2u);
        EXPECT_EQ(sent()[1].proc, MsgLeave);
        env.step();
        EXPECT_EQ(view.get(), nullptr);
    }
}

// Player 1's rematch fee fails: the network popup opens over the result, and the restart still
// comes 3 s after the start. The popup stays over the new match with the match's entry under it;
// closed before the restart, it leaves the result's entry, which the match then takes.
TEST_F(ResultViewTest, AFailedRematchFeeLeavesThePopupOverTheRestartedMatch) {
    // Both runs differ just in whether the popup is closed before the restart.
    for (bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "closed before the restart" : "still open at the restart");
        GS->openPopups.clear();
        GS->playerNumber = 1;
        GS->rematchByP1 = GS->rematchByP2 = false;
        WeakPtr<ResultView> view(openResult(true, 1000, 1));
        at(2.5);
        tapRematch();
        ASSERT_TRUE(GS->rematchByP1);
        size_t requests = env.http.count();
        // The opponent's start arrives as the server would forward it. Player 1 pays on its
        // arrival, and the restart is due 3 s later, at 5.5 s.
        GS->rcvPlayerData(RecordLink::relay(RelayRematchStart, 4));
        at(2.7);
        ASSERT_EQ(transactions(requests), (std::vector<Sent>{{ProcCoin, -500, 2, StateEntryFee}}));
        // The fee is the newest request, hence the last index. The failure reaches the scene in
        // the step that follows.
        env.http.fail(env.http.count() - 1, "down");
        env.step();
        EXPECT_EQ(popupCodes(), std::vector<int>{PopupNetworkError});
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenResult, ScreenPopup}));
        if (closedFirst) {
            back();
            EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenResult}));
        }
        // The restart does not wait for the payment or for the popup: it replaces the result's
        // entry wherever that is in the stack.
        at(5.7);
        ASSERT_EQ(view.get(), nullptr) << "restarted";
        if (closedFirst) {
            EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenInMatch}));
        } else {
            EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenInMatch, ScreenPopup}));
            EXPECT_EQ(popupCodes(), std::vector<int>{PopupNetworkError}) << "still drawn over the match";
            back();
            EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels, ScreenInMatch}));
        }
        EXPECT_TRUE(GS->matchLayer->isVisible());
        // The restart at 5.5 s plus the banner's 1.1 s opens the round at about 6.6 s.
        at(7);
        EXPECT_TRUE(GS->gameActive) << "the rematch plays";
        EXPECT_EQ(transactions(requests).size(), 1u) << "paid once";
        GS->gameRestartInit();
    }
}

// The whole rematch handshake on one side, through the real result screen and the scene, the
// opponent's relays arriving as the server forwards them, in the three orders of the asks (for
// player 2 the crossing asks read as its own ask first). Each side pays once: player 1 when the
// start reaches it, player 2 in its restart 3 s after it gave the start; both restart once. A popup
// open over the result (say, the prize's transaction failed) changes none of that, and stays over
// the new match. Repeated asks and starts after the agreement do nothing.
enum class AskOrder { MineFirst, TheirsFirst, Crossing };
// One row of the handshake table. player is the side under test, popup opens a network popup right
// after its tap, and relays is everything this side should send, in order.
struct HandshakeCase {
    const char* name;
    int player;
    AskOrder order;
    bool popup;
    std::vector<std::vector<float>> relays;
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of HandshakeCase.
// Without it a failure would print the raw bytes of the row.
void PrintTo(const HandshakeCase& c, std::ostream* os) {
    *os << c.name;
}

class RematchHandshakeTest : public ResultViewTest, public ::testing::WithParamInterface<HandshakeCase> {
  protected:
    // A relay from the opponent, given straight to the scene. A start carries 4 as its first float
    // and an ask carries 0, the same values this side sends.
    void peer(int subtype) {
        GS->rcvPlayerData(RecordLink::relay(subtype, subtype == RelayRematchStart ? 4.0f : 0.0f));
    }
};

TEST_P(RematchHandshakeTest, EachSidePaysOnceAndRestarts) {
    const HandshakeCase& c = GetParam();
    const std::vector<Sent> fee{{ProcCoin, -500, 2, StateEntryFee}};
    GS->playerNumber = c.player;
    WeakPtr<ResultView> view(openResult(true, 1000, 1));
    at(2.5);
    size_t requests = env.http.count();
    // Here the opponent's ask comes before the tap, which for player 2 turns the tap into the
    // start.
    if (c.order == AskOrder::TheirsFirst) {
        peer(RelayRematchAsk);
        at(2.7);
    }
    tapRematch();
    // Opened after the tap, so that the tap still lands on the result's button.
    if (c.popup) GS->setPopup(PopupNetworkError);
    at(3);
    if (c.player == 1) {
        // The two asks cross: this one was sent before the opponent saw ours. It must not count as
        // an agreement for player 1, who goes on waiting for the start.
        if (c.order == AskOrder::Crossing) peer(RelayRematchAsk);
        at(3.2);
        ASSERT_TRUE(transactions(requests).empty()) << "nothing paid before the start";
        peer(RelayRematchStart);
    } else if (c.order == AskOrder::MineFirst) {
        // Player 2 asked first, so player 1's ask completes the agreement and player 2 answers it
        // with the start, without another tap.
        peer(RelayRematchAsk);
    }
    // The start has come (player 1) or is about to go out (player 2).
    double started = now;
    // For player 2 answering an ask, the start went out with the tap at 2.7 s, so started is 0.3 s
    // late. The checks allow for it: the restart at 5.7 s lies before the one at 6.2 s, and round
    // 1 opens after that.
    at(started + 0.2);
    EXPECT_EQ(relaysSent(), c.relays);
    // Player 1 has paid as soon as the start came, while player 2 pays only in its restart.
    EXPECT_EQ(transactions(requests).size(), c.player == 1 ? 1u : 0u);
    ASSERT_TRUE(view.get());
    EXPECT_FALSE(view.get()->btnBack->isVisible()) << "no way back once agreed";
    // Repeats after the agreement. A second start taken as new would make player 1 pay again or
    // restart twice, which the counts below would show.
    peer(RelayRematchAsk);
    peer(RelayRematchStart);
    at(started + 3.2);
    EXPECT_EQ(transactions(requests), fee);
    if (c.popup) {
        EXPECT_EQ(stack().back(), ScreenPopup) << "the popup stays over the new match";
        // Closed before restarted() is asked, because that wants the match itself on top of the
        // stack.
        back();
    }
    EXPECT_TRUE(restarted(view));
    at(started + 5);
    EXPECT_TRUE(GS->gameActive) << "the rematch plays";
    EXPECT_EQ(GS->roundCount, 1);
    EXPECT_EQ(transactions(requests), fee) << "paid once";
    EXPECT_EQ(relaysSent(), c.relays) << "one start at most";
}

// Player 1 sends one ask in all its rows. Player 2 ends with the start in all of its own, after an
// ask of its own when it went first.
const HandshakeCase kHandshakes[] = {
    {"PlayerOneAsksFirst", 1, AskOrder::MineFirst, false, {{RelayRematchAsk, 0}}},
    {"PlayerOneAfterPlayerTwo", 1, AskOrder::TheirsFirst, false, {{RelayRematchAsk, 0}}},
    {"PlayerOneCrossingAsks", 1, AskOrder::Crossing, false, {{RelayRematchAsk, 0}}},
    {"PlayerOneUnderAPopup", 1, AskOrder::MineFirst, true, {{RelayRematchAsk, 0}}},
    {"PlayerTwoAfterPlayerOne", 2, AskOrder::TheirsFirst, false, {{RelayRematchStart, 4}}},
    {"PlayerTwoAsksFirst", 2, AskOrder::MineFirst, false, {{RelayRematchAsk, 0}, {RelayRematchStart, 4}}},
    {"PlayerTwoUnderAPopup", 2, AskOrder::MineFirst, true, {{RelayRematchAsk, 0}, {RelayRematchStart, 4}}},
};
// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Orders, RematchHandshakeTest, ::testing::ValuesIn(kHandshakes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
