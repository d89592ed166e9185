// The control surface under "/_control/": every route over the state, the web faults, the journal
// and the match server, with no socket of its own (the HTTP front end and the fuzzer both call
// handle()). Only loopback callers are answered: the Host header must name localhost, 127.0.0.1 or
// [::1] (any port) and an Origin header, when sent, a loopback origin (403 otherwise), which
// keeps web pages out, DNS rebinding included; a body must be application/json (415 otherwise),
// which a cross-site form or text/plain post cannot be. Each request is checked whole before
// anything changes; a refusal is HTTP 400 {"error": "..."}.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "GameState.h"
#include "Journal.h"
#include "MatchHub.h"
#include "WebApi.h"

namespace devserver {

struct ControlRequest {
    std::string method;                                    // "GET" or "POST"
    std::string path;                                      // "/_control/...", without the query
    std::string query;                                     // the raw (percent-encoded) text after '?'
    std::optional<std::string> host, origin, contentType;  // the headers, when sent
    std::string body;
};

struct ControlReply {
    int status = 200;
    nlohmann::json body;  // {"error": "..."} unless the status is 200
};

// What the routes need of the match server. The server runs withHub on its loop thread.
class MatchControl {
  public:
    virtual ~MatchControl() = default;
    virtual nlohmann::json withHub(const std::function<nlohmann::json(MatchHub&)>& fn) = 0;
    virtual void setAccepting(bool on) = 0;
    virtual int port() const = 0;
};

class ControlRoutes {
  public:
    using Log = std::function<void(const std::string&)>;

    ControlRoutes(StateStore& store, Journal& journal, WebFaults& faults, MatchControl& match,
                  std::function<int()> webPort, Log log);

    ControlReply handle(const ControlRequest& request);

    // The longest a journal wait really blocks, whatever the request asks (the fuzzer sets 0).
    void capWaits(std::chrono::milliseconds cap) { waitCap_ = cap; }

    // "localhost", "127.0.0.1" or "[::1]", each optionally with ":port" (ASCII case ignored).
    static bool isLoopbackHost(std::string_view host);
    // "http://" or "https://" and a loopback host as above.
    static bool isLoopbackOrigin(std::string_view origin);
    // The media type, without parameters, is application/json (case ignored).
    static bool isJsonContentType(std::string_view contentType);

  private:
    using Query = std::map<std::string, std::string>;
    nlohmann::json route(const std::string& method, const std::string& path, const Query& query,
                         const nlohmann::json& body, bool& found);

    StateStore& store_;
    Journal& journal_;
    WebFaults& faults_;
    MatchControl& match_;
    std::function<int()> webPort_;
    Log log_;
    std::chrono::milliseconds waitCap_{std::chrono::milliseconds::max()};
};

}  // namespace devserver
