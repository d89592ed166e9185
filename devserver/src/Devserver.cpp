#include "Devserver.h"

#include <httplib.h>

#include <ctime>
#include <iostream>
#include <mutex>
#include <thread>

#include "GameState.h"
#include "Journal.h"
#include "MatchServer.h"
#include "WebApi.h"

namespace devserver {

using nlohmann::json;

namespace {

// Every member of the pattern is in the value with the same content (objects compared member-wise).
bool subsetMatch(const json& pattern, const json& value) {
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

std::string dumpJson(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::time_t localTimeFrom(const std::string& date, const std::string& time) {
    const auto d = parseInt32(date);
    const auto t = parseInt32(time);
    if (date.size() != 8 || time.size() != 6 || !d || !t || *d < 0 || *t < 0)
        throw std::invalid_argument("date is yyyymmdd and time hhmmss");
    std::tm parts{};
    parts.tm_year = *d / 10000 - 1900;
    parts.tm_mon = *d / 100 % 100 - 1;
    parts.tm_mday = *d % 100;
    parts.tm_hour = *t / 10000;
    parts.tm_min = *t / 100 % 100;
    parts.tm_sec = *t % 100;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

}  // namespace

struct Devserver::Impl {
    Options options;
    std::mutex logMutex;
    std::function<void(const std::string&)> log;
    Journal journal;
    StateStore store;
    WebFaults faults;
    MatchServer match;
    std::unique_ptr<WebApi> web;
    httplib::Server http;
    std::thread httpThread;
    int webPort = 0;
    bool started = false;

    explicit Impl(Options o)
        : options(std::move(o)),
          log(makeLog()),
          store(options.statePath),
          match(journal, [this](const std::string& line) { log(line); }) {}

    std::function<void(const std::string&)> makeLog() {
        if (options.log) return options.log;
        return [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            std::cerr << "devserver: " << line << std::endl;
        };
    }

    void routes();
};

Devserver::Devserver(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Devserver::~Devserver() {
    stop();
}

int Devserver::webPort() const {
    return impl_->webPort;
}
int Devserver::matchPort() const {
    return impl_->match.port();
}

bool Devserver::start(std::string* error) {
    Impl& m = *impl_;
    if (!m.store.load(error)) return false;
    if (!m.match.start(m.options.host, m.options.matchPort, error)) return false;
    m.web = std::make_unique<WebApi>(
        m.store, m.journal, m.faults, m.options.cipher,
        [&m](const std::string& token) {
            try {
                return m.match.call([&](MatchHub& hub) { return hub.channelOf(token); });
            } catch (const std::exception&) {
                return std::optional<std::int32_t>();
            }
        },
        m.log);
    m.routes();
    m.http.new_task_queue = [] { return new httplib::ThreadPool(32); };
    m.http.set_tcp_nodelay(true);
    if (m.options.webPort == 0) {
        m.webPort = m.http.bind_to_any_port(m.options.host);
    } else {
        m.webPort = m.http.bind_to_port(m.options.host, m.options.webPort) ? m.options.webPort : -1;
    }
    if (m.webPort <= 0) {
        if (error) *error = "cannot listen on web port " + std::to_string(m.options.webPort);
        m.match.stop();
        return false;
    }
    m.httpThread = std::thread([&m] { m.http.listen_after_bind(); });
    m.started = true;
    return true;
}

void Devserver::stop() {
    Impl& m = *impl_;
    if (!m.started) return;
    m.started = false;
    m.faults.shutdown();
    m.journal.shutdown();
    m.http.stop();
    if (m.httpThread.joinable()) m.httpThread.join();
    m.match.stop();
    const std::string saveError = m.store.lastSaveError();
    if (!saveError.empty()) m.log("state file: " + saveError);
}

void Devserver::Impl::routes() {
    http.Post(R"(/tz/view/api/([^/]*))", [this](const httplib::Request& req, httplib::Response& res) {
        const WebOutcome out = web->handle(req.matches[1], req.body);
        if (out.closeWithoutBody) {
            // The head goes out, then the connection drops before any body byte.
            res.set_content_provider(64, "text/plain",
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        res.status = out.status;
        if (!out.error.empty()) res.set_header("X-Devserver-Error", out.error);
        res.set_content(out.body, "text/plain");
    });

    using Fn = std::function<json(const httplib::Request&, const json&)>;
    auto control = [this](Fn fn) {
        return [this, fn](const httplib::Request& req, httplib::Response& res) {
            json reply;
            try {
                const json body = req.body.empty() ? json::object() : json::parse(req.body);
                reply = fn(req, body);
                res.status = 200;
            } catch (const json::exception& e) {
                res.status = 400;
                reply = {{"error", e.what()}};
            } catch (const std::invalid_argument& e) {
                res.status = 400;
                reply = {{"error", e.what()}};
            } catch (const std::exception& e) {
                res.status = 500;
                reply = {{"error", e.what()}};
            }
            log("control " + req.method + " " + req.path + " -> " + std::to_string(res.status));
            res.set_content(dumpJson(reply), "application/json");
        };
    };
    auto ok = [] { return json{{"ok", true}}; };

    http.Get("/_control/health", control([this](auto&, auto&) {
                 return json{{"ok", true}, {"web", webPort}, {"match", match.port()}};
             }));
    http.Post("/_control/reset", control([this, ok](auto&, const json& b) {
                  faults.clear();
                  faults.release(0);
                  match.call([](MatchHub& h) {
                      h.resetControls();
                      return 0;
                  });
                  if (b.value("journal", false)) journal.clear();
                  return ok();
              }));

    // State.
    http.Get("/_control/players", control([this](auto&, auto&) {
                 return store.read([](const GameState& s) {
                     json a = json::array();
                     for (const auto& [t, p] : s.players) a.push_back(toJson(p));
                     return a;
                 });
             }));
    http.Get("/_control/player", control([this](const httplib::Request& req, auto&) {
                 return store.read([&](const GameState& s) -> json {
                     std::string token = req.get_param_value("userToken");
                     if (token.empty()) {
                         const auto it = s.byDevice.find(req.get_param_value("deviceToken"));
                         if (it == s.byDevice.end()) throw std::invalid_argument("no such player");
                         token = it->second;
                     }
                     const auto it = s.players.find(token);
                     if (it == s.players.end()) throw std::invalid_argument("no such player");
                     return toJson(it->second);
                 });
             }));
    http.Post(
        "/_control/player", control([this](auto&, const json& b) {
            return store.change([&](GameState& s) -> json {
                std::string token = fromLenientUtf8(b.value("userToken", ""));
                if (token.empty() && b.contains("deviceToken")) {
                    const auto it = s.byDevice.find(fromLenientUtf8(b.at("deviceToken").get<std::string>()));
                    if (it != s.byDevice.end()) token = it->second;
                }
                if (token.empty())
                    throw std::invalid_argument("name the player with userToken (or a known deviceToken)");
                auto it = s.players.find(token);
                Player p = it == s.players.end() ? s.config.newPlayer : it->second;
                if (it == s.players.end() && !b.contains("fake")) p.fake = true;
                mergePlayer(p, b);
                p.userToken = token;
                if (it != s.players.end() && it->second.deviceToken != p.deviceToken)
                    s.byDevice.erase(it->second.deviceToken);
                if (!p.deviceToken.empty()) s.byDevice[p.deviceToken] = token;
                s.players[token] = p;
                return toJson(p);
            });
        }));
    http.Get("/_control/config", control([this](auto&, auto&) {
                 return store.read([](const GameState& s) { return toJson(s.config); });
             }));
    http.Post("/_control/config", control([this](auto&, const json& b) {
                  return store.change([&](GameState& s) {
                      Config c = s.config;
                      mergeConfig(c, b);
                      s.config = c;
                      return toJson(s.config);
                  });
              }));
    auto clockJson = [](const GameState& s) {
        return json{{"date", serverDate(s)}, {"time", serverTime(s)}, {"offsetSeconds", s.clockOffset}};
    };
    http.Get("/_control/clock", control([this, clockJson](auto&, auto&) { return store.read(clockJson); }));
    http.Post("/_control/clock", control([this, clockJson](auto&, const json& b) {
                  return store.change([&](GameState& s) {
                      if (b.contains("date")) {
                          const std::time_t wanted = localTimeFrom(b.at("date").get<std::string>(),
                                                                   b.value("time", std::string("000000")));
                          s.clockOffset = static_cast<std::int64_t>(wanted) - (serverNow(s) - s.clockOffset);
                      }
                      if (b.contains("offsetSeconds"))
                          s.clockOffset = b.at("offsetSeconds").get<std::int64_t>();
                      if (b.contains("advanceSeconds"))
                          s.clockOffset += b.at("advanceSeconds").get<std::int64_t>();
                      return clockJson(s);
                  });
              }));

    // Web faults.
    http.Get("/_control/web/faults", control([this](auto&, auto&) { return faults.list(); }));
    http.Post("/_control/web/fault", control([this](auto&, const json& b) {
                  return json{{"id", faults.add(WebFault::fromJson(b))}};
              }));
    http.Post("/_control/web/clear", control([this, ok](auto&, auto&) {
                  faults.clear();
                  return ok();
              }));
    http.Get("/_control/web/held", control([this](auto&, auto&) { return faults.held(); }));
    http.Post("/_control/web/release", control([this](auto&, const json& b) {
                  return json{{"released", faults.release(b.value("id", std::uint64_t{0}))}};
              }));

    // Match server.
    auto hubCall = [this, control](std::function<json(MatchHub&, const json&)> fn) {
        return control(
            [this, fn](auto&, const json& b) { return match.call([&](MatchHub& h) { return fn(h, b); }); });
    };
    http.Get("/_control/match/sessions", hubCall([](MatchHub& h, auto&) { return h.sessions(); }));
    http.Get("/_control/match/controls", hubCall([](MatchHub& h, auto&) { return h.controls(); }));
    struct Route {
        const char* path;
        void (MatchHub::*fn)(const json&);
    };
    for (const Route r : {Route{"/_control/match/policy", &MatchHub::setPolicy},
                          Route{"/_control/match/options", &MatchHub::setOptions},
                          Route{"/_control/match/delay", &MatchHub::addReplyDelay},
                          Route{"/_control/match/counts", &MatchHub::setCounts},
                          Route{"/_control/match/filter", &MatchHub::addRelayFilter},
                          Route{"/_control/match/inject", &MatchHub::inject},
                          Route{"/_control/match/split", &MatchHub::splitNext},
                          Route{"/_control/match/coalesce", &MatchHub::coalesceNext},
                          Route{"/_control/match/drop", &MatchHub::drop},
                          Route{"/_control/match/peer", &MatchHub::peerSend}}) {
        const auto fn = r.fn;
        http.Post(r.path, hubCall([fn](MatchHub& h, const json& b) {
                      (h.*fn)(b);
                      return json{{"ok", true}};
                  }));
    }
    http.Post("/_control/match/accepting", control([this, ok](auto&, const json& b) {
                  match.setAccepting(b.at("on").get<bool>());
                  return ok();
              }));

    // Journal.
    http.Get("/_control/journal", control([this](const httplib::Request& req, auto&) {
                 const auto since = parseInt32(req.get_param_value("since"));
                 const auto limit = parseInt32(req.get_param_value("limit"));
                 return journal.query(since && *since > 0 ? static_cast<std::uint64_t>(*since) : 0,
                                      limit && *limit > 0 ? static_cast<std::size_t>(*limit) : 10000,
                                      req.get_param_value("kind"));
             }));
    http.Post("/_control/journal/wait", control([this](auto&, const json& b) {
                  const json pattern = b.value("match", json::object());
                  const int timeoutMs = std::clamp(b.value("timeoutMs", 5000), 0, 120000);
                  const auto hit = journal.waitFor([&](const json& e) { return subsetMatch(pattern, e); },
                                                   b.value("since", std::uint64_t{0}),
                                                   std::chrono::milliseconds(timeoutMs));
                  if (!hit) return json{{"found", false}, {"last", journal.lastSeq()}};
                  return json{{"found", true}, {"entry", *hit}};
              }));
    http.Post("/_control/journal/clear", control([this, ok](auto&, auto&) {
                  journal.clear();
                  return ok();
              }));
}

}  // namespace devserver
