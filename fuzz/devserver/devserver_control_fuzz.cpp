// Fuzzes the control routes ("/_control/..."), the same handler the web port runs, without a
// socket: a fresh server state (a known player, two paired match sessions and one waiting) takes
// a sequence of requests. Each request is
//   route byte: bits 0..5 pick the route (method and path), bits 6..7 the headers (0, 1 a loopback
//               JSON request; 2 a foreign Host; 3 a text/plain body or a foreign Origin)
//   query length (1 byte), body length (2 bytes, little-endian), the query, the body.
// Every reply must be JSON with a known status, and a refused request must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "ControlRoutes.h"
#include "GameState.h"
#include "Journal.h"
#include "MatchHub.h"
#include "Record.h"
#include "WebApi.h"

namespace {

using nlohmann::json;

struct Route {
    const char* method;
    const char* path;
};

const Route kRoutes[] = {
    {"GET", "/_control/health"},           {"POST", "/_control/reset"},
    {"GET", "/_control/players"},          {"GET", "/_control/player"},
    {"POST", "/_control/player"},          {"GET", "/_control/config"},
    {"POST", "/_control/config"},          {"GET", "/_control/clock"},
    {"POST", "/_control/clock"},           {"POST", "/_control/web/fault"},
    {"GET", "/_control/web/faults"},       {"POST", "/_control/web/clear"},
    {"GET", "/_control/web/held"},         {"POST", "/_control/web/release"},
    {"GET", "/_control/match/sessions"},   {"GET", "/_control/match/controls"},
    {"POST", "/_control/match/policy"},    {"POST", "/_control/match/options"},
    {"POST", "/_control/match/delay"},     {"POST", "/_control/match/counts"},
    {"POST", "/_control/match/filter"},    {"POST", "/_control/match/inject"},
    {"POST", "/_control/match/split"},     {"POST", "/_control/match/coalesce"},
    {"POST", "/_control/match/drop"},      {"POST", "/_control/match/peer"},
    {"POST", "/_control/match/accepting"}, {"GET", "/_control/journal"},
    {"POST", "/_control/journal/wait"},    {"POST", "/_control/journal/clear"},
    {"GET", "/_control/nowhere"},          {"POST", "/_control/health"},
};
constexpr std::size_t kRouteCount = sizeof kRoutes / sizeof kRoutes[0];

struct Transport : devserver::MatchTransport {
    std::int64_t now = 0;
    void send(devserver::SessionId, const std::string& bytes, const devserver::WriteOptions&) override {
        if (bytes.empty()) __builtin_trap();
    }
    void close(devserver::SessionId, bool, bool) override {}
    std::int64_t nowMs() const override { return now; }
};

struct Match : devserver::MatchControl {
    devserver::MatchHub& hub;
    bool accepting = true;
    explicit Match(devserver::MatchHub& h) : hub(h) {}
    json withHub(const std::function<json(devserver::MatchHub&)>& fn) override { return fn(hub); }
    void setAccepting(bool on) override { accepting = on; }
    int port() const override { return 3333; }
};

devserver::RecordBytes record(std::int32_t proc, std::int32_t v1, const char* id) {
    return devserver::packRecord(devserver::makeRecord(proc, v1, 0, id));
}

// Everything a request may change. The state is compared as data: building its JSON for every
// request would cost more than the request.
struct Snapshot {
    devserver::GameState state;
    json faults, held, controls, sessions;
    std::uint64_t lastSeq;
    bool accepting;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(devserver::StateStore& store, devserver::WebFaults& faults, devserver::MatchHub& hub,
                  devserver::Journal& journal, const Match& match) {
    return {store.read([](const devserver::GameState& s) { return s; }),
            faults.list(),
            faults.held(),
            hub.controls(),
            hub.sessions(),
            journal.lastSeq(),
            match.accepting};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    devserver::StateStore store;
    devserver::Journal journal(64);
    devserver::WebFaults faults;
    Transport transport;
    devserver::MatchHub hub(transport, journal, nullptr);
    Match match(hub);
    devserver::ControlRoutes routes(
        store, journal, faults, match, [] { return 8480; }, nullptr);
    routes.capWaits(std::chrono::milliseconds(0));

    store.change([](devserver::GameState& s) {
        devserver::Player p;
        p.userToken = "u0001";
        p.deviceToken = "dev";
        s.players[p.userToken] = p;
        s.byDevice["dev"] = "u0001";
    });
    const char* tokens[3] = {"alice", "bob", "carol"};
    for (devserver::SessionId id = 1; id <= 3; ++id) {
        hub.onOpen(id, "fuzz");
        hub.onRecord(id, record(devserver::kMsgLogin, id == 3 ? 5 : 4, tokens[id - 1]));
        hub.onRecord(id, record(devserver::kMsgJoin, id == 3 ? 5 : 4, tokens[id - 1]));
    }

    std::size_t at = 0;
    while (at + 4 <= size) {
        const std::uint8_t pick = data[at];
        const std::size_t queryLen = data[at + 1];
        const std::size_t bodyLen = data[at + 2] | (std::size_t{data[at + 3]} << 8);
        at += 4;
        devserver::ControlRequest rq;
        const Route& route = kRoutes[(pick & 0x3f) % kRouteCount];
        rq.method = route.method;
        rq.path = route.path;
        const std::size_t q = std::min(queryLen, size - at);
        rq.query.assign(reinterpret_cast<const char*>(data + at), q);
        at += q;
        const std::size_t b = std::min(bodyLen, size - at);
        rq.body.assign(reinterpret_cast<const char*>(data + at), b);
        at += b;
        rq.host = "127.0.0.1:8480";
        rq.contentType = "application/json";
        switch (pick >> 6) {
            case 2:
                rq.host = "rebound.example:8480";
                break;
            case 3:
                if (rq.body.empty())
                    rq.origin = "http://elsewhere.example";
                else
                    rq.contentType = "text/plain";
                break;
            default:
                break;
        }

        const Snapshot before = snapshot(store, faults, hub, journal, match);
        const devserver::ControlReply reply = routes.handle(rq);
        switch (reply.status) {
            case 200:
                break;
            case 400:
            case 403:
            case 404:
            case 415:
                if (!reply.body.is_object() || !reply.body.contains("error")) __builtin_trap();
                if (snapshot(store, faults, hub, journal, match) != before) __builtin_trap();
                break;
            default:
                __builtin_trap();  // 500: an exception the routes did not expect
        }
        if ((pick >> 6) >= 2 && reply.status == 200) __builtin_trap();
        reply.body.dump(-1, ' ', false, json::error_handler_t::replace);
        // Time passes for the scripted peers, delays and splits the request may have set.
        transport.now += 50;
        hub.runTimers(transport.now);
    }
    return 0;
}
