// The match-server connection against the devserver's match server: whole records however the
// server's writes were cut or joined, a wait that signals do not end, a connection that writes
// nothing once it is closed, and a server that hung up.
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MatchServerTestSupport.h"
#include "net/MatchConnection.h"

using namespace matchtest;
using Read = MatchConnection::Read;

namespace {

constexpr const char* kToken = "u0042";

class MatchConnectionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { Devserver::start(); }
    static void TearDownTestSuite() { Devserver::stop(); }

    std::unique_ptr<devserver::ControlClient> control = Devserver::resetControl();
    MatchConnection connection;

    // An open count session whose reply the server holds back: the test writes into it.
    void openHeldSession() {
        ASSERT_TRUE(connection.open("127.0.0.1", Devserver::matchPort())) << connection.errorText();
        holdNextCountReply(*control);
        ASSERT_TRUE(connection.write(record(MsgOnlineCount, kToken)));
        ASSERT_TRUE(countQueryArrived(*control, kToken));
    }
    void inject(const json& fields) { control->inject({{"token", kToken}, {"record", fields}}); }
};

TEST_F(MatchConnectionTest, RecordsAreWholeHoweverTheServerCutOrJoinedItsWrites) {
    openHeldSession();
    control->coalesceNextRecords({{"token", kToken}});
    inject({{"proc", ReplyRelay}, {"value1", RelayEmoticon}, {"value2", 7}, {"id", "first"}});
    inject({{"proc", ReplyWaitFirst}, {"id", "second"}});
    // Cut inside the procedure code, inside the text and before the last byte.
    for (int at : {2, 54, 179}) {
        control->splitNextRecord({{"token", kToken}, {"at", at}, {"gapMs", 40}});
        inject({{"proc", ReplyOnlineCount}, {"text", "cut at " + std::to_string(at)}});
    }

    message m{};
    ASSERT_EQ(connection.read(m), Read::Record);
    EXPECT_EQ(m.proc, ReplyRelay);
    EXPECT_EQ(m.value1, RelayEmoticon);
    EXPECT_EQ(m.value2, 7);
    EXPECT_STREQ(m.id, "first");
    ASSERT_EQ(connection.read(m), Read::Record);
    EXPECT_EQ(m.proc, ReplyWaitFirst);
    EXPECT_STREQ(m.id, "second");
    for (int at : {2, 54, 179}) {
        ASSERT_EQ(connection.read(m), Read::Record) << at;
        EXPECT_EQ(m.proc, ReplyOnlineCount);
        EXPECT_EQ(std::string(m.text), "cut at " + std::to_string(at));
    }

    // The server closes: the end of the stream, not a record.
    control->dropSession({{"token", kToken}});
    EXPECT_EQ(connection.read(m), Read::Closed);
}

void ignoreSignal(int) {}

TEST_F(MatchConnectionTest, ABlockedReadOutlastsSignalsAndEndsWhenShutDown) {
    // A handler without SA_RESTART: every signal interrupts the blocked call.
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    openHeldSession();
    message first{}, second{};
    std::atomic<bool> firstRead{false};
    Read firstResult = Read::Error, secondResult = Read::Error;
    std::thread reader([&] {
        firstResult = connection.read(first);
        firstRead = true;
        secondResult = connection.read(second);
    });
    auto interrupt = [&] {
        for (int i = 0; i < 30; ++i) {
            pthread_kill(reader.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    };
    interrupt();
    inject({{"proc", ReplyOnlineCount}, {"text", "1,2,"}});
    for (int i = 0; i < 5000 && !firstRead; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(firstRead) << "the record never came through";
    interrupt();
    connection.shutdown();
    reader.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(firstResult, Read::Record) << connection.errorText();
    EXPECT_EQ(first.proc, ReplyOnlineCount);
    EXPECT_STREQ(first.text, "1,2,");
    EXPECT_EQ(secondResult, Read::Closed) << "shut down from another thread";
    EXPECT_FALSE(connection.write(record(MsgLeave, kToken)));
}

TEST_F(MatchConnectionTest, AClosedOrRefusedConnectionWritesNothing) {
    message m{};
    EXPECT_FALSE(connection.write(record(MsgOnlineCount, kToken))) << "never opened";
    EXPECT_EQ(connection.read(m), Read::Error);

    EXPECT_FALSE(connection.open("127.0.0.1", closedPort()));
    EXPECT_FALSE(connection.errorText().empty());
    EXPECT_FALSE(connection.isOpen());

    ASSERT_TRUE(connection.open("127.0.0.1", Devserver::matchPort())) << connection.errorText();
    EXPECT_FALSE(connection.open("127.0.0.1", Devserver::matchPort())) << "already open";
    EXPECT_TRUE(connection.isOpen());
    connection.close();
    connection.close();
    EXPECT_FALSE(connection.isOpen());

    // The next socket takes the number the connection had: a late write must not reach it.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    EXPECT_FALSE(connection.write(record(MsgLeave, kToken)));
    char byte;
    EXPECT_LT(recv(pair[0], &byte, 1, 0), 1);
    EXPECT_LT(recv(pair[1], &byte, 1, 0), 1);
    close(pair[0]);
    close(pair[1]);
}

TEST_F(MatchConnectionTest, AServerThatHungUpCostsAFailedWriteNotTheProcess) {
    // With the signal's default action a write into a closed stream would end the process.
    struct sigaction old{}, dfl{};
    dfl.sa_handler = SIG_DFL;
    ASSERT_EQ(sigaction(SIGPIPE, &dfl, &old), 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(connection.adopt(pair[0]));
    close(pair[1]);
    EXPECT_FALSE(connection.write(record(MsgLeave, kToken)));
    message m{};
    EXPECT_NE(connection.read(m), Read::Record);
    connection.close();
    sigaction(SIGPIPE, &old, nullptr);
}

}  // namespace
