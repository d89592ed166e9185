/*
 * Answers control requests: it tests the headers, parses query and body, then walks a list of
 * method and path pairs until one matches. handle() is the entry; it turns exceptions thrown
 * further down into 400 or 500 replies and the found flag of route() into a 404. Routes reach the
 * game state and the match hub only through callbacks handed to store_ and match_, while faults
 * and journal are called directly. Player and config changes are built on a copy and assigned back
 * after the last check, so an exception halfway leaves the stored state as it was.
 */
#include "ControlRoutes.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <stdexcept>

#include "Codec.h"
#include "ControlInput.h"

namespace devserver {

using nlohmann::json;

namespace {

// Upper bound a request may give for timeoutMs, two minutes. A larger value is refused, whereas
// waitCap_ shortens an accepted one without an error.
constexpr std::int64_t kMaxWaitMs = 120000;
constexpr std::int64_t kMaxJournalLimit = 1000000;

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The casts matter too: tolower on a negative char is undefined behaviour.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// An empty string gives false, so callers need no separate test for a missing number.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Does no checking of its own: the caller must have passed allDigits, and the slices used here
// have at most four digits, so the int cannot overflow.
int digitsValue(std::string_view s) {
    int v = 0;
    for (const char c : s) v = v * 10 + (c - '0');
    return v;
}

// Every member of the pattern is in the value with the same content (objects compared member-wise).
bool subsetMatch(const json& pattern, const json& value) {
    // Only objects are matched loosely. The pattern {"a":{"b":1}} matches {"a":{"b":1,"c":2}}, but
    // [1] does not match [1,2], because arrays and scalars fall through to plain equality. An
    // empty pattern object matches any object. A pattern from a request body has limited nesting,
    // which also limits this recursion.
    if (pattern.is_object()) {
        if (!value.is_object()) return false;
        for (const auto& [k, v] : pattern.items()) {
            const auto it = value.find(k);
            if (it == value.end() || !subsetMatch(v, *it)) return false;
        }
        return true;
    }
    return pattern == value;
}

std::int64_t realNow() {
    return static_cast<std::int64_t>(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

// "yyyymmdd" and "hhmmss" in local time, a day that exists in years 1970..9999.
std::int64_t localTimeFrom(const std::string& date, const std::string& time) {
    // Nothing is cut out of the strings unless both have the right length. substr past the end
    // would throw std::out_of_range, which handle() answers with 500 instead of 400.
    const bool shaped = date.size() == 8 && time.size() == 6 && allDigits(date) && allDigits(time);
    const int year = shaped ? digitsValue(date.substr(0, 4)) : 0;
    const int month = shaped ? digitsValue(date.substr(4, 2)) : 0;
    const int day = shaped ? digitsValue(date.substr(6, 2)) : 0;
    const int hour = shaped ? digitsValue(time.substr(0, 2)) : 0;
    const int minute = shaped ? digitsValue(time.substr(2, 2)) : 0;
    const int second = shaped ? digitsValue(time.substr(4, 2)) : 0;
    if (!shaped || year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 59)
        throw std::invalid_argument("date is yyyymmdd (years 1970..9999) and time hhmmss");
    // std::tm counts years from 1900 and months from 0, so "20240229" becomes year 124, month 1,
    // day 29. The -1 in tm_isdst lets mktime work out whether daylight saving applies on that
    // date.
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    // For "20230229" mktime returns a valid time on the 1st of March and rewrites parts to match,
    // so comparing day and month afterwards is what exposes the bad date.
    const std::time_t t = std::mktime(&parts);
    // mktime moves a day that does not exist (the 31st of April) into the next month.
    if (t == static_cast<std::time_t>(-1) || parts.tm_mday != day || parts.tm_mon != month - 1)
        throw std::invalid_argument("date " + date + " does not exist");
    return static_cast<std::int64_t>(t);
}

// "a=1&b=x%20y": the first value of each name, '+' read as a space.
std::map<std::string, std::string> parseQuery(std::string_view query) {
    std::map<std::string, std::string> out;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        std::string_view part = query.substr(0, amp);
        // With no '&' left the remainder becomes empty, which ends the loop. Testing for npos is
        // needed because npos + 1 wraps to 0 and would yield the same text again.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (part.empty()) continue;
        const std::size_t eq = part.find('=');
        auto decode = [](std::string_view s) {
            // '+' is replaced before percent-decoding, so an encoded plus (%2B) survives as a
            // plus. Splitting at '&' and '=' also comes before decoding: "a=x%26y&a=2&b" gives a =
            // "x&y" and b = "".
            std::string plus(s);
            std::replace(plus.begin(), plus.end(), '+', ' ');
            auto decoded = percentDecode(plus);
            if (!decoded) throw std::invalid_argument("the query is not percent-encoded");
            return *decoded;
        };
        std::string key = decode(part.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : decode(part.substr(eq + 1));
        // emplace leaves an existing key alone, which is what makes the first value win.
        out.emplace(std::move(key), std::move(value));
    }
    return out;
}

std::optional<std::string> queryValue(const std::map<std::string, std::string>& query, const char* key,
                                      std::size_t maxBytes) {
    const auto it = query.find(key);
    if (it == query.end()) return std::nullopt;
    // The limit applies to the decoded value, not to its longer percent-encoded form.
    if (it->second.size() > maxBytes)
        throw std::invalid_argument(std::string(key) + " must be at most " + std::to_string(maxBytes) +
                                    " bytes");
    return it->second;
}

std::optional<std::uint64_t> queryNumber(const std::map<std::string, std::string>& query, const char* key,
                                         std::uint64_t min, std::uint64_t max) {
    // 20 bytes is exactly the length of the largest 64-bit value, 18446744073709551615. A 20-digit
    // number above it still gets through this limit and is then caught by the error code of
    // from_chars.
    const auto text = queryValue(query, key, 20);
    if (!text) return std::nullopt;
    std::uint64_t v = 0;
    const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (!allDigits(*text) || ec != std::errc() || ptr != text->data() + text->size() || v < min || v > max)
        throw std::invalid_argument(std::string(key) + " must be a decimal integer " + std::to_string(min) +
                                    ".." + std::to_string(max));
    return v;
}

}  // namespace

ControlRoutes::ControlRoutes(StateStore& store, Journal& journal, WebFaults& faults, MatchControl& match,
                             std::function<int()> webPort, Log log)
    : store_(store),
      journal_(journal),
      faults_(faults),
      match_(match),
      webPort_(std::move(webPort)),
      log_(std::move(log)) {}

// Splits the header into name and port, then compares the whole name, so a longer name that merely
// starts with "localhost" is refused. "[::1]:8480" gives "[::1]" and ":8480". An unbracketed "::1"
// splits at its first colon, leaves an empty name and is refused.
bool ControlRoutes::isLoopbackHost(std::string_view host) {
    std::string_view name = host;
    std::string_view port;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = host.substr(0, close + 1);
        port = host.substr(close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon);
    }
    // The port text includes its colon, hence 2 to 6 characters for one to five digits. A colon
    // with nothing after it is refused. The number itself is not compared with 65535.
    if (!port.empty() &&
        (port.size() < 2 || port.size() > 6 || port.front() != ':' || !allDigits(port.substr(1))))
        return false;
    return equalsIgnoreCase(name, "localhost") || name == "127.0.0.1" || name == "[::1]";
}

// Whatever follows the scheme must be a complete host, so an origin with a path is refused, and so
// is the literal "null", which has no scheme.
bool ControlRoutes::isLoopbackOrigin(std::string_view origin) {
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (origin.size() > scheme.size() && equalsIgnoreCase(origin.substr(0, scheme.size()), scheme))
            return isLoopbackHost(origin.substr(scheme.size()));
    }
    return false;
}

bool ControlRoutes::isJsonContentType(std::string_view contentType) {
    // When there is no ';', find returns npos and substr keeps the whole text. "Application/JSON ;
    // charset=utf-8" is cut to "Application/JSON " and then trimmed, so it is accepted.
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    return equalsIgnoreCase(type, "application/json");
}

ControlReply ControlRoutes::handle(const ControlRequest& request) {
    ControlReply reply;
    auto refuse = [&](int status, const std::string& why) {
        reply.status = status;
        reply.body = {{"error", why}};
    };
    // The branches run from caller to content: host, origin, content type, and only then is the
    // body parsed. A POST with neither body nor content type passes and is handled as an empty
    // object, which lets routes with optional members be called without a body.
    if (!request.host || !isLoopbackHost(*request.host)) {
        refuse(403, "the control surface answers only requests to localhost, 127.0.0.1 or [::1]");
    } else if (request.origin && !isLoopbackOrigin(*request.origin)) {
        refuse(403, "the control surface answers no web page but its own host's");
    } else if ((!request.body.empty() || (request.method == "POST" && request.contentType)) &&
               !(request.contentType && isJsonContentType(*request.contentType))) {
        refuse(415, "a control body must be sent as application/json");
    } else {
        try {
            const json body = request.method == "POST" && !request.body.empty()
                                  ? parseControlJson(request.body)
                                  : json::object();
            bool found = true;
            json result = route(request.method, request.path, parseQuery(request.query), body, found);
            if (found)
                reply.body = std::move(result);
            else
                refuse(404, "no control route " + request.method + " " + request.path);
        } catch (const std::invalid_argument& e) {
            // The order of the handlers matters: json::exception derives from std::exception, so
            // it has to be caught before the general case or a JSON type error would be reported
            // as 500.
            refuse(400, e.what());
        } catch (const json::exception& e) {
            refuse(400, e.what());
        } catch (const std::exception& e) {
            refuse(500, e.what());
        }
    }
    if (log_) log_("control " + request.method + " " + request.path + " -> " + std::to_string(reply.status));
    return reply;
}

// Runs the first block whose method and path both match and returns its reply. found arrives as
// true and is cleared only at the very end. Refusals are thrown, not returned, so a new route
// should throw std::invalid_argument for bad input to get a 400.
json ControlRoutes::route(const std::string& method, const std::string& path, const Query& query,
                          const json& b, bool& found) {
    const bool get = method == "GET";
    const bool post = method == "POST";
    auto ok = [] { return json{{"ok", true}}; };
    auto hub = [&](const std::function<json(MatchHub&)>& fn) { return match_.withHub(fn); };

    if (get && path == "/_control/health")
        return {{"ok", true}, {"web", webPort_ ? webPort_() : 0}, {"match", match_.port()}};
    if (post && path == "/_control/reset") {
        // Read before anything is cleared, so a "journal" that is not a boolean is refused with
        // the faults and match controls still in place.
        const bool clearJournal = Members(b).boolean("journal", false);
        faults_.clear();
        faults_.release(0);
        hub([](MatchHub& h) {
            h.resetControls();
            return json();
        });
        if (clearJournal) journal_.clear();
        return ok();
    }

    // State.
    if (get && path == "/_control/players") {
        return store_.read([](const GameState& s) {
            json a = json::array();
            for (const auto& [t, p] : s.players) a.push_back(toJson(p));
            return a;
        });
    }
    if (get && path == "/_control/player") {
        const auto userToken = queryValue(query, "userToken", kNameBytes);
        const auto deviceToken = queryValue(query, "deviceToken", kNameBytes);
        if (!userToken && !deviceToken)
            throw std::invalid_argument("name the player with userToken or deviceToken");
        return store_.read([&](const GameState& s) -> json {
            std::string token = userToken.value_or("");
            // An empty userToken counts as absent, and the lookup goes through the device token.
            // When both tokens are given, userToken decides.
            if (token.empty()) {
                const auto it = s.byDevice.find(deviceToken.value_or(""));
                if (it == s.byDevice.end()) throw std::invalid_argument("no such player");
                token = it->second;
            }
            const auto it = s.players.find(token);
            if (it == s.players.end()) throw std::invalid_argument("no such player");
            return toJson(it->second);
        });
    }
    if (post && path == "/_control/player") {
        const Members m(b);
        const std::string userToken = m.text("userToken", kNameBytes, "");
        const auto deviceToken = m.text("deviceToken", kNameBytes);
        return store_.change([&](GameState& s) -> json {
            std::string token = userToken;
            if (token.empty() && deviceToken) {
                const auto it = s.byDevice.find(*deviceToken);
                if (it != s.byDevice.end()) token = it->second;
            }
            if (token.empty())
                throw std::invalid_argument("name the player with userToken (or a known deviceToken)");
            auto it = s.players.find(token);
            // A known token is edited starting from the stored player, an unknown one from the
            // configured newPlayer. A player created here is marked fake unless the body says
            // otherwise; mergePlayer then applies the body's own value.
            Player p = it == s.players.end() ? s.config.newPlayer : it->second;
            if (it == s.players.end() && !m.has("fake")) p.fake = true;
            mergePlayer(p, b);
            // Set again after the merge because the body may carry an empty userToken while the
            // player was found by device, and the merge copies that empty text into p.
            p.userToken = token;
            // Has to run before the player is stored below, since it still needs the old
            // deviceToken. If a player moves from device A to device B, the entry for A is erased
            // and one for B is added, so A no longer finds the player.
            if (it != s.players.end() && it->second.deviceToken != p.deviceToken)
                s.byDevice.erase(it->second.deviceToken);
            if (!p.deviceToken.empty()) s.byDevice[p.deviceToken] = token;
            s.players[token] = p;
            return toJson(p);
        });
    }
    if (get && path == "/_control/config")
        return store_.read([](const GameState& s) { return toJson(s.config); });
    if (post && path == "/_control/config") {
        return store_.change([&](GameState& s) {
            // mergeConfig writes members as it reads them, so it works on a copy; a bad member
            // late in the body then leaves the live config unchanged.
            Config c = s.config;
            mergeConfig(c, b);
            s.config = std::move(c);
            return toJson(s.config);
        });
    }
    auto clockJson = [](const GameState& s) {
        return json{{"date", serverDate(s)}, {"time", serverTime(s)}, {"offsetSeconds", s.clockOffset}};
    };
    if (get && path == "/_control/clock") return store_.read(clockJson);
    if (post && path == "/_control/clock") {
        const Members m(b);
        const auto date = m.text("date", 8);
        const std::string time = m.text("time", 6, "000000");
        const auto offset = m.integer("offsetSeconds", -kMaxClockOffsetSeconds, kMaxClockOffsetSeconds);
        const auto advance = m.integer("advanceSeconds", -kMaxClockOffsetSeconds, kMaxClockOffsetSeconds);
        const std::optional<std::int64_t> wanted =
            date ? std::optional<std::int64_t>(localTimeFrom(*date, time)) : std::nullopt;
        return store_.change([&](GameState& s) {
            const std::int64_t now = realNow();
            // The members apply in a fixed order: a date sets the offset, offsetSeconds replaces
            // it, and advanceSeconds is added to the result. With offsetSeconds 3600 and
            // advanceSeconds 60 the offset becomes 3660. A time without a date has no effect, and
            // an empty body just reports the clock.
            std::int64_t next = s.clockOffset;
            if (wanted) next = *wanted - now;
            if (offset) next = *offset;
            if (advance) next += *advance;  // both within the offset bound: no overflow
            if (now + next < 0 || now + next > kLatestServerTime)
                throw std::invalid_argument("the server clock must stay within the years 1970..9999");
            s.clockOffset = next;
            return clockJson(s);
        });
    }

    // Web faults.
    if (get && path == "/_control/web/faults") return faults_.list();
    if (post && path == "/_control/web/fault") return {{"id", faults_.add(WebFault::fromJson(b))}};
    if (post && path == "/_control/web/clear") {
        faults_.clear();
        return ok();
    }
    if (get && path == "/_control/web/held") return faults_.held();
    if (post && path == "/_control/web/release")
        return {{"released", faults_.release(Members(b).unsignedInteger("id").value_or(0))}};

    // Match server.
    if (get && path == "/_control/match/sessions") return hub([](MatchHub& h) { return h.sessions(); });
    if (get && path == "/_control/match/controls") return hub([](MatchHub& h) { return h.controls(); });
    struct HubRoute {
        const char* path;
        void (MatchHub::*fn)(const json&);
    };
    // Controls that share one shape: a POST whose body goes unchanged to a single MatchHub method.
    // A new control of that shape needs only a row here; one that needs other arguments gets its
    // own block.
    static const HubRoute kHubRoutes[] = {
        {"/_control/match/policy", &MatchHub::setPolicy},
        {"/_control/match/options", &MatchHub::setOptions},
        {"/_control/match/delay", &MatchHub::addReplyDelay},
        {"/_control/match/counts", &MatchHub::setCounts},
        {"/_control/match/filter", &MatchHub::addRelayFilter},
        {"/_control/match/inject", &MatchHub::inject},
        {"/_control/match/split", &MatchHub::splitNext},
        {"/_control/match/coalesce", &MatchHub::coalesceNext},
        {"/_control/match/drop", &MatchHub::drop},
        {"/_control/match/peer", &MatchHub::peerSend},
    };
    for (const HubRoute& r : kHubRoutes) {
        if (!post || path != r.path) continue;
        return hub([&](MatchHub& h) {
            (h.*r.fn)(b);
            return json{{"ok", true}};
        });
    }
    if (post && path == "/_control/match/accepting") {
        const auto on = Members(b).boolean("on");
        // There is no default for "on": a forgotten member is an error instead of a silent switch.
        if (!on) throw std::invalid_argument("on is missing");
        match_.setAccepting(*on);
        return ok();
    }

    // Journal.
    if (get && path == "/_control/journal") {
        const auto since = queryNumber(query, "since", 0, std::numeric_limits<std::uint64_t>::max());
        const auto limit = queryNumber(query, "limit", 1, kMaxJournalLimit);
        const std::string kind = queryValue(query, "kind", kNameBytes).value_or("");
        if (!kind.empty() && kind != "web" && kind != "match")
            throw std::invalid_argument("kind must be web or match");
        return journal_.query(since.value_or(0), limit.value_or(10000), kind);
    }
    if (post && path == "/_control/journal/wait") {
        const Members m(b);
        json pattern = json::object();
        if (m.has("match")) {
            // Called only for its exception; the object it returns is dropped and the pattern is
            // copied from find() below. Without a "match" member the pattern stays {} and fits any
            // entry that is an object.
            m.object("match");  // an object, or refused
            pattern = *m.find("match");
        }
        const std::uint64_t since = m.unsignedInteger("since").value_or(0);
        const auto timeoutMs = std::chrono::milliseconds(m.integer("timeoutMs", 0, kMaxWaitMs, 5000));
        // The predicate refers to the local pattern, which outlives the call because waitFor
        // returns its result here. This call can block the serving thread for the whole timeout.
        const auto hit = journal_.waitFor([&](const json& e) { return subsetMatch(pattern, e); }, since,
                                          std::min(timeoutMs, waitCap_));
        if (!hit) return {{"found", false}, {"last", journal_.lastSeq()}};
        return {{"found", true}, {"entry", *hit}};
    }
    if (post && path == "/_control/journal/clear") {
        journal_.clear();
        return ok();
    }

    // Also reached by a known path with the wrong method, which therefore gets 404 like an unknown
    // path.
    found = false;
    return json();
}

}  // namespace devserver
