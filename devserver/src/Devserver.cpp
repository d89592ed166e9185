/*
 * Builds the parts of the server, connects them and starts and stops them in a fixed order. Impl
 * owns everything; start() opens the state, then the match server, then creates the web and
 * control handlers and opens the HTTP port last. HTTP requests pass through the router to WebApi
 * or ControlRoutes, and both reach the match hub through match.call. stop() runs the other way
 * round, after first shutting down the faults and the journal.
 */
#include "Devserver.h"

#include <iostream>
#include <mutex>
#include <optional>

#include "ControlRoutes.h"
#include "GameState.h"
#include "HttpServer.h"
#include "Journal.h"
#include "MatchServer.h"
#include "WebApi.h"

namespace devserver {

using nlohmann::json;

namespace {

// The replace handler puts U+FFFD in place of invalid UTF-8, where the default would throw. Error
// texts can repeat bytes from the request path, and this call is outside the try block of
// ControlRoutes::handle.
std::string dumpJson(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Keeps an absent header apart from an empty one: a request without Origin is accepted, but an
// empty Origin is refused as not loopback.
std::optional<std::string> header(const httplib::Request& req, const char* name) {
    if (!req.has_header(name)) return std::nullopt;
    return req.get_header_value(name);
}

// The control routes' view of the match server: every call runs on its loop thread.
class MatchAccess : public MatchControl {
  public:
    explicit MatchAccess(MatchServer& match) : match_(match) {}
    json withHub(const std::function<json(MatchHub&)>& fn) override {
        return match_.call([&](MatchHub& hub) { return fn(hub); });
    }
    void setAccepting(bool on) override { match_.setAccepting(on); }
    int port() const override { return match_.port(); }

  private:
    MatchServer& match_;
};

}  // namespace

// The order of the members matters, because they are built top to bottom and destroyed bottom to
// top. options comes before log, which reads it, and match before matchAccess, which refers to it.
// http is last, so it is destroyed before the router and the handlers it serves.
struct Devserver::Impl {
    Options options;
    std::mutex logMutex;
    std::function<void(const std::string&)> log;
    Journal journal;
    StateStore store;
    WebFaults faults;
    MatchServer match;
    MatchAccess matchAccess{match};
    std::unique_ptr<WebApi> web;
    std::unique_ptr<ControlRoutes> control;
    HttpRouter router;
    std::unique_ptr<HttpServer> http;
    bool started = false;

    explicit Impl(Options o)
        : options(std::move(o)),
          log(makeLog()),
          journal(options.journalMaxEntries, options.journalMaxBytes),
          store(options.statePath),
          match(journal, [this](const std::string& line) { log(line); }) {}

    std::function<void(const std::string&)> makeLog() {
        // A function supplied in the options is used as it is, without logMutex, so it must cope
        // with calls from several threads itself.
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
    return impl_->http ? impl_->http->port() : 0;
}
int Devserver::matchPort() const {
    return impl_->match.port();
}

// The steps run from what others depend on to what depends on them. error is filled by the step
// that failed, while failure, which may be null, tells the kind.
bool Devserver::start(std::string* error, StartFailure* failure) {
    Impl& m = *impl_;
    auto failed = [&](StartFailure why) {
        if (failure) *failure = why;
        return false;
    };
    switch (m.store.open(error)) {
        case StateStore::OpenResult::Ok:
            break;
        case StateStore::OpenResult::InUse:
            return failed(StartFailure::StateInUse);
        default:
            return failed(StartFailure::State);
    }
    if (!m.match.start(m.options.host, m.options.matchPort, error)) return failed(StartFailure::Listen);
    m.web = std::make_unique<WebApi>(
        m.store, m.journal, m.faults, m.options.cipher,
        [&m](const std::string& token) {
            // A failed call into the match server counts as "no channel", so the web request can
            // still be answered.
            try {
                return m.match.call([&](MatchHub& hub) { return hub.channelOf(token); });
            } catch (const std::exception&) {
                return std::optional<std::int32_t>();
            }
        },
        m.log);
    m.control = std::make_unique<ControlRoutes>(
        m.store, m.journal, m.faults, m.matchAccess, [&m] { return m.http ? m.http->port() : 0; }, m.log);
    m.routes();
    // The HTTP server starts after both handlers exist and the routes are registered; a request
    // arriving earlier would reach a null web or control.
    m.http = std::make_unique<HttpServer>(m.router, m.options.http, m.log);
    if (!m.http->start(m.options.host, m.options.webPort, error)) {
        // started is still false here, so the later stop() would return at once; the match server
        // must be stopped on the spot.
        m.match.stop();
        return failed(StartFailure::Listen);
    }
    m.started = true;
    if (failure) *failure = StartFailure::None;
    return true;
}

void Devserver::stop() {
    Impl& m = *impl_;
    if (!m.started) return;
    m.started = false;
    // These two come before http->stop() because a journal wait can occupy an HTTP thread for up
    // to two minutes. The match server stops after HTTP because request handlers call into it.
    m.faults.shutdown();
    m.journal.shutdown();
    m.http->stop();
    m.match.stop();
    const std::string saveError = m.store.lastSaveError();
    if (!saveError.empty()) m.log("state file: " + saveError);
}

void Devserver::Impl::routes() {
    router.Post(R"(/tz/view/api/([^/]*))", [this](const httplib::Request& req, httplib::Response& res) {
        const WebOutcome out = web->handle(req.matches[1], req.body);
        // The response announces 64 bytes, but the provider returns false on its first call, which
        // makes httplib abandon the body.
        if (out.closeWithoutBody) {
            // The head goes out, then the connection drops before any body byte.
            res.set_content_provider(64, "text/plain",
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            HttpServer::dropAfterHead();
            return;
        }
        res.status = out.status;
        if (!out.error.empty()) res.set_header("X-Devserver-Error", out.error);
        res.set_content(out.body, "text/plain");
    });

    auto handleControl = [this](const httplib::Request& req, httplib::Response& res) {
        ControlRequest request;
        request.method = req.method;
        request.path = req.path;
        // The query is taken from the raw target because parseQuery does its own decoding; text
        // already decoded would be decoded twice, and an encoded '&' would split a value.
        if (const auto q = req.target.find('?'); q != std::string::npos)
            request.query = req.target.substr(q + 1);
        request.host = header(req, "Host");
        request.origin = header(req, "Origin");
        request.contentType = header(req, "Content-Type");
        request.body = req.body;
        const ControlReply reply = control->handle(request);
        res.status = reply.status;
        res.set_content(dumpJson(reply.body), "application/json");
    };
    router.Get(R"(/_control/.*)", handleControl);
    router.Post(R"(/_control/.*)", handleControl);
}

}  // namespace devserver
