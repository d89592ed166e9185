// The seven endpoints under "/tz/view/api/", over the state model, with the faults a test asked for.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Codec.h"
#include "GameState.h"
#include "Journal.h"

namespace pugi {
class xml_document;
}

namespace devserver {

// Limits of what a control request may ask of the faults.
constexpr std::size_t kMaxFaultBodyBytes = 256 * 1024;  // a forced body, or the XML of one
constexpr std::size_t kMaxFaultOps = 256;

// One forced misbehaviour of an endpoint, matched in the order the faults were added.
struct WebFault {
    std::uint64_t id = 0;
    std::string endpoint;  // file name such as "proc.php", or "*" for every endpoint
    std::optional<std::int32_t> procState;
    std::optional<std::int32_t> procType;
    int remaining = 1;  // replies still to spoil
    bool sticky = false;
    // "result", "status", "empty", "body", "delay", "hold", "noanswer", "close", "elements"
    std::string kind;
    std::string result;  // kind "result": the RESULT_CODE text
    bool withState = true;
    int status = 500;    // kind "status"
    std::string body;    // kind "body": the body bytes as sent
    int delayMs = 0;     // before any reply (every kind)
    nlohmann::json ops;  // kind "elements": [{"op": "set"|"remove"|"append", "path", "text"|"xml", "all"}]

    // Reads a control request (ranges in the README); throws std::invalid_argument with a
    // readable reason.
    static WebFault fromJson(const nlohmann::json& j);
    nlohmann::json toJson() const;
};

class WebFaults {
  public:
    std::uint64_t add(WebFault fault);
    std::optional<WebFault> take(const std::string& endpoint, const JsonFields& fields);
    void clear();
    nlohmann::json list() const;

    // Held requests wait here until released (or until the server stops).
    std::uint64_t beginHold(nlohmann::json info);
    bool waitHold(std::uint64_t id, std::chrono::milliseconds limit);  // false when stopping
    void endHold(std::uint64_t id);
    int release(std::uint64_t id);  // 0 releases every held request; returns how many
    nlohmann::json held() const;

    bool sleep(std::chrono::milliseconds duration);  // false when stopping
    void shutdown();

  private:
    struct Hold {
        nlohmann::json info;
        bool released = false;
    };
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<WebFault> faults_;
    std::map<std::uint64_t, Hold> holds_;
    std::uint64_t nextId_ = 1;
    bool stopping_ = false;
};

struct WebOutcome {
    int status = 200;
    std::string body;
    bool closeWithoutBody = false;  // send the head, then drop the connection
    std::string error;              // for the error header of a refused request
};

class WebApi {
  public:
    using ChannelOf = std::function<std::optional<std::int32_t>(const std::string& userToken)>;
    using Log = std::function<void(const std::string&)>;

    WebApi(StateStore& store, Journal& journal, WebFaults& faults, CipherSettings cipher, ChannelOf channelOf,
           Log log);

    static bool isEndpoint(const std::string& file);

    // One request to "/tz/view/api/<file>". May block for a delay or a hold.
    WebOutcome handle(const std::string& file, const std::string& body);

  private:
    std::string handleEndpoint(const std::string& file, const JsonFields& f, const WebFault* fault,
                               nlohmann::json& entry);

    StateStore& store_;
    Journal& journal_;
    WebFaults& faults_;
    CipherSettings cipher_;
    ChannelOf channelOf_;
    Log log_;
};

// The rules of one "proc.php" transaction on a player (exposed for the unit tests).
struct ProcRequest {
    std::int32_t type = 0, value = 0, value2 = 0, state = 0;
    std::string userId;
    std::optional<std::int32_t> channelCode;  // the player's match-server channel code, when known
};
struct ProcResult {
    std::string code = "100";        // "100" carried out, "101" refused, "102" malformed
    std::vector<std::string> notes;  // values that do not fit the server's tables
};
ProcResult applyProc(const Config& config, Player& player, const ProcRequest& request);

// Quest kind 2 follows the level.
void refreshLevelQuest(Player& player);

}  // namespace devserver
