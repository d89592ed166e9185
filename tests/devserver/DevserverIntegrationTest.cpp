// The devserver over loopback: every endpoint, the match protocol with real sockets, and each
// forced failure of the control surface, driven by the independent test client.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "Devserver.h"
#include "TestClient.h"

using nlohmann::json;
using namespace std::chrono_literals;
namespace tc = testclient;

namespace {

// Used as raw bytes: the openssl test turns each character into two hex digits for aes-128-cbc,
// which needs exactly 16 key bytes, so this string must stay 16 characters long.
const char* kKey = "Integration_Key1";
// Already in hex, 32 digits for 16 bytes. It goes to the server, the test client and the openssl
// command line as the same text.
const char* kIv = "f0e1d2c3b4a5968778695a4b3c2d1e0f";

// Starts a new server for each test and gives the tests three ways to reach it: encrypted game
// requests (call, registerDevice, proc), plain JSON on the control endpoints (control, controlGet,
// waitFor) and match sockets (join). The helpers report trouble with EXPECT, so a test runs on
// after a failed helper call.
class DevserverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        devserver::Options o;
        // Port 0 lets the system pick a free port for each listener. The real numbers are known
        // only after start, which is why web and match are filled in below it.
        o.webPort = 0;
        o.matchPort = 0;
        o.cipher = *devserver::CipherSettings::parse(kKey, kIv, nullptr);
        // The callback captures the fixture and shares log with the test thread, so both sides
        // take logMutex around each use of it.
        o.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        };
        server = std::make_unique<devserver::Devserver>(o);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        web = server->webPort();
        match = server->matchPort();
    }
    // Members are destroyed in reverse order, so log and logMutex go before server does. Stopping
    // the server here, while they still exist, keeps a late log line from reaching destroyed
    // members. GoogleTest runs this even when an ASSERT in SetUp failed, and server is already set
    // by then.
    void TearDown() override { server->stop(); }

    // Posts a JSON body to a control endpoint and returns the parsed answer, or a null value when
    // no answer came. Any status other than 200 fails the test but the body is still parsed.
    json control(const std::string& path, const json& body = json::object()) {
        httplib::Client c("127.0.0.1", web);
        // Must outlast the longest journal wait a test asks for, since that request stays open
        // until an entry matches or its timeoutMs runs out. The default in waitFor is 3000 ms.
        c.set_read_timeout(15, 0);
        auto r = c.Post(path.c_str(), body.dump(), "application/json");
        EXPECT_TRUE(r) << path;
        if (!r) return {};
        EXPECT_EQ(200, r->status) << path << " " << r->body;
        return json::parse(r->body);
    }
    // A failed request gives a null JSON value. Its size is 0 and it counts as empty, so the loops
    // that poll for held requests read a failure as nothing held yet and try again.
    json controlGet(const std::string& path) {
        httplib::Client c("127.0.0.1", web);
        auto r = c.Get(path.c_str());
        return r ? json::parse(r->body) : json();
    }
    // Lets the server do the waiting: the request returns once a journal entry fits the pattern,
    // or with found false after timeoutMs. The pattern names only the fields that matter, nested
    // ones too, and no since is sent, so an entry written before the call can match as well.
    // Inside this method match is the pattern and hides the port member.
    std::optional<json> waitFor(const json& match, int timeoutMs = 3000) {
        const json r = control("/_control/journal/wait", {{"match", match}, {"timeoutMs", timeoutMs}});
        if (!r.value("found", false)) return std::nullopt;
        return r["entry"];
    }

    // The common path of the encrypted endpoints: the fields become JSON, the test client's own
    // cipher encodes them, and the result is posted to the web port.
    std::unique_ptr<tc::WebReply> call(const std::string& file,
                                       const std::vector<std::pair<std::string, std::string>>& m) {
        return tc::post(web, file, tc::encodeBody(cipher, tc::gameJson(m)));
    }
    std::unique_ptr<tc::WebReply> registerDevice(const std::string& device,
                                                 const std::string& country = "KR") {
        return call("device.php", {{"DEVICE_TOKEN", device},
                                   {"GOOGLE_ID", "gid"},
                                   {"GOOGLE_NAME", "Name"},
                                   {"COUNTRY_CODE", country},
                                   {"APP_TARGET", "2"}});
    }
    // Sends one player transaction. The amount in value is signed: with type 3, state 4 and value
    // 1000 raises 5000 coins to 6000, while the entry fee, state 3, is sent as a negative amount.
    // Web faults can be limited to one state through procState.
    std::unique_ptr<tc::WebReply> proc(const std::string& token, int type, int value, int value2, int state,
                                       const std::string& nick = "Guest") {
        return call("proc.php", {{"DEVICE_TOKEN", token},
                                 {"PROC_TYPE", std::to_string(type)},
                                 {"PROC_VALUE", std::to_string(value)},
                                 {"PROC_VALUE2", std::to_string(value2)},
                                 {"PROC_STATE", std::to_string(state)},
                                 {"USER_ID", nick}});
    }
    // A match session logged in and joined on a channel code.
    std::unique_ptr<tc::MatchClient> join(const std::string& token, int code, int knife = 0) {
        auto c = std::make_unique<tc::MatchClient>(match);
        EXPECT_TRUE(c->connected());
        // The login record has to come first, and its reply is read here so that the next receive
        // by the caller sees what follows the join.
        c->send(tc::pack(1, code, knife, token));
        auto r = c->receive();
        EXPECT_TRUE(r && r->proc == 1) << "ReplyLoggedIn";
        // Nothing is read after the join record, because a reply comes only when a partner, a bot
        // or a scripted peer is found. Waiting here would block the first of two clients, whose
        // partner joins later.
        c->send(tc::pack(2, code, knife, token));
        return c;
    }

    // Built by the test client from the same key and IV, apart from the settings given to the
    // server, so a request is understood only if two separate implementations agree.
    tc::Cipher cipher = tc::cipherFromHex(kKey, kIv);
    std::unique_ptr<devserver::Devserver> server;
    int web = 0, match = 0;
    std::mutex logMutex;
    std::vector<std::string> log;
};

TEST_F(DevserverTest, RegistrationGivesAStableTokenAndTheWholeStartingState) {
    const auto r = registerDevice("device-A");
    ASSERT_TRUE(r->parsed) << r->body;
    EXPECT_EQ("100", r->text("RESPONSE/RESULT_CODE"));
    const std::string token = r->text("RESPONSE/USER_TOKEN");
    EXPECT_FALSE(token.empty());
    // The token also travels as the id of a match record, where 40 characters leave no room for
    // the terminator, so 39 is the longest that fits.
    EXPECT_LE(token.size(), 39u);
    EXPECT_EQ(8u, r->text("RESPONSE/DATE").size());
    EXPECT_EQ(6u, r->text("RESPONSE/TIME").size());
    EXPECT_EQ(10, r->number("RESPONSE/F1"));
    EXPECT_EQ(5000, r->number("RESPONSE/F2"));
    EXPECT_EQ(20, r->number("RESPONSE/F3"));
    EXPECT_EQ(10, r->number("RESPONSE/J"));
    EXPECT_EQ("0:999,", r->text("RESPONSE/F5"));
    EXPECT_EQ("2:500,3:5,2:1000,1:1,2:3000,1:3,", r->text("RESPONSE/VALUE"));
    EXPECT_EQ("20:5000,", r->text("RESPONSE/V_I"));
    int rows = 0;
    for (auto d : r->doc.first_element_by_path("RESPONSE/QUEST_LIST").children("DATA")) rows += d ? 1 : 0;
    EXPECT_EQ(36, rows);  // 4 + 10 + 12 + 10 steps
    // The same device gets the same player back; another device a new one.
    EXPECT_EQ(token, registerDevice("device-A")->text("RESPONSE/USER_TOKEN"));
    EXPECT_NE(token, registerDevice("device-B")->text("RESPONSE/USER_TOKEN"));
    // The server clock can be set; DATE and TIME follow it.
    control("/_control/clock", {{"date", "20170301"}, {"time", "093000"}});
    const auto later = registerDevice("device-A");
    EXPECT_EQ("20170301", later->text("RESPONSE/DATE"));
    // Only hours and minutes are compared, because time can pass between setting the clock and the
    // registration that reads it.
    EXPECT_EQ("0930", later->text("RESPONSE/TIME").substr(0, 4));
}

TEST_F(DevserverTest, EveryOtherEndpointAnswersFromTheSameRegistry) {
    const std::string a = registerDevice("dev-a", "KR")->text("RESPONSE/USER_TOKEN");
    const std::string b = registerDevice("dev-b", "US")->text("RESPONSE/USER_TOKEN");
    // A battle won and a nickname change, then the profiles.
    ASSERT_EQ("100", proc(a, 3, 1000, 0, 4)->text("RESPONSE/RESULT_CODE"));
    const auto renamed = proc(a, 6, 0, 0, 1, "Knifer");
    EXPECT_EQ("Knifer", renamed->text("RESPONSE/USER_ID"));
    // The starting 5000 coins plus the 1000 from the battle reported above. The rename itself
    // carries the value 0 and leaves the balance alone.
    EXPECT_EQ(6000, renamed->number("RESPONSE/USER_COIN"));
    EXPECT_EQ(100, renamed->number("RESPONSE/USER_LEVEL"));

    const auto opponent = call("get_user_info.php", {{"USER_TOKEN", a}, {"APP_TARGET", "2"}});
    EXPECT_EQ("100", opponent->text("RESPONSE/RESULT_CODE"));
    EXPECT_EQ("Knifer", opponent->text("RESPONSE/USER_ID"));
    EXPECT_EQ(100, opponent->number("RESPONSE/USER_LEVEL"));
    EXPECT_EQ("KR", opponent->text("RESPONSE/USER_COUNTRYCODE"));
    EXPECT_EQ("102", call("get_user_info.php", {{"USER_TOKEN", "nobody"}, {"APP_TARGET", "2"}})
                         ->text("RESPONSE/RESULT_CODE"));

    const auto mine = call("get_my_info.php", {{"USER_TOKEN", a}, {"APP_TARGET", "2"}});
    // One transaction of type 3 with state 4 counts as a game played and as a win, so all three
    // counters stand at 1. The rename adds nothing to them.
    EXPECT_EQ(1, mine->number("RESPONSE/USER_TOTAL_GAMES"));
    EXPECT_EQ(1, mine->number("RESPONSE/USER_WINS"));
    EXPECT_EQ(1, mine->number("RESPONSE/USER_WINING"));
    EXPECT_GE(mine->number("RESPONSE/MY_RANK"), 1);
    // No battle was reported for this player, so the rank is -1 instead of a place in the list.
    EXPECT_EQ(-1,
              call("get_my_info.php", {{"USER_TOKEN", b}, {"APP_TARGET", "2"}})->number("RESPONSE/MY_RANK"));

    // Bots come in turn per channel index.
    const auto bot1 = call("get_bot_info.php", {{"USER_CHANNEL", "3"}, {"APP_TARGET", "2"}});
    const auto bot2 = call("get_bot_info.php", {{"USER_CHANNEL", "3"}, {"APP_TARGET", "2"}});
    EXPECT_EQ("100", bot1->text("RESPONSE/RESULT_CODE"));
    EXPECT_NE(bot1->text("RESPONSE/USER_ID"), bot2->text("RESPONSE/USER_ID"));
    EXPECT_EQ("102", call("get_bot_info.php", {{"USER_CHANNEL", "10"}, {"APP_TARGET", "2"}})
                         ->text("RESPONSE/RESULT_CODE"));

    const auto rank = call("rank2.php", {{"DEVICE_TOKEN", a}, {"GIGAN", "0"}, {"COUNTRY", "KR"}});
    EXPECT_EQ("100", rank->text("RESPONSE/RESULT_CODE"));
    EXPECT_EQ(1, rank->number("RESPONSE/MY_SCORE"));
    // Two flags are needed because an empty list would pass the country check by itself. Finding
    // Knifer proves that there were rows to look at.
    bool listed = false, otherCountry = false;
    for (auto d : rank->doc.first_element_by_path("RESPONSE/LIST_N").children("DATA")) {
        listed = listed || std::string(d.child("B").text().get()) == "Knifer";
        otherCountry = otherCountry || std::string(d.child("C").text().get()) != "KR";
    }
    EXPECT_TRUE(listed);
    EXPECT_FALSE(otherCountry);
    EXPECT_GE(rank->number("RESPONSE/MY_RANK_W"), 1);

    // This endpoint is posted an empty body with no encrypted fields and still answers with its
    // list.
    const auto offers = tc::post(web, "get_special_list.php", "");
    ASSERT_TRUE(offers->parsed);
    EXPECT_EQ("100", offers->text("RESPONSE/RESULT_CODE"));
    EXPECT_EQ(1, offers->number("RESPONSE/LIST/DATA/INDEX"));
    EXPECT_EQ(5, offers->number("RESPONSE/LIST/DATA/ITEM_3_TYPE"));

    EXPECT_EQ(404, tc::post(web, "missing.php", "")->status);
}

TEST_F(DevserverTest, RefusalsCarryTheFullStateAndMalformedRequestsAreRefused) {
    const std::string a = registerDevice("dev-a")->text("RESPONSE/USER_TOKEN");
    const auto refused = proc(a, 17, 200000, 3, 17);  // a coin knife the player cannot afford
    EXPECT_EQ("101", refused->text("RESPONSE/RESULT_CODE"));
    // The price of 200000 is far above the 5000 coins held. Coins, energy and gems still equal the
    // values given at registration, so the refusal took nothing.
    EXPECT_EQ(5000, refused->number("RESPONSE/USER_COIN"));
    EXPECT_EQ(10, refused->number("RESPONSE/USER_ENERGY"));
    EXPECT_EQ(20, refused->number("RESPONSE/USER_GEM"));
    // The request carried the nickname Guest, but the reply shows the name the server holds: this
    // transaction does not rename the player.
    EXPECT_EQ("Guest0001", refused->text("RESPONSE/USER_ID"));
    EXPECT_EQ("0:999,", refused->text("RESPONSE/USER_KNIFE"));
    EXPECT_EQ("17", refused->text("RESPONSE/PROC_STATE"));

    // An unknown key and a wrong key are refused with a clear reason; the state is untouched.
    const auto extra = call("proc.php", {{"DEVICE_TOKEN", a},
                                         {"PROC_TYPE", "3"},
                                         {"PROC_VALUE", "100"},
                                         {"PROC_VALUE2", "0"},
                                         {"PROC_STATE", "4"},
                                         {"USER_ID", "x"},
                                         {"EXTRA", "1"}});
    // The refusal comes as a normal reply with its own result code and the player's state. A
    // balance of 5100 would mean that the 100 coins had been booked despite the extra key.
    EXPECT_EQ("102", extra->text("RESPONSE/RESULT_CODE"));
    EXPECT_EQ(5000, extra->number("RESPONSE/USER_COIN"));
    const auto wrongKey =
        tc::post(web, "proc.php", tc::encodeBody(tc::cipherFromHex("Another_Key_1234", kIv), "{}"));
    // With the wrong key the server cannot read the fields, so the refusal is an HTTP status
    // instead of a result code. The IV is the right one, so the key alone makes the difference.
    EXPECT_EQ(400, wrongKey->status);
    const auto entry = waitFor({{"kind", "web"}, {"path", "proc.php"}, {"reply", {{"status", 400}}}});
    ASSERT_TRUE(entry);
    // Position 0 means that the error text begins with this word. An entry without an error gives
    // an empty string, where find returns npos and the check fails.
    EXPECT_EQ(0u, entry->value("error", "").find("cipher"));
    // The key never shows in the log.
    std::lock_guard lock(logMutex);
    // The lock above lasts to the end of the test body and is released before TearDown, so server
    // threads can still log while they are being stopped.
    for (const auto& line : log) EXPECT_EQ(std::string::npos, line.find(kKey)) << line;
}

TEST_F(DevserverTest, AcceptsARequestEncryptedByTheOpensslCommand) {
    if (std::system("openssl version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
    // mkstemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char path[] = "/tmp/devserver-openssl-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string body = tc::gameJson({{"DEVICE_TOKEN", "from-openssl"},
                                           {"GOOGLE_ID", ""},
                                           {"GOOGLE_NAME", ""},
                                           {"COUNTRY_CODE", "JP"},
                                           {"APP_TARGET", "2"}});
    ASSERT_EQ(static_cast<ssize_t>(body.size()), write(fd, body.data(), body.size()));
    close(fd);
    // The -K option takes hex, so each key character becomes two digits: 'I' turns into 49, and 16
    // characters give 32 digits.
    std::string keyHex;
    for (const char c : std::string(kKey)) {
        char b[3];
        // The cast keeps a character above 127 from being sign-extended into more than two digits.
        // The buffer holds two digits and the terminator.
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(c));
        keyHex += b;
    }
    // The -A option keeps the base64 on one line, so only a line end after the last character may
    // need trimming below.
    const std::string cmd =
        "openssl enc -aes-128-cbc -K " + keyHex + " -iv " + kIv + " -base64 -A -in " + path;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string b64;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) b64 += buf;
    pclose(p);
    std::remove(path);
    while (!b64.empty() && (b64.back() == '\n' || b64.back() == '\r')) b64.pop_back();
    // Base64 can contain plus, slash and equals signs, which have meanings of their own in a form
    // body. A bare plus would be read as a space.
    const auto r = tc::post(web, "device.php", "jsonbody=" + tc::percentEncode(b64));
    ASSERT_TRUE(r->parsed) << r->status;
    EXPECT_EQ("100", r->text("RESPONSE/RESULT_CODE"));
}

TEST_F(DevserverTest, TwoClientsPairAndRelayBothWays) {
    auto a = join("alice", 4, 2);
    auto b = join("bob", 4, 9);
    const auto ma = a->receive();
    const auto mb = b->receive();
    ASSERT_TRUE(ma && mb);
    EXPECT_EQ(2, ma->proc);
    // Value1 is the receiver's own player number, 1 for the first to join and 2 for the second.
    // Value2 and the id describe the opponent: Alice, who brought knife 2, is told of Bob's knife
    // 9, and Bob of her 2.
    EXPECT_EQ(1, ma->value1);
    EXPECT_EQ(9, ma->value2);
    EXPECT_EQ("bob", ma->id);
    EXPECT_EQ(2, mb->value1);
    EXPECT_EQ(2, mb->value2);
    EXPECT_EQ("alice", mb->id);

    // A relay is sent with the partner's id and arrives with the sender's: Bob writes alice here,
    // and she reads bob.
    b->send(tc::pack(3, 7, 0, "alice", 3.0f));  // RelayStart from player 2
    const auto start = a->receive();
    ASSERT_TRUE(start);
    EXPECT_EQ(3, start->proc);
    EXPECT_EQ(7, start->value1);
    EXPECT_EQ("bob", start->id);
    EXPECT_FLOAT_EQ(3.0f, start->f(0));
    a->send(tc::pack(3, 5, 0, "bob", 271.25f, 249.5f, 2.0f, 17.0f));  // RelayKnifeFailed
    const auto failed = b->receive();
    ASSERT_TRUE(failed);
    EXPECT_EQ(5, failed->value1);
    EXPECT_FLOAT_EQ(271.25f, failed->f(0));
    EXPECT_FLOAT_EQ(249.5f, failed->f(1));
    EXPECT_FLOAT_EQ(2.0f, failed->f(2));
    EXPECT_FLOAT_EQ(17.0f, failed->f(3));

    // The web API knows the channel of the session: the fee check notes a wrong amount.
    control("/_control/player", {{"userToken", "alice"}, {"fake", false}});
    // The amount -1 is wrong for the channel Alice joined, yet the transaction is answered with
    // 100. The mismatch shows only as a note in the journal entry, which names the expected -5000.
    const auto fee = proc("alice", 3, -1, 0, 3);
    EXPECT_EQ("100", fee->text("RESPONSE/RESULT_CODE"));
    const auto entry =
        waitFor({{"kind", "web"}, {"path", "proc.php"}, {"request", {{"DEVICE_TOKEN", "alice"}}}});
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->contains("notes"));
    EXPECT_NE(std::string::npos, entry->at("notes").dump().find("fee is -5000"));
}

TEST_F(DevserverTest, AJournalReadRightAfterARelayArrivedHoldsItBothWays) {
    auto a = join("alice", 4), b = join("bob", 4);
    a->receive(), b->receive();
    // Next is the place to continue reading from. Starting there leaves out the login and pairing
    // entries, and moving it on after each round keeps later pages short.
    std::uint64_t since = controlGet("/_control/journal?kind=match").value("next", std::uint64_t{0});
    for (int i = 0; i < 20; ++i) {
        // The round number travels as the payload, so the filter below can pick out the two
        // entries of this relay.
        a->send(tc::pack(3, 12, 0, "bob", static_cast<float>(i)));
        ASSERT_TRUE(b->receive());
        // No wait: once the record has reached bob, its journal entries are there to read.
        const json page = controlGet("/_control/journal?kind=match&since=" + std::to_string(since));
        std::vector<std::string> dirs;
        for (const json& e : page.at("entries"))
            if (e.value("relay", "") == "RelayEmoticon" && e.at("data")[0] == i)
                dirs.push_back(e.value("dir", "") + ":" + e.value("token", ""));
        // Exactly two entries in this order: the record coming in from Alice, then going out to
        // Bob. A late, doubled or swapped entry fails the comparison.
        EXPECT_EQ((std::vector<std::string>{"in:alice", "out:bob"}), dirs) << "relay " << i;
        since = page.at("next");
    }
}

TEST_F(DevserverTest, GiveUpLeadsToTheBotAndLeaveIsAnsweredWithClose) {
    auto a = join("alice", 1);
    // Record 7 gives up waiting for a human opponent. The session stays open in bot mode, so Bob
    // finds nobody although he joins the same code.
    a->send(tc::pack(7, 0, 0, "alice"));
    const auto r = a->receive();
    ASSERT_TRUE(r);
    EXPECT_EQ(7, r->proc);  // ReplyNoOpponent
    auto b = join("bob", 1);
    EXPECT_FALSE(b->receive(200));  // never paired with a bot-mode session
    a->send(tc::pack(3, 8, 0, "alice"));
    // The relay sent just before has no human partner to go to and is journaled as a drop. Record
    // 6 then ends the session, and the server closes the socket after answering.
    a->send(tc::pack(6, 0, 0, "alice"));
    const auto close = a->receive();
    ASSERT_TRUE(close);
    EXPECT_EQ(6, close->proc);  // ReplyClose
    EXPECT_TRUE(a->closedByServer());
    EXPECT_TRUE(
        waitFor({{"kind", "match"}, {"dir", "drop"}, {"token", "alice"}}));  // the bot match's RelayLeft
}

TEST_F(DevserverTest, OnlineCountsComeInOneRecordThenTheServerCloses) {
    auto a = join("alice", 2);
    auto b = join("bob", 15);
    // Joining returns before the server has handled the join record. Waiting for Bob's journal
    // entry makes sure that he is counted before the query is sent.
    ASSERT_TRUE(waitFor({{"kind", "match"}, {"event", "waiting"}, {"token", "bob"}}));
    tc::MatchClient q(match);
    q.send(tc::pack(8, 0, 0, "carol"));
    const auto r = q.receive();
    ASSERT_TRUE(r);
    EXPECT_EQ(8, r->proc);
    // Twenty counts, with the first for code 1: Alice on code 2 is the second number and Bob on
    // code 15 the fifteenth. Carol only asks and is not counted.
    EXPECT_EQ("0,1,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,", r->textString());
    EXPECT_TRUE(q.closedByServer());
    // The given text replaces the computed counts and is sent as it stands, with three numbers and
    // no closing comma.
    control("/_control/match/counts", {{"text", "12,0,5"}});
    tc::MatchClient q2(match);
    q2.send(tc::pack(8, 0, 0, "carol"));
    EXPECT_EQ("12,0,5", q2.receive()->textString());
}

// One forced failure and what the client must see. A null body or result leaves that check out,
// but a row with status 200 and neither of them expects a reply that cannot be parsed.
struct FaultCase {
    const char* what;
    json fault;
    int status;          // expected HTTP status, -1 for a transport failure
    const char* body;    // expected raw body, nullptr when not checked
    const char* result;  // expected RESULT_CODE, nullptr when not parsed
};

TEST_F(DevserverTest, EachForcedWebFailureHappensOnceInOrder) {
    const std::string a = registerDevice("dev-a")->text("RESPONSE/USER_TOKEN");
    const FaultCase cases[] = {
        {"result 101 with state", {{"kind", "result"}, {"result", "101"}}, 200, nullptr, "101"},
        {"result without state",
         {{"kind", "result"}, {"result", " 100"}, {"withState", false}},
         200,
         nullptr,
         " 100"},
        {"status 500", {{"kind", "status"}, {"status", 500}}, 500, nullptr, nullptr},
        {"empty body", {{"kind", "empty"}}, 200, "", nullptr},
        {"lone symbol", {{"kind", "body"}, {"body", "Y==="}}, 200, "Y===", nullptr},
        {"non-XML", {{"kind", "body"}, {"xml", "<RESPONSE><RESULT_CODE>100"}}, 200, nullptr, nullptr},
        {"closed", {{"kind", "close"}}, -1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        json f = c.fault;
        f["endpoint"] = "proc.php";
        // The fault is armed just before the one request it should spoil and is used up by it, so
        // every round starts without leftovers from the last.
        control("/_control/web/fault", f);
        // Each round asks for 10 more coins. If the seven spoiled requests were booked too, the
        // normal one after the loop would end at 5080 instead of 5010.
        const auto r = proc(a, 3, 10, 0, 4);
        if (c.status < 0) {
            EXPECT_TRUE(r->transportError) << c.what;
        } else {
            EXPECT_EQ(c.status, r->status) << c.what;
        }
        if (c.body) {
            EXPECT_EQ(c.body, r->body) << c.what;
        }
        if (c.result) {
            ASSERT_TRUE(r->parsed) << c.what;
            EXPECT_EQ(c.result, r->text("RESPONSE/RESULT_CODE")) << c.what;
            // The coin element has to be present exactly when the case keeps the state, which is
            // the default when withState is not given.
            EXPECT_EQ(c.fault.value("withState", true), !r->text("RESPONSE/USER_COIN").empty()) << c.what;
        }
        if (c.result == nullptr && c.status == 200 && !c.body) {
            EXPECT_FALSE(r->parsed) << c.what;
        }
    }
    // None of the spoiled replies changed the balance; the next, normal one does.
    EXPECT_EQ(5010, proc(a, 3, 10, 0, 4)->number("RESPONSE/USER_COIN"));
    // Filters by state: only the entry fee is refused.
    control("/_control/web/fault",
            {{"endpoint", "proc.php"}, {"procState", 3}, {"kind", "result"}, {"sticky", true}});
    // State 4 does not match the filter and passes. The two refusals after it show that a sticky
    // fault stays armed, and that 101 is the result when the fault names none.
    EXPECT_EQ("100", proc(a, 3, 10, 0, 4)->text("RESPONSE/RESULT_CODE"));
    EXPECT_EQ("101", proc(a, 3, -500, 0, 3)->text("RESPONSE/RESULT_CODE"));
    EXPECT_EQ("101", proc(a, 3, -500, 0, 3)->text("RESPONSE/RESULT_CODE"));
}

TEST_F(DevserverTest, ElementOverridesReshapeTheReply) {
    // The operations run in order on the finished reply: all quest rows are removed before one is
    // appended, so the only row left is the new one with index 4.
    control(
        "/_control/web/fault",
        {{"endpoint", "device.php"},
         {"kind", "elements"},
         {"ops",
          {{{"op", "set"}, {"path", "USER_TOKEN"}, {"text", std::string(64, 't')}},
           {{"op", "remove"}, {"path", "QUEST_LIST/DATA"}, {"all", true}},
           {{"op", "append"}, {"path", "QUEST_LIST"}, {"xml", "<DATA><QUEST_INDEX>4</QUEST_INDEX></DATA>"}},
           {{"op", "set"}, {"path", "F5"}, {"text", "0:999,30:5,"}}}}});
    const auto r = registerDevice("dev-x");
    ASSERT_TRUE(r->parsed);
    EXPECT_EQ(std::string(64, 't'), r->text("RESPONSE/USER_TOKEN"));
    EXPECT_EQ(4, r->number("RESPONSE/QUEST_LIST/DATA/QUEST_INDEX"));
    EXPECT_EQ("0:999,30:5,", r->text("RESPONSE/F5"));
}

TEST_F(DevserverTest, DelaysAndHoldsReleaseInTheChosenOrder) {
    const std::string a = registerDevice("dev-a")->text("RESPONSE/USER_TOKEN");
    control("/_control/web/fault", {{"endpoint", "proc.php"}, {"kind", "delay"}, {"delayMs", 300}});
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ("100", proc(a, 3, 1, 0, 4)->text("RESPONSE/RESULT_CODE"));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);

    // Two held transactions answered in reverse order.
    control("/_control/web/fault", {{"endpoint", "proc.php"}, {"kind", "hold"}, {"times", 2}});
    std::string first, second;
    std::thread t1([&] { first = proc(a, 3, 1, 0, 4)->text("RESPONSE/RESULT_CODE"); });
    // The second request must not start before the first is held, or the order of the held list
    // would be open. The loop gives up after about a second, 200 times 5 ms.
    for (int i = 0; i < 200 && controlGet("/_control/web/held").size() < 1; ++i)
        std::this_thread::sleep_for(5ms);
    std::thread t2([&] { second = proc(a, 3, 2, 0, 4)->text("RESPONSE/RESULT_CODE"); });
    for (int i = 0; i < 200 && controlGet("/_control/web/held").size() < 2; ++i)
        std::this_thread::sleep_for(5ms);
    const json held = controlGet("/_control/web/held");
    ASSERT_EQ(2u, held.size());
    // No entry has the number -1, so with a timeout of 0 this returns at once and only serves to
    // read the last number given out. One more than that starts the search after everything
    // journaled so far, including the delayed request above.
    const std::uint64_t since =
        control("/_control/journal/wait", {{"match", {{"seq", -1}}}, {"timeoutMs", 0}})["last"]
            .get<std::uint64_t>() +
        1;
    // The later request is released and its thread joined before the earlier one is let go, which
    // fixes the order in which the replies finish.
    control("/_control/web/release", {{"id", held[1]["id"]}});
    t2.join();
    control("/_control/web/release", {{"id", held[0]["id"]}});
    t1.join();
    EXPECT_EQ("100", first);
    EXPECT_EQ("100", second);
    const auto done =
        control("/_control/journal/wait",
                {{"match", {{"kind", "web"}, {"path", "proc.php"}}}, {"since", since}, {"timeoutMs", 0}});
    // The two requests differ only in PROC_VALUE, 1 and 2, so this field tells which of them was
    // journaled first.
    EXPECT_EQ("2", done["entry"]["request"]["PROC_VALUE"]);  // the second request was answered first

    // No answer at all: the connection drops once released.
    control("/_control/web/fault", {{"endpoint", "*"}, {"kind", "noanswer"}});
    std::atomic<bool> transportError{false};
    std::thread t3([&] { transportError = tc::post(web, "get_special_list.php", "")->transportError; });
    for (int i = 0; i < 200 && controlGet("/_control/web/held").empty(); ++i)
        std::this_thread::sleep_for(5ms);
    // Without an id the release applies to whatever is held, here the single unanswered request.
    // The post in the thread returns only after this, so the join has to follow it.
    control("/_control/web/release", json::object());
    t3.join();
    EXPECT_TRUE(transportError);
}

TEST_F(DevserverTest, RecordsSplitByTheClientAreReassembled) {
    auto a = std::make_unique<tc::MatchClient>(match);
    const auto login = tc::pack(1, 5, 0, "alice");
    // A record is 180 bytes. The login goes out as 1 byte, then 100, then the last 79 together
    // with the whole join record, so the server must both gather a record from pieces and find the
    // start of the next inside one read.
    const std::string bytes(reinterpret_cast<const char*>(login.data()), 180);
    a->sendRaw(bytes.substr(0, 1));
    std::this_thread::sleep_for(20ms);
    a->sendRaw(bytes.substr(1, 100));
    std::this_thread::sleep_for(20ms);
    const auto join = tc::pack(2, 5, 0, "alice");
    a->sendRaw(bytes.substr(101) + std::string(reinterpret_cast<const char*>(join.data()), 180));
    const auto r = a->receive();
    ASSERT_TRUE(r);
    EXPECT_EQ(1, r->proc);
    EXPECT_TRUE(waitFor({{"kind", "match"}, {"event", "waiting"}, {"token", "alice"}}));
}

TEST_F(DevserverTest, TheServerSplitsAndCoalescesOnlyWhenAsked) {
    auto a = join("alice", 6);
    auto b = join("bob", 6);
    a->receive(), b->receive();
    // Normal: one read is one whole record.
    a->send(tc::pack(3, 12, 0, "bob", 1.0f));
    EXPECT_EQ(180u, b->readOnce()->size());
    control("/_control/match/split", {{"token", "bob"}, {"at", 100}, {"gapMs", 80}});
    a->send(tc::pack(3, 12, 0, "bob", 2.0f));
    // The split at byte 100 leaves 80 for the second write, 180 in all. The pause of 80 ms keeps
    // the two parts from arriving in a single read.
    EXPECT_EQ(100u, b->readOnce()->size());
    EXPECT_EQ(80u, b->readOnce()->size());
    control("/_control/match/coalesce", {{"token", "bob"}});
    a->send(tc::pack(3, 12, 0, "bob", 3.0f));
    a->send(tc::pack(3, 12, 0, "bob", 4.0f));
    // The first record is held back until the second can go with it. The pause gives both time to
    // arrive, so the single recv below shows how they were sent: 2 times 180 is 360 bytes.
    std::this_thread::sleep_for(50ms);
    char buf[512];
    EXPECT_EQ(360, recv(b->fd(), buf, sizeof buf, 0));  // both records arrived in one segment
    // A short raw record.
    control("/_control/match/inject", {{"token", "bob"}, {"hex", "0500000000"}});
    // Ten hex digits make 5 bytes, and the injected data is not filled up to the length of a
    // record.
    EXPECT_EQ(5u, b->readOnce()->size());
}

TEST_F(DevserverTest, HeldSplitPartsLeaveAtTheirOwnTimesAndInOrder) {
    // Sessions with nothing queued beside the two whose writes wait.
    std::vector<std::unique_ptr<tc::MatchClient>> idle;
    for (int i = 0; i < 20; ++i) idle.push_back(join("idle-" + std::to_string(i), 9));
    auto a = join("alice", 6), b = join("bob", 6);
    auto c = join("carol", 7), d = join("dave", 7);
    a->receive(), b->receive(), c->receive(), d->receive();
    // Bob's second part waits longer than Dave's, which is asked for later and due sooner.
    control("/_control/match/split", {{"token", "bob"}, {"at", 100}, {"gapMs", 300}});
    control("/_control/match/split", {{"token", "dave"}, {"at", 100}, {"gapMs", 60}});
    const auto t0 = std::chrono::steady_clock::now();
    a->send(tc::pack(3, 12, 0, "bob", 1.0f));
    // The split is spent on the first record, but this one may not overtake the 80 bytes still
    // waiting, or Bob's stream would be out of step from then on.
    a->send(tc::pack(3, 12, 0, "bob", 2.0f));  // queued behind the held part
    c->send(tc::pack(3, 12, 0, "dave", 3.0f));

    // Reads everything a client gets until `bytes` have come; when the part after the first
    // 100 bytes began to arrive.
    auto collect = [](tc::MatchClient& client, std::size_t bytes, std::string& got) {
        std::optional<std::chrono::steady_clock::time_point> rest;
        while (got.size() < bytes) {
            const auto chunk = client.readOnce(5000);
            if (!chunk || chunk->empty()) break;
            // Taken before the chunk is added: once 100 bytes are in, the next chunk is the held
            // part. Only the first such moment is kept.
            if (got.size() >= 100 && !rest) rest = std::chrono::steady_clock::now();
            got += *chunk;
        }
        return rest;
    };
    std::string toDave, toBob;
    // The time is noted when a chunk is read, not when it arrives, so Dave, whose part is due
    // after 60 ms, is read before Bob, whose part waits 300 ms.
    const auto daveRest = collect(*d, 180, toDave);
    const auto bobRest = collect(*b, 360, toBob);
    ASSERT_EQ(180u, toDave.size());
    ASSERT_EQ(360u, toBob.size());
    ASSERT_TRUE(daveRest && bobRest);
    // The server counts whole milliseconds.
    EXPECT_GE(*daveRest - t0, 59ms);
    EXPECT_GE(*bobRest - t0, 299ms);
    auto dataOf = [](const std::string& bytes, std::size_t at) {
        return tc::unpack(reinterpret_cast<const unsigned char*>(bytes.data() + at)).f(0);
    };
    EXPECT_FLOAT_EQ(3.0f, dataOf(toDave, 0));
    EXPECT_FLOAT_EQ(1.0f, dataOf(toBob, 0));
    // The second record begins at byte 180. Finding its 2.0 there shows that it followed the whole
    // first record.
    EXPECT_FLOAT_EQ(2.0f, dataOf(toBob, 180));
    // The next record to Bob goes out whole and at once again.
    a->send(tc::pack(3, 12, 0, "bob", 4.0f));
    EXPECT_EQ(180u, b->readOnce()->size());
}

TEST_F(DevserverTest, ScriptedPeerPlaysThePartner) {
    control("/_control/player", {{"userToken", "peer-1"}, {"nickname", "Scripted"}, {"xp", 60000}});
    // On code 7 the server itself plays the opponent, so one join is enough to be paired. With
    // sessionPlayer 1 the real client becomes player 1, and the knife number 4 reaches it as
    // value2.
    control("/_control/match/policy", {{"code", 7},
                                       {"mode", "peer"},
                                       {"peer",
                                        {{"token", "peer-1"},
                                         {"knife", 4},
                                         {"sessionPlayer", 1},
                                         {"script",
                                          {{{"atMs", 30}, {"subtype", 7}, {"data", {6}}},
                                           {{"atMs", 60}, {"subtype", 12}, {"data", {3}}},
                                           {{"atMs", 90}, {"action", "leave"}}}}}}});
    auto a = join("alice", 7);
    const auto m = a->receive();
    ASSERT_TRUE(m);
    EXPECT_EQ(2, m->proc);
    EXPECT_EQ(1, m->value1);
    EXPECT_EQ(4, m->value2);
    EXPECT_EQ("peer-1", m->id);
    // The fake token is known to the web API.
    EXPECT_EQ(
        "Scripted",
        call("get_user_info.php", {{"USER_TOKEN", "peer-1"}, {"APP_TARGET", "2"}})->text("RESPONSE/USER_ID"));
    a->send(tc::pack(3, 1, 0, "peer-1", 45.0f, 1.0f, 0.0f));
    // The first two are the scripted relays. The leave action has no subtype of its own in the
    // script and reaches the client as relay 8, followed by record 5.
    const int subtypes[] = {7, 12, 8};
    for (const int st : subtypes) {
        const auto r = a->receive();
        ASSERT_TRUE(r) << st;
        EXPECT_EQ(3, r->proc);
        EXPECT_EQ(st, r->value1);
        EXPECT_EQ("peer-1", r->id);
    }
    EXPECT_EQ(5, a->receive()->proc);  // ReplyPeerGone
    // What the client sends to a scripted peer is journaled with the direction peer, which lets a
    // test check the subtype that the server received.
    const auto seen = waitFor({{"kind", "match"}, {"dir", "peer"}, {"token", "alice"}});
    ASSERT_TRUE(seen);
    EXPECT_EQ(1, seen->at("value1"));
}

TEST_F(DevserverTest, MatchControlsForceBotDelayDropAndRefuse) {
    // With the bot policy the server sends record 7 by itself, without the client giving up first.
    control("/_control/match/policy", {{"code", 9}, {"mode", "bot"}});
    auto a = join("alice", 9);
    EXPECT_EQ(7, a->receive()->proc);

    control("/_control/match/delay", {{"reply", "loggedIn"}, {"withhold", true}});
    // A bare client is used because join expects the login reply that is withheld here. The
    // setting is spent on this login: the joins of Bob and Carl below get their replies again.
    tc::MatchClient w(match);
    w.send(tc::pack(1, 1, 0, "wendy"));
    EXPECT_FALSE(w.receive(200));

    control("/_control/match/filter", {{"subtype", 12}, {"action", "rewrite"}, {"data", {2}}});
    control("/_control/match/filter", {{"subtype", 1}, {"action", "drop"}});
    auto b = join("bob", 8);
    auto c = join("carl", 8);
    b->receive(), c->receive();
    b->send(tc::pack(3, 1, 0, "carl", 10.0f));
    b->send(tc::pack(3, 12, 0, "carl", 4.0f));
    // Both filters show in one record: subtype 1 was sent first but never arrives, and subtype 12
    // comes with 2.0 in place of the 4.0 that Bob sent.
    const auto r = c->receive();
    ASSERT_TRUE(r);
    EXPECT_EQ(12, r->value1);
    EXPECT_FLOAT_EQ(2.0f, r->f(0));

    control("/_control/match/drop", {{"token", "bob"}});
    EXPECT_TRUE(b->closedByServer());
    EXPECT_EQ(5, c->receive()->proc);  // ReplyPeerGone to the partner

    control("/_control/match/accepting", {{"on", false}});
    EXPECT_FALSE(tc::MatchClient(match).connected());
    control("/_control/match/accepting", {{"on", true}});
    EXPECT_TRUE(tc::MatchClient(match).connected());
}

TEST_F(DevserverTest, HostileClientsCostOnlyTheirOwnSession) {
    // An unterminated id and an unknown first record close the session.
    tc::MatchClient bad(match);
    // Forty characters fill the id field completely and leave no terminator, so the server closes
    // the connection instead of answering the login.
    auto login = tc::pack(1, 1, 0, std::string(40, 'x'));
    bad.send(login);
    EXPECT_TRUE(bad.closedByServer());
    // A partner that never reads while the other floods relays is dropped; the server goes on.
    auto flooder = join("flood", 10);
    auto sleeper = join("sleep", 10);
    flooder->receive();
    const auto relay = tc::pack(3, 12, 0, "sleep", 1.0f);
    std::string burst;
    // One burst is 500 records of 180 bytes, 90000 in all. Up to 400 rounds make 36 MB, meant to
    // be more than the socket buffers between the server and the silent partner can take.
    for (int i = 0; i < 500; ++i) burst.append(reinterpret_cast<const char*>(relay.data()), 180);
    // Asked of the session list, which keeps the recent closed sessions: the flood's own journal
    // entries can push the close out of the journal before a look at it.
    auto sleeperClosed = [&] {
        for (const auto& c : controlGet("/_control/match/sessions").value("closed", json::array()))
            if (c.value("token", "") == "sleep") return true;
        return false;
    };
    bool dropped = false;
    for (int round = 0; round < 400 && !dropped; ++round) {
        flooder->sendRaw(burst);
        // The session list is asked only on every twentieth round, after about 1.8 MB more, so
        // that the control requests do not slow the flood.
        if (round % 20 == 19) dropped = sleeperClosed();
    }
    // The server may still be working through what was sent when the flood ends, so the close gets
    // up to about two more seconds to show.
    for (int i = 0; i < 200 && !dropped; ++i) {
        std::this_thread::sleep_for(10ms);
        dropped = sleeperClosed();
    }
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(controlGet("/_control/health").value("ok", false));
    auto x = join("xavier", 11);
    EXPECT_TRUE(x->connected());
}

// Counts this process's open descriptors.
int openDescriptors() {
    int n = 0;
    // The count comes out slightly high, since it takes in the dot entries and the descriptor of
    // the directory stream itself. The caller adds a margin anyway, so an exact number is not
    // needed.
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

TEST_F(DevserverTest, TheMatchServerPausesWhenOutOfDescriptors) {
    // Every server thread has run once before descriptors run out: the sanitizers' first look at
    // a thread's type needs a descriptor of its own.
    EXPECT_TRUE(controlGet("/_control/health").value("ok", false));
    join("warm-up", 2)->close();
    rlimit saved{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &saved));
    // Fill every descriptor below a limit a little above what is open, then free one: the client
    // socket takes it, and the server's accept has none left.
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(openDescriptors() + 16);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &low));
    std::vector<int> fillers;
    // Opens files until the lowered limit refuses the next one. From then on any free descriptor
    // in the process is one that this test gave back.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    ASSERT_FALSE(fillers.empty());
    ::close(fillers.back());
    fillers.pop_back();
    auto client = std::make_unique<tc::MatchClient>(match);  // connected by the kernel, not yet accepted
    std::this_thread::sleep_for(500ms);  // the server meets EMFILE over and over meanwhile
    // Counted in a lambda so that the mutex is held only for the count. The server's log callback
    // needs the same mutex.
    const std::size_t reported = [&] {
        std::lock_guard lock(logMutex);
        return std::count_if(log.begin(), log.end(),
                             [](const std::string& l) { return l.find("accept:") != std::string::npos; });
    }();
    // Descriptors and limit are given back before the result is checked, so the server can recover
    // and later steps have descriptors whatever the count was.
    for (const int fd : fillers) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(1, reported);  // once per period, not once per attempt
    // Once descriptors are free again the waiting client is taken and served.
    ASSERT_TRUE(client->connected());
    client->send(tc::pack(1, 3, 0, "late"));
    // The waiting time is long because the server pauses after running out of descriptors and
    // takes the client only when it tries to accept again.
    const auto r = client->receive(10000);
    ASSERT_TRUE(r);
    EXPECT_EQ(1, r->proc);  // ReplyLoggedIn
}

}  // namespace
