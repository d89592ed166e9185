// The scene's side of the rematch and of the emoticons, on the real scene. The rematch is driven
// through the relays each side receives, in the three orders (player 1 asks first, player 2 asks
// first, both at once): player 1 pays its fee exactly once, when the start reaches it; player 2
// gives the start exactly once and leaves its fee to the restart. Where the result screen's own
// button acts (its screen is not part of this), the tests do what it does.
#include "MatchTestSupport.h"
#include "engine/ui/Text.h"
#include "match/EmoticonView.h"
#include "match/MiniKnifeCountView.h"
#include "match/PlayerView.h"
#include "ui/CustomButton.h"

using namespace matchtest;

namespace {

const char* const kAsked = "상대방이 Rematch를 신청 했습니다.";
const char* const kLeft = "상대방이 퇴장 했습니다.";

class MatchRematchTest : public MatchTest {
  protected:
    // An online match won 2-0 on channel 3, its result on top and its prize paid.
    ResultView* wonMatch(int player) {
        pair(player, false, true, 1000, 3);
        startMatch();
        GS->timeOver(0);
        GS->nextGame();
        if (player == 1)
            GS->rcvNextRound(2);
        else
            GS->rcvReadyNext();
        env.step();
        bannerEnds();
        GS->timeOver(0);
        GS->nextGame();
        answerProcs();
        ResultView* view = GS->resultView.get();
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        // The parts of the result screen the scene writes to.
        view->infoBackground = engine::Node::create();
        view->infoBackground->setVisible(false);
        view->addChild(view->infoBackground);
        view->infoText = engine::ui::Text::create();
        view->addChild(view->infoText);
        view->btnBack = CustomButton::createFrameButton("Btn_Back.png", engine::Vec2::ZERO,
                                                        engine::Vec2(47, 1108), 20, nullptr, view);
        return view;
    }
    // The rematch button, accepted: what the result screen does with the scene, its ask's relay
    // left out (player 2 answering player 1's ask gives the start through the scene).
    void pressRematch(ResultView* view) {
        view->rematchPressed = true;
        GS->gameRematch();
        (GS->playerNumber == 1 ? GS->rematchByP1 : GS->rematchByP2) = true;
        if (GS->playerNumber == 2 && GS->rematchByP1) GS->sendPlayer2RematchStart();
    }
    std::vector<Proc> fees() const {
        std::vector<Proc> out;
        for (const Proc& p : procs())
            if (p.state == StateEntryFee) out.push_back(p);
        return out;
    }
    // The restart is on its way: a 3 s sequence on the result screen.
    bool restartScheduled(ResultView* view) const { return view->getNumberOfRunningActions() == 1; }
};

TEST_F(MatchRematchTest, PlayerOnePaysOnceWhenTheStartReachesItInEveryOrder) {
    enum Order { PlayerOneFirst, PlayerTwoFirst, Crossing };
    for (Order order : {PlayerOneFirst, PlayerTwoFirst, Crossing}) {
        SCOPED_TRACE(order);
        enterMatchmaking();
        size_t before = fees().size();
        GS->saveBlock.knifeIndex = 2;
        ResultView* view = wonMatch(1);
        ASSERT_NE(view, nullptr);
        // The restart replaces the result screen; keep it alive to ask it afterwards.
        engine::RefPtr<ResultView> keep(view);
        ASSERT_EQ(fees().size(), before);

        if (order == PlayerTwoFirst) {
            GS->rcvRematchAsk();
            env.step(7);
            EXPECT_TRUE(GS->rematchByP2);
            EXPECT_TRUE(view->infoBackground->isVisible());
            EXPECT_EQ(view->infoText->getString(), kAsked);
        }
        pressRematch(view);
        if (order == Crossing) {
            GS->rcvRematchAsk();
            env.step(7);
        }
        EXPECT_FALSE(restartScheduled(view)) << "no start yet";
        GS->rcvRematchStart(2);
        GS->rcvRematchStart(2);  // repeated at once
        env.step(7);
        GS->rcvRematchStart(2);  // and later
        env.step(7);
        ASSERT_EQ(fees().size(), before + 1);
        EXPECT_EQ(fees().back(), (Proc{ProcCoin, -500, 2, StateEntryFee}));
        EXPECT_TRUE(restartScheduled(view));
        EXPECT_FALSE(view->btnBack->isVisible());
        GS->sendPlayer2RematchStart();  // run again, however it comes
        EXPECT_EQ(fees().size(), before + 1);
        env.stepSeconds(3.1);
        EXPECT_FALSE(restartScheduled(view)) << "rematchPlayer ran";
        EXPECT_EQ(fees().size(), before + 1);
        answerProcs();
        GS->leaveMatch(ScreenResult, GameScene::LeaveBy::BackKey);
    }
}

TEST_F(MatchRematchTest, PlayerTwoGivesTheStartOnceOnlyWhenItAskedFirst) {
    // Player 1 asks first: player 2 sees the notice, and its own press will answer.
    ResultView* view = wonMatch(2);
    ASSERT_NE(view, nullptr);
    GS->rcvRematchAsk();
    env.step(7);
    EXPECT_TRUE(GS->rematchByP1);
    EXPECT_EQ(view->infoText->getString(), kAsked);
    EXPECT_FALSE(restartScheduled(view));
    EXPECT_FALSE(GS->rematchAgreed);

    // Player 2 asked first (or both at once): the ask that comes back starts the rematch.
    GS->leaveMatch(ScreenResult, GameScene::LeaveBy::BackKey);
    enterMatchmaking();
    view = wonMatch(2);
    ASSERT_NE(view, nullptr);
    pressRematch(view);
    GS->rcvRematchAsk();
    GS->rcvRematchAsk();  // repeated
    env.step(7);
    EXPECT_TRUE(GS->rematchAgreed);
    EXPECT_TRUE(restartScheduled(view));
    EXPECT_FALSE(view->btnBack->isVisible());
    GS->rcvRematchAsk();  // and later
    env.step(10);
    EXPECT_TRUE(restartScheduled(view));
    EXPECT_TRUE(fees().empty()) << "player 2 pays in the restart";
}

// Player 2 presses inside the 0.1 s after player 1's ask came: its press answers with the start,
// and the delayed notice must not start the rematch a second time.
TEST_F(MatchRematchTest, APressRightAfterTheAskDoesNotStartTwice) {
    ResultView* view = wonMatch(2);
    ASSERT_NE(view, nullptr);
    GS->rcvRematchAsk();
    env.step(2);
    pressRematch(view);
    EXPECT_TRUE(GS->rematchAgreed);
    env.step(7);
    EXPECT_TRUE(restartScheduled(view)) << "one restart, not two";
    EXPECT_FALSE(GS->rematchAnswerDue);
}

TEST_F(MatchRematchTest, AfterTheResultIsLeftNothingRestarts) {
    // Player 2 asked, and leaves before the answer's notice is shown.
    ResultView* view = wonMatch(2);
    ASSERT_NE(view, nullptr);
    pressRematch(view);
    GS->rcvRematchAsk();
    GS->popScreen();
    GS->leaveMatch(ScreenResult, GameScene::LeaveBy::BackKey);
    env.step(10);
    EXPECT_FALSE(GS->rematchAgreed);

    // The start itself on a client no longer on the result: player 2 only tells the opponent.
    GS->sendPlayer2RematchStart();
    EXPECT_TRUE(GS->rematchAgreed);
    EXPECT_TRUE(fees().empty());
    GS->rcvRematchStart(2);
    env.step(10);
    EXPECT_TRUE(fees().empty());
}

// The opponent left while the result is up: the result says so. During a round only the flag
// is set.
TEST_F(MatchRematchTest, TheOpponentLeavingIsShownOnTheResult) {
    pair(1, false);
    startMatch();
    GS->rcvLeft();
    env.step(10);
    EXPECT_TRUE(GS->opponentLeft);
    EXPECT_TRUE(GS->gameActive);

    ResultView* view = wonMatch(1);
    ASSERT_NE(view, nullptr);
    GS->rcvRematchAsk();
    env.step(7);
    GS->rcvLeft();
    env.step(3);
    EXPECT_EQ(view->infoText->getString(), kAsked);
    env.step(4);
    EXPECT_TRUE(GS->opponentLeft);
    EXPECT_EQ(view->infoText->getString(), kLeft) << "the later notice stays";
}

TEST_F(MatchRematchTest, ARematchClearsTheMatchDisplay) {
    ResultView* view = wonMatch(1);
    ASSERT_NE(view, nullptr);
    engine::Node* display[] = {GS->targetSprite,   GS->centerLight,      GS->miniKnifeCountView,
                               GS->timeOverSprite, GS->resultTextSprite, GS->countNumberSprite,
                               GS->waitingSprite,  GS->playerView};
    for (engine::Node* n : display) n->setVisible(true);
    stickAt(4, 80);
    knife(4)->failed = true;
    pressRematch(view);
    EXPECT_TRUE(GS->rematchStarted);
    for (engine::Node* n : display) EXPECT_FALSE(n->isVisible()) << n->getDescription();
    EXPECT_EQ(knife(4)->state, KnifeHidden);
    EXPECT_EQ(knife(4)->getPosition(), engine::Vec2(0, 0));
    EXPECT_EQ(knife(4)->getRotation(), 0);
    EXPECT_EQ(knife(4)->angle, 0);
    EXPECT_FALSE(knife(4)->failed);
    EXPECT_EQ(knife(4)->getPhysicsBody(), nullptr);
}

// ============================================================================================
// Emoticons
// ============================================================================================

class MatchEmoticonTest : public MatchTest {
  protected:
    std::vector<engine::Vec2> bubbles() const {
        std::vector<engine::Vec2> at;
        for (EmoticonView* v : engine::testing::findAllOf<EmoticonView>(GS->matchLayer))
            at.push_back(v->getPosition());
        return at;
    }
    // A tap in the middle of a button, through the real touch dispatch.
    void tapButton(int index) {
        CustomButton* b = GS->emoticonButtons[index];
        engine::Vec2 centre = b->convertToWorldSpace(
            engine::Vec2(b->getContentSize().width / 2, b->getContentSize().height / 2));
        env.tap(centre.x, centre.y);
    }
};

TEST_F(MatchEmoticonTest, ThePanelOpensClosesAndSendsFromItsButtons) {
    pair(1, false);
    startMatch();
    EXPECT_EQ(GS->emoticonBg->getScaleY(), 0);
    EXPECT_TRUE(GS->emoticonButtons[4]->isVisible());
    EXPECT_FALSE(GS->emoticonButtons[5]->isVisible());

    tapButton(4);  // open
    env.stepSeconds(0.25);
    EXPECT_EQ(GS->emoticonBg->getScaleY(), 1);
    EXPECT_FALSE(GS->emoticonButtons[4]->isVisible());
    EXPECT_TRUE(GS->emoticonButtons[5]->isVisible());
    EXPECT_EQ(knife(0)->state, KnifeReady) << "a button's tap throws nothing";

    tapButton(2);  // wow
    EXPECT_EQ(bubbles(), (std::vector<engine::Vec2>{{15, 960}}));
    EXPECT_EQ(GS->emoticonBg->getScaleY(), 1) << "the panel stays open";

    tapButton(5);  // close
    env.stepSeconds(0.25);
    EXPECT_EQ(GS->emoticonBg->getScaleY(), 0);

    // A touch that does not end on the button does nothing.
    GS->touchEvent(GS->emoticonButtons[0], engine::ui::Widget::TouchEventType::BEGAN);
    GS->touchEvent(GS->emoticonButtons[0], engine::ui::Widget::TouchEventType::CANCELED);
    EXPECT_EQ(bubbles().size(), 1u);
}

TEST_F(MatchEmoticonTest, EachRoundStartsWithThePanelClosed) {
    pair(1, true);
    startMatch();
    GS->touchEvent(GS->emoticonButtons[4], engine::ui::Widget::TouchEventType::ENDED);
    env.step(5);  // still opening
    GS->timeOver(0);
    GS->nextGame();
    env.stepSeconds(0.5);
    EXPECT_EQ(GS->emoticonBg->getScaleY(), 0);
    EXPECT_TRUE(GS->emoticonButtons[4]->isVisible());
    EXPECT_FALSE(GS->emoticonButtons[5]->isVisible());
}

TEST_F(MatchEmoticonTest, ReceivedOnesShowAtTheRightEvenUnseenAndNotFromTheBot) {
    pair(1, false);
    GS->rcvEmoticonRelay(4);
    env.step(5);
    EXPECT_TRUE(bubbles().empty()) << "0.1 s later";
    env.step(2);
    EXPECT_EQ(bubbles(), (std::vector<engine::Vec2>{{581, 960}}));
    EXPECT_FALSE(GS->matchLayer->isVisible()) << "added to the hidden match layer all the same";
    EXPECT_EQ(GS->receivedEmoticon, 4);

    pair(1, true);
    GS->rcvEmoticonRelay(2);
    env.step(10);
    EXPECT_EQ(bubbles().size(), 1u);
    GS->touchEvent(GS->emoticonButtons[0], engine::ui::Widget::TouchEventType::ENDED);
    EXPECT_EQ(bubbles().size(), 2u) << "mine still shows against the bot";
}

}  // namespace
