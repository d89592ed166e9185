// The ranking request ("rank2.php") on the real scene and the fake transport: what goes on the
// wire, how the reply fills the lists, and what the reply opens, including hostile replies.
#include <functional>
#include <string>

#include "RankTestSupport.h"
#include "economy/LuckyView.h"
#include "economy/ShopMainView.h"
#include "economy/ShopSpecialView.h"
#include "economy/ShopSubView.h"
#include "lobby/HomeView.h"
#include "lobby/MoreGamesView.h"

using namespace ranktest;

namespace {

// Follows a ranking request from GS->doGetRank to the screen it leads to. The tests answer through
// reply or replyLast, GS->parseRank stores the two lists and the player's own values in GS, and an
// accepted reply to a request sent with true puts a RankView over the lobby. Where just the stored
// data matters, parseRank is called directly. GS and the scene live through a whole test, so loops
// over cases must close what they opened, and the refusal checks rely on lists filled earlier in
// the same test.
class RankRequestTest : public EconomyTest {
  protected:
    // The lobby's five screens made up front that are shown, by name.
    std::string shownScreens() const {
        std::string out;
        const std::pair<Node*, const char*> views[] = {{main->homeView, "home"},
                                                       {main->shopMainView, "hub"},
                                                       {main->shopSubView, "page"},
                                                       {main->luckyView, "wheel"},
                                                       {main->shopSpecialView, "offers"}};
        // A screen that was not made counts as hidden. The space goes before every name but the
        // first, so home and hub visible together give "home hub", and "" means that none of the
        // five shows.
        for (const auto& [view, name] : views)
            if (view && view->isVisible()) out += (out.empty() ? "" : " ") + std::string(name);
        return out;
    }
    std::vector<std::string> names(const engine::Vector<RankInfo>& list) const {
        std::vector<std::string> out;
        // The nickname is copied into a string, so the result stays valid after a later reply has
        // replaced the rows.
        for (RankInfo* r : list) out.push_back(r->nickname);
        return out;
    }
};

TEST_F(RankRequestTest, RequestCarriesTheTokenPeriodZeroAndCountryWithItsTag) {
    // Differs from the fixture's "KR", so the body checked below shows that the country is read
    // from GS when the request is made.
    GS->countryCode = "JP";
    GS->doGetRank(true);
    GS->doGetRank(false);
    ASSERT_EQ(env.http.count(), 2u);
    EXPECT_EQ(env.http.request(0).url, std::string(webtest::kWebApi) + "/tz/view/api/rank2.php");
    EXPECT_EQ(json(0), R"({"DEVICE_TOKEN":"u0042","GIGAN":"0","COUNTRY":"JP"})");
    // The true or false given to doGetRank stays on the client: both bodies are equal, and the
    // difference shows first when the replies arrive.
    EXPECT_EQ(json(1), json(0));
    EXPECT_EQ(GS->pendingRequest, RequestRank);
    EXPECT_TRUE(GS->loadingShown);

    // The tag comes back with the reply: only the first opens the screen.
    reply(1, rankReply("100", rankRow("1", "late", "KR", "0", "9"), ""));
    // The newer request is answered first. This proves that the tag belongs to the request being
    // answered: going by the oldest one still waiting would have opened the screen here.
    EXPECT_EQ(main->rankView, nullptr);
    EXPECT_EQ(names(GS->rankNational), std::vector<std::string>{"late"}) << "refreshed all the same";
    reply(0, rankReply("100", rankRow("1", "first", "KR", "0", "9"), ""));
    EXPECT_NE(main->rankView, nullptr);
    EXPECT_FALSE(GS->loadingShown);
}

TEST_F(RankRequestTest, ParserFillsTheListsInReplyOrderOrKeepsThemOnARefusal) {
    // Place, nickname, country, further value, score: the reply's A, B, C, D, E.
    std::string national =
        rankRow("1", "Ann", "KR", "77", "3000000000") + rankRow("2", "Bob", "kr", "-4", "12");
    // The country of nine letters is longer than its field, which keeps seven bytes, so "Di" is
    // expected below with seven of them.
    std::string world = rankRow("5", "Cy", "US", "0", "1") + rankRow("6", "Di", "ZZZZZZZZZ", "0", "2") +
                        rankRow("7", "Ed", "BR", "0", "3");
    ASSERT_TRUE(GS->parseRank(rankReply("100", national, world, 4, -1, 99).c_str()));
    EXPECT_EQ(GS->resultCode, "100");
    EXPECT_EQ(GS->myRankNational, 4);
    // A negative place is stored as sent. It is left to the drawing code to show nothing for it.
    EXPECT_EQ(GS->myRankWorld, -1);
    EXPECT_EQ(GS->myScore, 99);
    ASSERT_EQ(names(GS->rankNational), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(names(GS->rankWorld), (std::vector<std::string>{"Cy", "Di", "Ed"}));
    RankInfo* ann = GS->rankNational.at(0);
    EXPECT_EQ(ann->rank, 1);
    EXPECT_STREQ(ann->country, "KR");
    EXPECT_EQ(ann->valueD, 77);
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so a signed read would
    // clamp it or turn it negative.
    EXPECT_EQ(ann->score, 3000000000u) << "the score is unsigned";
    EXPECT_EQ(GS->rankNational.at(1)->valueD, -4);
    EXPECT_STREQ(GS->rankWorld.at(1)->country, "ZZZZZZZ");

    // Anything but "100" changes nothing; neither does a reply that is not XML.
    for (const std::string& refused : {rankReply("101", rankRow("1", "X", "KR", "0", "1"), "", 1, 1, 1),
                                       rankReply("", "", ""), std::string("not xml <"), std::string("")}) {
        SCOPED_TRACE(refused);
        // The "101" reply carries a row and own values of 1. A parser that stored anything before
        // it looked at the code would lose Ann and Bob here, or change the place from 4 to 1.
        EXPECT_FALSE(GS->parseRank(refused.c_str()));
        EXPECT_EQ(names(GS->rankNational), (std::vector<std::string>{"Ann", "Bob"}));
        EXPECT_EQ(GS->rankWorld.size(), 3u);
        EXPECT_EQ(GS->myRankNational, 4);
        EXPECT_EQ(GS->myScore, 99);
    }
    // An accepted reply with empty lists clears both.
    ASSERT_TRUE(GS->parseRank(rankReply("100", "", "", 0, 0, 0).c_str()));
    // This is what tells an empty ranking from a refused one: the old rows go although no new ones
    // came.
    EXPECT_TRUE(GS->rankNational.empty());
    EXPECT_TRUE(GS->rankWorld.empty());
}

TEST_F(RankRequestTest, AcceptedReplyOpensTheRankingsOverTheLobby) {
    struct Case {
        const char* name;
        std::function<void()> before;
        std::vector<int> stackBefore;
    } cases[] = {
        {"from home", [] {}, {ScreenHome}},
        {"over the more-games list", [&] { main->createMoreGamesView(); }, {ScreenHome, ScreenMoreGames}},
        {"over the shop hub", [&] { main->menuShopCallback(nullptr); }, {ScreenHome, ScreenShop}},
        {"over the rankings", [&] { main->createRankView(); }, {ScreenHome, ScreenRank}},
    };
    // The cases share one scene, so each round has to end on the home screen alone. The stack
    // check after before() catches a round that left something behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        ASSERT_EQ(stack(), c.stackBefore);
        GS->doGetRank(true);
        replyLast(rankReply("100", rankRow("1", "Ann", "KR", "0", "5"), ""));
        // Whatever lay over home is replaced, not covered: ScreenHome, ScreenShop becomes
        // ScreenHome, ScreenRank, and one back() then leads home.
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenRank}));
        ASSERT_NE(main->rankView, nullptr);
        EXPECT_EQ(main->rankView->getParent(), main);
        EXPECT_EQ(main->moreGamesView, nullptr);
        EXPECT_TRUE(engine::testing::findAllOf<MoreGamesView>(main).empty()) << "removed before it opened";
        // Matters most in the last case, where a rankings screen is already open when the reply
        // comes: the old one has to go, or two would lie on each other.
        EXPECT_EQ(engine::testing::findAllOf<RankView>(main).size(), 1u);
        // Home is hidden as well while the rankings are open, even though ScreenHome is still at
        // the bottom of the stack.
        EXPECT_EQ(shownScreens(), "");
        EXPECT_FALSE(main->homeTabItem->isVisible());
        EXPECT_TRUE(main->backTabItem->isVisible());
        EXPECT_EQ(nicknamesOf(main->rankView), std::vector<std::string>{"Ann"});
        EXPECT_TRUE(popupCodes().empty());
        back();
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
        EXPECT_EQ(main->rankView, nullptr);
    }
    // An accepted reply with empty lists opens an empty screen.
    GS->doGetRank(true);
    // The last round left Ann in the national list, so a screen without rows shows that this reply
    // cleared her.
    replyLast(rankReply("100", "", ""));
    ASSERT_NE(main->rankView, nullptr);
    EXPECT_TRUE(rowsOf(main->rankView).empty());
}

TEST_F(RankRequestTest, RefusedOrFailedReplyOpensNothing) {
    // Stores a row and the place 8 without opening a screen, so that each failing answer below can
    // be checked for leaving them alone.
    ASSERT_TRUE(GS->parseRank(rankReply("100", rankRow("1", "Kept", "KR", "0", "5"), "", 8).c_str()));
    struct Case {
        const char* name;
        std::function<void(size_t)> answer;
        std::vector<int> popups;
    } cases[] = {
        {"refused", [&](size_t i) { reply(i, rankReply("101", "", "", 1)); }, {}},
        {"not XML", [&](size_t i) { reply(i, "<RESPONSE"); }, {}},
        {"empty",
         [&](size_t i) {
             env.http.respond(i, 200, "");
             // The answer is delivered by the next frame. The cases that go to the transport
             // directly have to run that frame themselves.
             env.step();
         },
         {}},
        {"transfer failed",
         [&](size_t i) {
             env.http.fail(i, "down");
             env.step();
         },
         {PopupNetworkError}},
        {"HTTP 500",
         [&](size_t i) {
             // A status of 500 is treated like a failed transfer and raises the popup, while the
             // empty body with status 200 above is dropped silently.
             env.http.respond(i, 500, "");
             env.step();
         },
         {PopupNetworkError}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GS->doGetRank(true);
        c.answer(env.http.count() - 1);
        EXPECT_EQ(main->rankView, nullptr);
        EXPECT_EQ(stack().back(), c.popups.empty() ? ScreenHome : ScreenPopup);
        EXPECT_EQ(shownScreens(), "home");
        EXPECT_EQ(popupCodes(), c.popups);
        EXPECT_FALSE(GS->loadingShown);
        EXPECT_EQ(names(GS->rankNational), std::vector<std::string>{"Kept"});
        EXPECT_EQ(GS->myRankNational, 8);
        // Popups left open would stay on top of the stack and be counted again in the next round.
        closePopups();
    }
}

TEST_F(RankRequestTest, HostileRankingsAreHeldToWhatTheScreenCanShow) {
    // 100,000 rows in each list, a megabyte nickname, codes that are no codes, values out of range.
    std::string national = rankRow("-5", std::string(1 << 20, 'x'), "../../etc", "0", "-1") +
                           rankRow("999999999999", "Big", "K\xc3\xa9", "-999999999999", "999999999999");
    // Two special rows come first, so the row at index k has place k + 1: index 999 comes from i =
    // 997 and has place 1000, which the check on the last kept row uses.
    for (int i = 0; i < 100000; ++i) national += rankRow(std::to_string(i + 3), "n", "KR", "0", "1");
    std::string world;
    for (int i = 0; i < 100000; ++i) world += rankRow(std::to_string(i + 1), "w", "", "0", "1");
    GS->doGetRank(true);
    replyLast(rankReply("100", national, world, -1, 2147483647));

    // The limit holds for each list on its own: 100,002 national rows and 100,000 world rows both
    // end at 1000.
    ASSERT_EQ(GS->rankNational.size(), 1000u);
    ASSERT_EQ(GS->rankWorld.size(), 1000u);
    RankInfo* first = GS->rankNational.at(0);
    EXPECT_EQ(std::string(first->nickname), std::string(79, 'x'));
    EXPECT_EQ(first->rank, -5);
    EXPECT_EQ(first->score, 0u) << "a negative score reads as 0";
    RankInfo* big = GS->rankNational.at(1);
    EXPECT_EQ(big->rank, 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest int cannot be
    // written as one negated int literal.
    EXPECT_EQ(big->valueD, -2147483647 - 1);
    // Numbers too large for their field stop at its limit instead of wrapping: 999999999999
    // becomes 2147483647 as a place and 4294967295 as a score.
    EXPECT_EQ(big->score, 4294967295u);
    EXPECT_EQ(GS->rankNational.at(999)->rank, 1000) << "rows past the thousandth are ignored";

    ASSERT_NE(main->rankView, nullptr);
    std::vector<RankItem*> rows = rowsOf(main->rankView);
    ASSERT_EQ(rows.size(), 1000u);
    Drawn d0 = read(rows[0]);
    EXPECT_EQ(d0.flag, "");
    EXPECT_EQ(d0.place, "") << "no place drawn for a negative one";
    EXPECT_EQ(d0.nickname, std::string(79, 'x'));
    // The stored score is 4294967295, but the number widget takes no more than the largest int, so
    // the drawn value is lower than the stored one.
    EXPECT_EQ(read(rows[1]).score, "2,147,483,647");
    EXPECT_EQ(read(main->rankView).place, "") << "own national place -1: nothing";
    // In the own block the number on the right is the world place, here the 2147483647 from the
    // reply, not the player's score.
    EXPECT_EQ(read(main->rankView).score, "2,147,483,647");
    main->rankView->menuWorldCallback(nullptr);
    EXPECT_EQ(rowsOf(main->rankView).size(), 1000u);
}

}  // namespace
