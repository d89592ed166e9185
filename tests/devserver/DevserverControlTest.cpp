// The control routes without a socket: who may call them (Host, Origin, Content-Type), and that
// every value out of range is refused with 400 and changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "ControlRoutes.h"
#include "GameState.h"
#include "Journal.h"
#include "MatchHub.h"
#include "Record.h"
#include "WebApi.h"

using namespace devserver;
using nlohmann::json;

namespace {

// Drops every outgoing record and close, and holds the time at 0. Whatever the hub derives from
// nowMs() therefore cannot shift between two snapshots of the same test.
struct NullTransport : MatchTransport {
    void send(SessionId, const std::string&, const WriteOptions&) override {}
    void close(SessionId, bool, bool) override {}
    std::int64_t nowMs() const override { return 0; }
};

// Runs the callback at once on the calling thread, so its effect on the hub is complete when
// handle() returns and a snapshot can follow directly. The hub is held by reference and must
// outlive this object.
struct DirectMatch : MatchControl {
    MatchHub& hub;
    bool accepting = true;
    explicit DirectMatch(MatchHub& h) : hub(h) {}
    json withHub(const std::function<json(MatchHub&)>& fn) override { return fn(hub); }
    // Only records the flag. No listener is behind it, so snapshot() can read the field to see
    // whether a refused request touched it.
    void setAccepting(bool on) override { accepting = on; }
    int port() const override { return 3333; }
};

class DevserverControlRoutes : public ::testing::Test {
  protected:
    // Runs before each test. The ASSERTs matter here: a fatal failure in SetUp makes gtest skip
    // the test body, so no test goes on to run against targets that were never set up.
    void SetUp() override {
        // Two paired sessions and a player, so the session and player routes have targets.
        for (SessionId id : {1, 2}) {
            const char* token = id == 1 ? "alice" : "bob";
            hub.onOpen(id, "test");
            // Login goes in before join for each session. Both sessions pass the same numbers and
            // differ only in id and token, so session 2 and token "bob" name the same target in
            // the later cases.
            hub.onRecord(id, packRecord(makeRecord(kMsgLogin, 4, 0, token)));
            hub.onRecord(id, packRecord(makeRecord(kMsgJoin, 4, 0, token)));
        }
        // Puts u0001 in the store up front, so a later 400 for that token comes from the bad value
        // beside it and not from an unknown player.
        ASSERT_EQ(200, post("/_control/player", {{"userToken", "u0001"}, {"deviceToken", "dev"}}).status);
        ASSERT_EQ(200, post("/_control/match/counts", {{"counts", {{"3", 7}}}}).status);
    }

    // Builds a request that passes the caller checks: a loopback Host, no Origin, and a JSON
    // content type whenever there is a body. A 400 in the range tests is then about the values,
    // not about who is calling.
    ControlRequest request(const std::string& method, const std::string& path, const std::string& body = {}) {
        ControlRequest r;
        r.method = method;
        r.path = path;
        r.host = "127.0.0.1:8480";
        if (!body.empty()) r.contentType = "application/json";
        r.body = body;
        return r;
    }
    ControlReply post(const std::string& path, const json& body) {
        return routes.handle(request("POST", path, body.dump()));
    }
    // Splits at the first '?'. Without one, q is npos, substr(0, npos) keeps the whole path and
    // the query stays unset. The query is passed on as written, without its '?' and still
    // percent-encoded.
    ControlReply get(const std::string& pathAndQuery) {
        const std::size_t q = pathAndQuery.find('?');
        ControlRequest r = request("GET", pathAndQuery.substr(0, q));
        if (q != std::string::npos) r.query = pathAndQuery.substr(q + 1);
        return routes.handle(r);
    }

    // Everything a control request can change.
    struct Snapshot {
        GameState state;
        json faults, controls, sessions;
        // Catches a refused request that leaves the other fields alone but still adds a journal
        // entry.
        std::uint64_t lastSeq;
        bool accepting;
        // Compares all members, so a field added to Snapshot is covered without further work,
        // provided its type has operator==.
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() {
        // The lambda returns GameState by value, so the snapshot owns a copy that later requests
        // cannot alter. The initializers must stay in the order of Snapshot's members.
        return {store.read([](const GameState& s) { return s; }),
                faults.list(),
                hub.controls(),
                hub.sessions(),
                journal.lastSeq(),
                match.accepting};
    }

    // Members are constructed in declaration order and destroyed in reverse. The hub is built from
    // transport and journal, match from hub, and routes from most of them, so each must stay below
    // what it uses.
    StateStore store;
    Journal journal;
    WebFaults faults;
    NullTransport transport;
    MatchHub hub{transport, journal, nullptr};
    DirectMatch match{hub};
    // The port callback returns 8480, the same port that request() puts into Host.
    ControlRoutes routes{store, journal, faults, match, [] { return 8480; }, nullptr};
};

TEST_F(DevserverControlRoutes, AnswersOnlyLoopbackHostsAndOriginsAndJsonBodies) {
    const struct {
        const char* what;
        // An empty {} leaves the optional unset, meaning the header is absent, which differs from
        // a header with an empty value. With an empty body an absent content type is accepted,
        // while a declared form type gets 415.
        std::optional<std::string> host, origin, contentType;
        std::string body;
        int status;
    } cases[] = {
        {"loopback address and port", "127.0.0.1:8480", {}, {}, "", 200},
        {"localhost in capitals", "LOCALHOST", {}, {}, "", 200},
        {"IPv6 loopback", "[::1]:9", {}, {}, "", 200},
        {"a JSON body with a charset", "localhost:1", {}, "application/json; charset=utf-8", "{}", 200},
        {"a loopback page", "localhost:8480", "http://localhost:8480", "application/json", "{}", 200},
        {"no Host", {}, {}, {}, "", 403},
        {"a rebound name", "attacker.example:8480", {}, {}, "", 403},
        {"a name ending in a loopback address", "127.0.0.1.attacker.example", {}, {}, "", 403},
        {"a port that is no number", "localhost:80x", {}, {}, "", 403},
        {"another page's origin", "127.0.0.1:8480", "http://attacker.example", {}, "", 403},
        {"a text/plain body", "127.0.0.1:8480", {}, "text/plain", "{\"journal\":true}", 415},
        {"a body without a type", "127.0.0.1:8480", {}, {}, "{}", 415},
        {"an empty form post", "127.0.0.1:8480", {}, "application/x-www-form-urlencoded", "", 415},
    };
    // Counted before the loop. Only the text/plain case asks for the journal to be cleared, so an
    // equal count afterwards shows that it was turned away before the reset ran.
    const std::size_t entries = journal.query(0, 100, "").at("entries").size();
    for (const auto& c : cases) {
        ControlRequest r;
        r.method = "POST";
        r.path = "/_control/reset";
        r.host = c.host;
        r.origin = c.origin;
        r.contentType = c.contentType;
        r.body = c.body;
        const ControlReply reply = routes.handle(r);
        EXPECT_EQ(c.status, reply.status) << c.what;
        if (c.status != 200) {
            EXPECT_TRUE(reply.body.contains("error")) << c.what;
        }
    }
    // None of the refused ones cleared the journal.
    EXPECT_EQ(entries, journal.query(0, 100, "").at("entries").size());
}

TEST_F(DevserverControlRoutes, OutOfRangeValuesAreRefusedAndChangeNothing) {
    // 100 opening brackets and their 100 closing ones: well-formed JSON, but deeply nested and not
    // an object.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    // Many rows sit one step outside a limit whose last good value the next test accepts: coin
    // 2147483648 against 2147483647, split at 180 against 179, knife count 1000 against 999. Rows
    // that pair a good field with a bad one check that nothing is applied until the whole body has
    // been checked.
    const struct {
        const char* path;
        json body;
    } cases[] = {
        {"/_control/clock", {{"offsetSeconds", std::numeric_limits<std::int64_t>::max()}}},
        {"/_control/clock", {{"advanceSeconds", std::numeric_limits<std::int64_t>::min()}}},
        {"/_control/clock", {{"advanceSeconds", 1e300}}},
        {"/_control/clock", {{"advanceSeconds", 1.5}}},
        {"/_control/clock", {{"date", "20250231"}}},
        {"/_control/clock", {{"date", "19691231"}}},
        {"/_control/clock", {{"date", "20250101"}, {"time", "250000"}}},
        {"/_control/clock",
         {{"date", "20250101"}, {"offsetSeconds", "soon"}}},  // the date is not applied either
        {"/_control/player", {{"userToken", "u0001"}, {"coin", -1}}},
        {"/_control/player", {{"userToken", "u0001"}, {"coin", 2147483648LL}}},
        {"/_control/player", {{"userToken", "u0001"}, {"xp", 1e30}}},
        {"/_control/player", {{"userToken", "u0001"}, {"energy", true}}},
        {"/_control/player", {{"userToken", "u0001"}, {"knives", {{"11", 1}}}}},
        {"/_control/player", {{"userToken", "u0001"}, {"knives", {{"0", 1000}}}}},
        {"/_control/player", {{"userToken", "u0001"}, {"quests", {{1, 2, 3}}}}},
        {"/_control/player", {{"userToken", "u0001"}, {"nickname", std::string(257, 'n')}}},
        {"/_control/player", {{"userToken", "u0001"}, {"fake", 1}}},
        {"/_control/player", {{"userToken", std::string(300, 'u')}}},
        {"/_control/config", {{"quests", {{{"kind", 0}, {"rewardType", 9}}}}}},
        {"/_control/config", {{"daily", {{4, 1}}}}},
        {"/_control/config", {{"offers", {{{"index", 1}, {"salePer", 101}}}}}},
        {"/_control/config",
         {{"bots", json::array({json::array(), json::array(), json::array(), json::array(), json::array(),
                                json::array(), json::array(), json::array(), json::array(), json::array(),
                                json::array()})}}},
        {"/_control/config", {{"texts", {{"ko", std::string(5000, 'k')}}}}},
        {"/_control/config", {{"notice", {{"linkYn", 2}}}}},
        {"/_control/config", {{"newPlayer", {{"gem", -5}}}}},
        {"/_control/web/fault", {{"endpoint", "proc.php"}, {"kind", "delay"}, {"times", 0}}},
        {"/_control/web/fault", {{"endpoint", "proc.php"}, {"kind", "delay"}, {"times", 10000000}}},
        {"/_control/web/fault", {{"endpoint", "proc.php"}, {"kind", "delay"}, {"delayMs", -1}}},
        {"/_control/web/fault", {{"endpoint", "proc.php"}, {"kind", "status"}, {"status", 1000}}},
        {"/_control/web/fault", {{"endpoint", "proc.php"}, {"kind", "result"}, {"procState", 2147483648LL}}},
        {"/_control/web/fault",
         {{"endpoint", "proc.php"}, {"kind", "elements"}, {"ops", {{{"op", "explode"}}}}}},
        {"/_control/web/fault",
         {{"endpoint", "proc.php"}, {"kind", "body"}, {"body", std::string(300000, 'b')}}},
        {"/_control/web/release", {{"id", -1}}},
        {"/_control/match/policy", {{"code", 2147483648LL}}},
        {"/_control/match/policy",
         {{"code", 7}, {"mode", "peer"}, {"peer", {{"token", "p"}, {"sessionPlayer", 3}}}}},
        {"/_control/match/policy",
         {{"code", 7}, {"mode", "peer"}, {"peer", {{"token", "p"}, {"script", {{{"atMs", 600001}}}}}}}},
        {"/_control/match/policy",
         {{"code", 7}, {"mode", "peer"}, {"peer", {{"token", "p"}, {"script", {{{"data", {1e39}}}}}}}}},
        {"/_control/match/delay", {{"reply", "matched"}, {"delayMs", 600001}}},
        {"/_control/match/delay", {{"reply", "matched"}, {"times", -1}}},
        {"/_control/match/counts", {{"auto", true}, {"counts", {{"21", 1}}}}},  // auto is not applied either
        {"/_control/match/counts", {{"counts", {{"3", -1}}}}},
        {"/_control/match/counts", {{"text", std::string(128, '1')}}},
        {"/_control/match/filter", {{"action", "rewrite"}, {"data", {1e300}}}},
        {"/_control/match/filter", {{"action", "delay"}, {"delayMs", 1e12}}},
        {"/_control/match/inject", {{"token", "bob"}, {"record", {{"proc", 2147483648LL}}}}},
        {"/_control/match/inject", {{"token", "bob"}, {"record", {{"id", std::string(40, 'i')}}}}},
        {"/_control/match/inject", {{"token", "bob"}, {"hex", std::string(2 * 65537, '0')}}},
        {"/_control/match/inject", {{"session", -1}, {"hex", "00"}}},
        {"/_control/match/split", {{"token", "bob"}, {"at", 180}}},
        {"/_control/match/split", {{"token", "bob"}, {"gapMs", 60001}}},
        {"/_control/match/drop", {{"token", "bob"}, {"mode", "explode"}}},
        {"/_control/match/accepting", {{"on", "yes"}}},
        {"/_control/journal/wait", {{"timeoutMs", 120001}}},
        {"/_control/journal/wait", {{"since", -1}}},
        {"/_control/journal/wait", {{"match", 5}}},
        {"/_control/reset", {{"journal", "yes"}}},
    };
    for (const auto& c : cases) {
        // Taken afresh for each case, so one case that does change something is reported once and
        // does not fail all those after it.
        const Snapshot before = snapshot();
        const ControlReply reply = post(c.path, c.body);
        // The body is cut to 120 characters because some cases carry hundreds of thousands.
        const std::string what = std::string(c.path) + " " + c.body.dump().substr(0, 120);
        EXPECT_EQ(400, reply.status) << what << " -> " << reply.body.dump();
        EXPECT_TRUE(reply.body.contains("error")) << what;
        EXPECT_TRUE(snapshot() == before) << what;
    }
    // Bodies that are no JSON object, and queries out of range.
    for (const std::string& body : {deep, std::string("[1]"), std::string("{\"a\":")}) {
        const Snapshot before = snapshot();
        // Goes through request() and not post(), since post() takes a parsed json value and could
        // not carry the cut-off text. The JSON content type is still set, so the answer is 400 and
        // not 415.
        EXPECT_EQ(400, routes.handle(request("POST", "/_control/config", body)).status) << body.substr(0, 20);
        EXPECT_TRUE(snapshot() == before);
    }
    // The last query exceeds 18446744073709551615, the largest unsigned 64-bit value, which the
    // next test accepts as since.
    for (const char* query : {"since=abc", "since=-1", "limit=0", "kind=other", "since=99999999999999999999"})
        EXPECT_EQ(400, get(std::string("/_control/journal?") + query).status) << query;
    EXPECT_EQ(400, get("/_control/player?userToken=" + std::string(300, 'u')).status);
    // "%zz" is not a valid percent escape, as z is no hex digit.
    EXPECT_EQ(400, get("/_control/player?userToken=%zz").status);
}

// The counterpart of the refusals above: together they pin each shared limit from both sides, so
// moving a limit means changing both tests.
TEST_F(DevserverControlRoutes, ValuesAtTheEdgesOfTheirRangesAreTaken) {
    EXPECT_EQ(200, post("/_control/player",
                        {{"userToken", "u0001"}, {"coin", 2147483647}, {"knives", {{"10", 999}}}})
                       .status);
    // 2024 is a leap year, so 29 February exists. The time is the last second of that day, ready
    // for the step that follows.
    EXPECT_EQ(200, post("/_control/clock", {{"date", "20240229"}, {"time", "235959"}}).status);
    // 5.0 is dumped with its decimal point and so arrives as a float. It is taken because it has
    // no fraction, whereas 1.5 is refused.
    EXPECT_EQ(200, post("/_control/clock", {{"advanceSeconds", 5.0}}).status);  // an integral float
    EXPECT_EQ(200, post("/_control/web/fault", {{"endpoint", "*"},
                                                {"kind", "delay"},
                                                {"delayMs", 600000},
                                                {"times", 1000000},
                                                {"sticky", false}})
                       .status);
    EXPECT_EQ(200, post("/_control/match/split", {{"session", 2}, {"at", 179}, {"gapMs", 60000}}).status);
    // 3.4e38 lies just under the largest 32-bit float, about 3.4028e38, while the refused 1e39 and
    // 1e300 lie beyond it. A null is allowed among the numbers.
    EXPECT_EQ(
        200,
        post("/_control/match/filter", {{"action", "rewrite"}, {"data", {3.4e38, nullptr, -3.4e38}}}).status);
    EXPECT_EQ(200, get("/_control/journal?since=18446744073709551615&limit=1&kind=match").status);
    // 29 February 23:59:59 plus 5 seconds is 1 March 00:00:04. Only the date is compared, so the
    // seconds the test itself takes do not matter.
    const ControlReply clock = get("/_control/clock");
    ASSERT_EQ(200, clock.status);
    EXPECT_EQ("20240301", clock.body.at("date"));  // 23:59:59 plus five seconds
}

// Calls applyProc directly, without routes or a store, so it needs no fixture.
TEST(DevserverState, ProcRulesStayInRangeFromAnyStartingValue) {
    // Counters a test may set anywhere in their range; the rules never step past int32.
    Player p;
    // All three start at 2147483647, where adding one would overflow a signed 32-bit integer,
    // which is undefined behaviour in C++.
    p.games = p.wins = p.streak = std::numeric_limits<std::int32_t>::max();
    applyProc(defaultConfig(), p, {3, 1000, 0, 4, "", std::nullopt});
    // The counters stay at the maximum instead of wrapping to a negative number. The same player,
    // still at these values, goes into the quest call below.
    EXPECT_EQ(std::numeric_limits<std::int32_t>::max(), p.games);
    EXPECT_EQ(std::numeric_limits<std::int32_t>::max(), p.streak);
    // A quest number far out of range is refused, not overflowed.
    EXPECT_EQ("102", applyProc(defaultConfig(), p,
                               {3, 0, std::numeric_limits<std::int32_t>::min(), 19, "", std::nullopt})
                         .code);
}

}  // namespace
