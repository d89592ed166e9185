// The player's own statistics ("get_my_info.php"): the request, what each reply leads to, and a
// hostile reply that the profile screen must still be able to draw.
#include <string>

#include "WebTestSupport.h"
#include "lobby/MainView.h"

using namespace webtest;

namespace {

// Builds statistics replies from strings and feeds them to the scene, then checks the stored
// numbers, the screen stack and the message boxes. The flow is always request(), which sends from
// the home screen and gives the request's index, then an answer to that index. Because the numbers
// are passed as text, a test can send values that do not fit the fields, and extra adds more tags
// before the reply closes.
std::string myInfoReply(const std::string& code, const std::string& games = "7",
                        const std::string& wins = "3", const std::string& wining = "2",
                        const std::string& rank = "15", const std::string& extra = "") {
    return "<RESPONSE><RESULT_CODE>" + code + "</RESULT_CODE><USER_TOTAL_GAMES>" + games +
           "</USER_TOTAL_GAMES><USER_WINS>" + wins + "</USER_WINS><USER_WINING>" + wining +
           "</USER_WINING><MY_RANK>" + rank + "</MY_RANK>" + extra + "</RESPONSE>";
}

// Puts a known token and the home screen in place before a test, so that request() can be called
// right away.
class MyInfoRequestTest : public WebTest {
  protected:
    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;
        GS->userToken = "u0042";
        GS->createMainView();
        GS->replaceTopScreen(ScreenHome);
    }
    // Sends the request from the home panel; its index.
    size_t request() {
        // An accepted reply may put the profile on the stack, so the stack is cut back to the home
        // screen before each request. The index returned is that of the newest request.
        GS->screenDepth = 0;
        GS->screenStack[0] = ScreenHome;
        GS->doGetMyInfo();
        return env.http.count() - 1;
    }
    // The profile screen was asked for: it opens (ScreenMyInfo on the stack), or, while it is
    // still an empty body, says so in the log (once per process: the first test that gets a
    // "100" sees it).
    bool profileAskedFor() const {
        return GS->isOnStack(ScreenMyInfo) || env.platform.hasLogLine("MainView::createMyInfoView");
    }
};

TEST_F(MyInfoRequestTest, TheRequestCarriesThePlayersToken) {
    // Hidden first, so that the loading view seen below was opened by the request.
    GS->hideLoadingView();
    size_t i = request();
    EXPECT_EQ(json(i), R"({"USER_TOKEN":"u0042","APP_TARGET":"2"})");
    EXPECT_EQ(env.http.request(i).url, std::string(kWebApi) + "/tz/view/api/get_my_info.php");
    EXPECT_EQ(GS->pendingRequest, RequestInfo);
    EXPECT_TRUE(GS->loadingShown);
}

TEST_F(MyInfoRequestTest, AcceptedStatisticsOpenTheProfileAndAnythingElseTheMessage) {
    // Reply delivers a body, whatever it contains; Fail is a request that ends without one.
    enum Answer { Reply, Fail };
    struct Case {
        Answer answer;
        std::string xml;
        bool opens;
    } cases[] = {
        {Reply, myInfoReply("100"), true},
        {Reply, myInfoReply("101"), false},
        {Reply, "not a reply <", false},
        {Fail, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        env.platform.messageBoxes.clear();
        // Cleared for each case, so that 7, 3, 2 and 15 can only come from the reply being tested.
        GS->userTotalGames = GS->userWins = GS->userWining = GS->myRank = 0;
        size_t i = request();
        if (c.answer == Reply) {
            reply(i, c.xml);
        } else {
            env.http.fail(i, "down");
            // The failure takes effect when a frame runs.
            env.step();
        }
        EXPECT_FALSE(GS->loadingShown);
        if (c.opens) {
            EXPECT_TRUE(env.platform.messageBoxes.empty());
            EXPECT_TRUE(profileAskedFor());
            EXPECT_EQ(GS->userTotalGames, 7);
            EXPECT_EQ(GS->userWins, 3);
            EXPECT_EQ(GS->userWining, 2);
            EXPECT_EQ(GS->myRank, 15);
            continue;
        }
        // Exactly one box: a refused code, a body that does not parse and a failed request all end
        // in the same single message.
        ASSERT_EQ(env.platform.messageBoxes.size(), 1u);
        EXPECT_EQ(env.platform.messageBoxes[0].text, kNetworkMessage);
        EXPECT_EQ(env.platform.messageBoxes[0].title, "Information");
        // request() set the depth to 0, so a screen opened by the failure would show here.
        EXPECT_EQ(GS->screenDepth, 0) << "nothing opens";
    }
}

TEST_F(MyInfoRequestTest, AHostileReplyLeavesValuesTheProfileCanDraw) {
    std::strcpy(GS->myNickname, "Knifer");
    GS->countryCode = "kr";
    // Tags that the statistics have no use for, one of them 200 characters long; the name and
    // country set above must survive them.
    const std::string extra =
        "<USER_ID>" + std::string(200, 'N') + "</USER_ID><USER_COUNTRYCODE>../../x</USER_COUNTRYCODE>";
    // Ranks below -1 become -1, while 0 and -1 are kept. Wins are capped by the games, so
    // 2147483647 wins in 1 game are stored as 1. Negative games, wins and wining become 0, and a
    // rank of 99999999999 stops at 2147483647, the largest 32-bit value.
    struct Case {
        std::string games, wins, wining, rank;
        int32_t storedGames, storedWins, storedWining, storedRank;
    } cases[] = {
        {"7", "3", "2", "-5", 7, 3, 2, -1},
        {"7", "3", "2", "0", 7, 3, 2, 0},
        {"1", "2147483647", "0", "-1", 1, 1, 0, -1},
        {"-4", "-2", "-9", "99999999999", 0, 0, 0, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.games + "/" + c.wins + "/" + c.rank);
        reply(request(), myInfoReply("100", c.games, c.wins, c.wining, c.rank, extra));
        EXPECT_EQ(GS->userTotalGames, c.storedGames);
        EXPECT_EQ(GS->userWins, c.storedWins) << "never more wins than games";
        EXPECT_EQ(GS->userWining, c.storedWining);
        EXPECT_EQ(GS->myRank, c.storedRank);
        EXPECT_STREQ(GS->myNickname, "Knifer") << "the reply names no one";
        EXPECT_EQ(GS->countryCode, "kr");
        // Odd numbers do not make the reply a failure: with code 100 it is still accepted, and no
        // message appears.
        EXPECT_TRUE(env.platform.messageBoxes.empty());
    }
}

}  // namespace
