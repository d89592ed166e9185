// The online-count session of the real game scene against the devserver's match server: the
// count text into onlineCount (and nothing outside it, whatever the text), what the console gets,
// the channel pages that open however the session ended, and a worker that uses only what was
// copied for it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "GameTest.h"
#include "MatchServerTestSupport.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "net/MThread.h"
#include "net/OnlineCounts.h"
#include "scene/GameSettings.h"

using namespace matchtest;

namespace {

constexpr const char* kToken = "u0042";
constexpr int32_t kUntouched = -7;

class OnlineCountTest : public GameTest {
  protected:
    static void SetUpTestSuite() { Devserver::start(); }
    static void TearDownTestSuite() { Devserver::stop(); }

    std::unique_ptr<devserver::ControlClient> control = Devserver::resetControl();

    void SetUp() override {
        GameTest::SetUp();
        MThread::sharedTextureCache()->resetForTests();
        ASSERT_TRUE(GameSettings::get().setMatchServer(Devserver::matchAddress(), nullptr));
        GS->userToken = kToken;
        std::fill(std::begin(GS->onlineCount), std::end(GS->onlineCount), kUntouched);
        // The members on either side of the table.
        GS->stake = 111;
        GS->botAngle = 222;
    }
    void TearDown() override {
        MThread::sharedTextureCache()->resetForTests();
        GameTest::TearDown();
    }

    // Runs frames until the queued jobs have completed.
    void finishJobs() {
        MThread* worker = MThread::sharedTextureCache();
        for (int i = 0; i < 5000 && worker->pending() > 0; ++i) {
            env.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(worker->pending(), 0) << "the session did not end";
    }
    void countSession() {
        GS->queueOnlineCount();
        finishJobs();
    }
    std::vector<int32_t> counts() const { return {std::begin(GS->onlineCount), std::end(GS->onlineCount)}; }
    void expectNeighboursUntouched() const {
        EXPECT_EQ(GS->stake, 111);
        EXPECT_EQ(GS->botAngle, 222);
    }
    void inject(const json& fields) { control->inject({{"token", kToken}, {"record", fields}}); }
};

// The table as the text leaves it: entries 0.. from the text, the rest untouched.
std::vector<int32_t> table(std::vector<int32_t> first) {
    first.resize(OnlineCounts::kEntries, kUntouched);
    return first;
}

TEST_F(OnlineCountTest, TheCountTextFillsTheTableAndNothingOutsideIt) {
    std::string twentyFive;
    for (int i = 1; i <= 25; ++i) twentyFive += std::to_string(i) + ",";
    std::vector<int32_t> firstTwenty;
    for (int i = 1; i <= 20; ++i) firstTwenty.push_back(i);

    struct Case {
        json counts;
        std::vector<int32_t> expected;
    } cases[] = {
        // The server's own text: one number per channel code.
        {{{"counts", {{"3", 7}, {"20", 4}}}}, {0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}},
        {{{"text", "12,0,5,"}}, table({12, 0, 5})},
        {{{"text", "12,0,5"}}, table({12, 0})},
        {{{"text", twentyFive}}, firstTwenty},
        {{{"text", "123456789012345678901234567890,4,"}}, table({INT32_MAX, 4})},
        {{{"text", ""}}, table({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts.dump());
        std::fill(std::begin(GS->onlineCount), std::end(GS->onlineCount), kUntouched);
        control->setOnlineCounts(c.counts);
        countSession();
        EXPECT_EQ(counts(), c.expected);
        expectNeighboursUntouched();
    }
    EXPECT_TRUE(countQueryArrived(*control, kToken)) << "the query names the player";
}

TEST_F(OnlineCountTest, AnUnterminatedTextIsReadAndPrintedWithinItsField) {
    // 128 bytes and no zero: 63 counts of 9, then a number the field cuts off.
    std::string text;
    for (int i = 0; i < 63; ++i) text += "9,";
    text += "77";
    ASSERT_EQ(text.size(), 128u);
    std::string hex;
    for (unsigned char ch : text) hex += "0123456789abcdef"[ch >> 4], hex += "0123456789abcdef"[ch & 15];

    holdNextCountReply(*control);
    ::testing::internal::CaptureStdout();
    GS->queueOnlineCount();
    ASSERT_TRUE(countQueryArrived(*control, kToken));
    inject({{"proc", ReplyOnlineCount}, {"textHex", hex}});
    finishJobs();
    std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(counts(), std::vector<int32_t>(OnlineCounts::kEntries, 9));
    expectNeighboursUntouched();
    EXPECT_EQ(printed, text + "\n") << "the console gets the field and nothing after it";
}

TEST_F(OnlineCountTest, OtherRecordsAreSkippedAndACutRecordIsReadWhole) {
    holdNextCountReply(*control);
    ::testing::internal::CaptureStdout();
    GS->queueOnlineCount();
    ASSERT_TRUE(countQueryArrived(*control, kToken));
    inject({{"proc", ReplyPeerGone}});
    // Cut inside the first number: read as two records, the counts would be lost.
    control->splitNextRecord({{"token", kToken}, {"at", 54}, {"gapMs", 80}});
    inject({{"proc", ReplyOnlineCount}, {"text", "12345,7,"}});
    finishJobs();
    std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(counts(), table({12345, 7}));
    EXPECT_NE(printed.find("rcv_error proc = 5"), std::string::npos) << printed;
}

TEST_F(OnlineCountTest, HoweverTheSessionEndsTheChannelPagesOpen) {
    GS->createMainView();
    MainView* main = GS->mainView;
    ASSERT_NE(main, nullptr);
    if (!main->homeView) {
        main->homeView = HomeView::createView();
        main->addChild(main->homeView);
    }
    HomeView* home = main->homeView;
    for (engine::Node** panel : {&home->homePanel, &home->channelPanel}) {
        if (*panel) continue;
        *panel = engine::Node::create();
        home->addChild(*panel);
    }

    enum End { Counts, Refused, ClosedEarly };
    struct Case {
        End end;
        std::vector<int32_t> expected;
        const char* logged;
    } cases[] = {
        {Counts, table({3, 1}), nullptr},
        {Refused, table({}), "connect error"},
        {ClosedEarly, table({}), "서버와의 접속이 끊켰습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        GS->screenDepth = 0;
        GS->screenStack[0] = ScreenHome;
        home->homePanel->setVisible(true);
        home->channelPanel->setVisible(false);
        std::fill(std::begin(GS->onlineCount), std::end(GS->onlineCount), kUntouched);
        env.platform.logLines.clear();
        GS->openLoadingView();

        if (c.end == Counts) control->setOnlineCounts({{"text", "3,1,"}});
        if (c.end == Refused) {
            std::string nobody = "127.0.0.1:" + std::to_string(closedPort());
            ASSERT_TRUE(GameSettings::get().setMatchServer(nobody, nullptr));
        }
        if (c.end == ClosedEarly) holdNextCountReply(*control);
        const std::uint64_t since = control->lastSeq() + 1;
        GS->queueOnlineCount();
        if (c.end == ClosedEarly) {
            ASSERT_TRUE(countQueryArrived(*control, kToken, since));
            control->dropSession({{"token", kToken}});
        }
        finishJobs();
        ASSERT_TRUE(GameSettings::get().setMatchServer(Devserver::matchAddress(), nullptr));

        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenChannels}));
        EXPECT_FALSE(GS->loadingShown);
        EXPECT_FALSE(GS->loadingView->isVisible());
        EXPECT_FALSE(home->homePanel->isVisible());
        EXPECT_TRUE(home->channelPanel->isVisible());
        EXPECT_EQ(counts(), c.expected);
        if (c.logged) {
            EXPECT_TRUE(env.platform.hasLogLine(c.logged));
        }
    }
}

// The worker gets its copy when the job is queued; the scene may change at once (under TSan a
// read of the scene on the worker is a reported race).
TEST_F(OnlineCountTest, TheSessionUsesWhatWasCopiedWhenItWasQueued) {
    GS->queueOnlineCount();
    EXPECT_STREQ(GS->myId, kToken);
    GS->userToken = std::string(300, 'x');
    GS->channel = 9;
    GS->saveBlock.knifeIndex = 5;
    ASSERT_NO_FATAL_FAILURE(finishJobs());
    EXPECT_TRUE(countQueryArrived(*control, kToken));
}

// select() cannot wait for a descriptor past FD_SETSIZE (it writes outside its set); the session
// must work with one.
TEST_F(OnlineCountTest, ASessionOnADescriptorPastTheSelectLimitWorks) {
    const int needed = FD_SETSIZE + 16;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < rlim_t(needed + 64)) {
        if (limit.rlim_max < rlim_t(needed + 64)) GTEST_SKIP() << "the descriptor limit is too low";
        limit.rlim_cur = needed + 64;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    std::vector<int> filler;
    for (int fd = 0; fd >= 0 && fd < needed;) {
        fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) filler.push_back(fd);
    }
    ASSERT_GE(filler.back(), needed - 1);

    control->setOnlineCounts({{"text", "8,6,"}});
    countSession();
    for (int fd : filler) close(fd);
    EXPECT_EQ(counts(), table({8, 6}));
}

// The count parser on its own: the size it is given is a hard end, whatever follows in memory.
TEST(OnlineCountsTest, ReadsNoFurtherThanTheSizeGiven) {
    const char memory[] = "1,2,3,4,5,";
    OnlineCounts counts = OnlineCounts::read(memory, 5);  // "1,2,3"
    EXPECT_EQ(counts.stored, 2u);
    EXPECT_EQ(counts.value[0], 1);
    EXPECT_EQ(counts.value[1], 2);
    EXPECT_EQ(counts.value[2], 0);
}

}  // namespace
