// The match header and the knife counter on the real scene's HUD, on the manual clock: the round
// banner that opens a round, the win digit that closes it (and moves the real match flow on), the
// sides, the turn light, the flags, and the counter's rule.
#include "MatchTest.h"
#include "match/MiniKnifeCountView.h"
#include "match/PlayerView.h"

using namespace matchtest;

namespace {

// Tests that need a running round go through botMatchInPlay first. The others call the header
// directly and set by hand the few GS fields whose change they watch.
class PlayerViewTest : public MatchTest {
  protected:
    PlayerView* header() const { return GS->playerView; }
    // A battle against the bot on channel 1 (pot 1000) in its first round, in play.
    void botMatchInPlay() {
        // The mode, the seat and the stake are in place before gameInit and gameReady start the
        // match. The opening banner then needs 1.1 s to finish and set gameActive, and mark()
        // makes that moment time 0 for the test's own at() calls.
        home->battleMode = true;
        GS->botMode = true;
        GS->playerNumber = 1;
        GS->channel = 1;
        GS->channelIndex = 0;
        GS->stake = 1000;
        setStack({ScreenHome, ScreenChannels, ScreenMatching});
        GS->gameInit();
        GS->gameReady(0);
        at(1.1);
        // A failed ASSERT returns from this helper alone, before mark(), and the calling test goes
        // on.
        ASSERT_TRUE(GS->gameActive);
        mark();
    }
};

TEST_F(PlayerViewTest, TheRoundBannerPopsBlinksAndOpensTheRoundOnceAfterOnePointOneSeconds) {
    // Both values start out different from what the banner's end leaves, so the samples can tell
    // the exact moment of the change.
    GS->gameActive = false;
    GS->roundCount = 1;
    header()->setRoundCount(2);
    Sprite* banner = header()->roundBanner;
    EXPECT_EQ(frameOf(banner), "Round_2.png") << "switched at once";
    // The scale fits straight lines: 1 to 1.3 in the first 0.2 s, then back to 1 between 0.9 and
    // 1.1 s, so 1.09 s gives 1.3 - 0.3 * 0.19 / 0.2 = 1.015. The opacity blinks off twice between
    // them, at full size.
    struct Sample {
        double t;
        float scale;
        int opacity;
        bool active;
    } samples[] = {
        {0.10, 1.15f, 255, false}, {0.30, 1.3f, 255, false},   {0.45, 1.3f, 0, false},
        {0.55, 1.3f, 255, false},  {0.65, 1.3f, 0, false},     {0.75, 1.3f, 255, false},
        {1.00, 1.15f, 255, false}, {1.09, 1.015f, 255, false}, {1.10, 1.0f, 255, true},
    };
    for (const Sample& s : samples) {
        at(s.t);
        SCOPED_TRACE(s.t);
        EXPECT_NEAR(banner->getScale(), s.scale, 0.01f);
        EXPECT_EQ(banner->getOpacity(), s.opacity);
        EXPECT_EQ(GS->gameActive, s.active);
        // The count follows the banner's end, not the setRoundCount call: the picture already says
        // 2 while GS still holds 1.
        EXPECT_EQ(GS->roundCount, s.active ? 2 : 1);
    }
    at(4);
    EXPECT_EQ(GS->roundCount, 2) << "once";
}

// The digit's end is what ends the match here: the second win opens the result, with the prize.
TEST_F(PlayerViewTest, TheWinDigitShowsAfterTheDelayAndRunsNextGameOnceOnePointOneSecondsLater) {
    botMatchInPlay();
    // One win is already there, so endRound makes it two, which decides the match and not just the
    // round.
    GS->myWins = 1;
    // The number of requests so far, so that transactions() looks at what this test causes and not
    // at the start of the match.
    size_t requests = env.http.count();
    GS->endRound(1, 0.5f);  // setWinCount(1, 2, 0.5)
    at(0.49);
    EXPECT_EQ(frameOf(header()->p1WinDigit), "Green_number_0.png");
    at(0.5);
    EXPECT_EQ(frameOf(header()->p1WinDigit), "Green_number_2.png");
    // The digit changes at 0.5 s and its animation takes 1.1 s more, so 1.59 s is the last moment
    // before the match moves on at 1.6 s.
    at(1.59);
    EXPECT_EQ(GS->topScreen(), ScreenInMatch);
    EXPECT_TRUE(transactions(requests).empty());
    at(1.6);
    EXPECT_EQ(GS->topScreen(), ScreenResult);
    EXPECT_EQ(transactions(requests), (std::vector<Sent>{{ProcCoin, 1000, 0, StateWin}}));
    at(5);
    EXPECT_EQ(transactions(requests).size(), 1u);
    EXPECT_EQ(engine::testing::findAllOf<ResultView>(GS).size(), 1u);
}

// Both digits end; the round they close moves the match on once (one next round, opened once).
TEST_F(PlayerViewTest, TwoWinCountsInsideOneDelayEachPaintTheirOwnDigit) {
    botMatchInPlay();
    GS->endRound(1, 0.5f);  // setWinCount(1, 1, 0.5)
    // This second call comes while the first digit is still waiting out its delay. If the two
    // shared one pending side or value, the later call would overwrite the earlier one.
    header()->setWinCount(2, 2, 0.5f);
    at(0.5);
    EXPECT_EQ(frameOf(header()->p1WinDigit), "Green_number_1.png");
    EXPECT_EQ(frameOf(header()->p2WinDigit), "Pink_number_2.png");
    at(1.6);
    EXPECT_FALSE(GS->roundOver) << "the match moved on";
    EXPECT_EQ(frameOf(header()->roundBanner), "Round_2.png");
    // Round 2's banner starts at about 1.6 s and ends at about 2.7 s, so 4 s also leaves time for
    // a second opening to show itself.
    at(4);
    EXPECT_TRUE(GS->gameActive);
    EXPECT_EQ(GS->roundCount, 2) << "round 2 opened once";
}

TEST_F(PlayerViewTest, EverySideButOneIsTheOpponentAndOnlyOneAndTwoMoveTheTurnLight) {
    for (int side : {2, 5, 0, -1}) {
        SCOPED_TRACE(side);
        // Both digits go back to 0 between sides. Without this, the pink 1 from the previous side
        // would pass for the next one.
        header()->deletePlayerInfo();
        header()->setWinCount(side, 1, 0);
        // Even a delay of 0 needs the clock to move before the digit is painted.
        at(now + 0.05);
        EXPECT_EQ(frameOf(header()->p1WinDigit), "Green_number_0.png");
        EXPECT_EQ(frameOf(header()->p2WinDigit), "Pink_number_1.png");
    }
    // The order matters, because a side that is neither 1 nor 2 must keep the light as it was: 0
    // and 3 follow a pink light and -1 a green one. The last 2 shows that the light still changes
    // afterwards.
    struct Case {
        int side;
        const char* light;
    } cases[] = {{2, "Light_pink.png"},  {0, "Light_pink.png"},   {3, "Light_pink.png"},
                 {1, "Light_green.png"}, {-1, "Light_green.png"}, {2, "Light_pink.png"}};
    for (const Case& c : cases) {
        header()->setTurn(c.side);
        EXPECT_EQ(frameOf(header()->turnLight), c.light) << c.side;
    }
}

TEST_F(PlayerViewTest, FlagsComeOnlyFromAPlainCodeWithAFileAndTheBlankHeaderHidesThem) {
    // With kr as the one flag on hand, "JP" further down is a well-formed code that has no file.
    withFlags({"kr"});
    PlayerView* h = header();
    h->setPlayer1("Guest0042", 12, "KR", "");
    h->setPlayer2("Rival", 40, "kr", "");
    EXPECT_EQ(h->p1LevelText->getString(), "Lv.12");
    EXPECT_EQ(h->p1NickText->getString(), "Guest0042");
    EXPECT_EQ(h->p2LevelText->getString(), "Lv.40");
    EXPECT_EQ(h->p2NickText->getString(), "Rival");
    for (Sprite* flag : {h->p1Flag, h->p2Flag}) {
        EXPECT_TRUE(flag->isVisible());
        EXPECT_NE(flag->getFileName().find("country/kr.png"), std::string::npos) << "lower-cased";
    }
    // "JP" fails for want of a file, the empty code and "K" for their length, and the last two for
    // characters that are not letters. The level is checked too, since a refused flag must not
    // stop the texts.
    for (const char* code : {"JP", "", "K", "../kr", "kr.png"}) {
        h->setPlayer2("Rival", 40, code, "");
        EXPECT_FALSE(h->p2Flag->isVisible()) << code;
        EXPECT_EQ(h->p2LevelText->getString(), "Lv.40");
    }

    // Everything is moved off its blank value first, so that each check after deletePlayerInfo
    // sees a real reset.
    h->setPlayer2("Rival", 40, "kr", "");
    GS->roundOver = true;  // as the end of a round leaves it: the digits' end would move on
    h->setWinCount(1, 2, 0);
    h->setWinCount(2, 1, 0);
    h->setRoundCount(3);
    h->setTurn(2);
    // At 0.2 s the digits are painted and the banner is at its full 1.3, which is why its scale is
    // checked after the clearing.
    at(0.2);
    h->deletePlayerInfo();
    for (engine::ui::Text* t : {h->p1LevelText, h->p1NickText, h->p2LevelText, h->p2NickText})
        EXPECT_EQ(t->getString(), "");
    EXPECT_FALSE(h->p1Flag->isVisible());
    EXPECT_FALSE(h->p2Flag->isVisible());
    EXPECT_EQ(frameOf(h->p1WinDigit), "Green_number_0.png");
    EXPECT_EQ(frameOf(h->p2WinDigit), "Pink_number_0.png");
    EXPECT_EQ(frameOf(h->roundBanner), "Round_1.png");
    EXPECT_EQ(frameOf(h->turnLight), "Light_green.png");
    EXPECT_FLOAT_EQ(h->roundBanner->getScale(), 1.0f);
    // What was still animating belonged to the match just cleared.
    GS->gameActive = false;
    // The banner would have ended at 1.1 s and set gameActive, and the digits soon after would
    // have had nextGame clear roundOver.
    at(3);
    EXPECT_TRUE(GS->roundOver) << "nextGame did not run";
    EXPECT_FALSE(GS->gameActive);
}

TEST_F(PlayerViewTest, AnOlderMatchsBannerAndDigitDoNothingWhenTheyComplete) {
    GS->gameActive = false;
    GS->roundOver = true;
    // Both animations are under way when the generation changes at 0.3 s: the banner is halfway
    // and the digit still in its delay. Left alone, they would end at 1.1 s and 1.6 s.
    header()->setRoundCount(1);
    header()->setWinCount(1, 1, 0.5f);
    at(0.3);
    GS->startMatchGeneration();  // the player left, or a new matchmaking began
    at(3);
    EXPECT_FALSE(GS->gameActive);
    EXPECT_TRUE(GS->roundOver) << "nextGame did not run";
}

TEST_F(PlayerViewTest, TheCounterShowsTheSideOnTurnsKnifeAndItsDigitOnlyInAThreeKnifeTurn) {
    MiniKnifeCountView* counter = GS->miniKnifeCountView;
    // The player's own knife is 4, which differs from the opponent's knife in each row, so a
    // picture taken from the wrong side fails.
    GS->saveBlock.knifeIndex = 4;
    // On the opponent's turn a knife outside the table falls back to picture 0: 10 is still
    // accepted, while 11, 29 and -1 are not. With a maximum of 3 the count is held between 0 and
    // 3, so -2 shows 0 and 7 or 99 shows 3. With a maximum of 1 the count shows 0 even when one
    // knife is left.
    struct Case {
        bool myTurn;
        int opponentKnife, max, left;
        int knife;  // whose picture
        const char* digit;
    } cases[] = {
        {true, 2, 3, 1, 4, "shot_number_1.png"},   {true, 2, 1, 1, 4, "shot_number_0.png"},
        {false, 2, 3, 2, 2, "shot_number_2.png"},  {false, 10, 3, 0, 10, "shot_number_0.png"},
        {false, 11, 3, 3, 0, "shot_number_3.png"}, {false, -1, 3, -2, 0, "shot_number_0.png"},
        {false, 29, 3, 7, 0, "shot_number_3.png"}, {true, 5, 3, 99, 4, "shot_number_3.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.myTurn << " " << c.opponentKnife << " " << c.max << " " << c.left);
        GS->myTurn = c.myTurn;
        GS->opponentKnife = c.opponentKnife;
        // setKnikeMax opens the turn: it picks the picture from the side on turn and shows the
        // maximum itself. For a maximum of 1 the digit is therefore 1 here and becomes 0 at the
        // setKnifeCount below.
        counter->setKnikeMax(c.max);
        EXPECT_EQ(frameOf(counter->countDigit), "shot_number_" + std::to_string(c.max) + ".png");
        EXPECT_EQ(frameOf(counter->knifeIcon), GS->knifeItems[c.knife].image);
        GS->myTurn = !c.myTurn;  // the picture stays the turn's whatever happens meanwhile
        counter->setKnifeCount(c.left);
        EXPECT_EQ(frameOf(counter->countDigit), c.digit);
        EXPECT_EQ(frameOf(counter->knifeIcon), GS->knifeItems[c.knife].image);
        for (Sprite* s : {counter->knifeIcon, counter->timesSign, counter->countDigit})
            EXPECT_TRUE(s->isVisible());
    }
}

}  // namespace
