// The match server's rules: login, join, pairing per channel code, relays, give-up, leave, the
// online counts, and the test controls. It owns no socket: a transport feeds it whole records and
// carries out what it asks. Everything here runs on the transport's one loop thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Journal.h"
#include "Record.h"

namespace devserver {

using SessionId = std::uint64_t;

class Members;

// Limits of the match controls (the others are shared with the web faults, WebApi.h).
constexpr std::size_t kMaxScriptSteps = 1000;
constexpr std::int64_t kMaxGapMs = 60000;
constexpr std::size_t kMaxInjectBytes = 64 * 1024;

struct WriteOptions {
    std::size_t splitAt = 0;  // > 0: write the first splitAt bytes, the rest gapMs later
    int gapMs = 0;
};

class MatchTransport {
  public:
    virtual ~MatchTransport() = default;
    // One write on the session's socket (normally one whole record).
    virtual void send(SessionId session, const std::string& bytes, const WriteOptions& options) = 0;
    // afterFlush: once every queued write went out; reset: with an RST instead of a FIN.
    virtual void close(SessionId session, bool afterFlush, bool reset) = 0;
    virtual std::int64_t nowMs() const = 0;
};

class MatchHub {
  public:
    using Log = std::function<void(const std::string&)>;

    // A null log writes no log lines (the journal still gets every entry).
    MatchHub(MatchTransport& transport, Journal& journal, Log log);

    // From the transport.
    void onOpen(SessionId session, const std::string& peer);
    void onRecord(SessionId session, const RecordBytes& bytes);
    void onClosed(SessionId session, const std::string& reason);
    std::optional<std::int64_t> nextTimerMs() const;
    void runTimers(std::int64_t nowMs);

    // Controls; each checks the whole request first (ranges in the README) and throws
    // std::invalid_argument with a readable reason, changing nothing.
    void setPolicy(const nlohmann::json& j);
    void setOptions(const nlohmann::json& j);
    void addReplyDelay(const nlohmann::json& j);
    void setCounts(const nlohmann::json& j);
    void addRelayFilter(const nlohmann::json& j);
    void inject(const nlohmann::json& j);
    void splitNext(const nlohmann::json& j);
    void coalesceNext(const nlohmann::json& j);
    void drop(const nlohmann::json& j);
    void peerSend(const nlohmann::json& j);
    void resetControls();
    nlohmann::json sessions() const;
    nlohmann::json controls() const;
    // The channel code of the newest live match session of a user token.
    std::optional<std::int32_t> channelOf(const std::string& token) const;
    std::string onlineCountText() const;

  private:
    enum class Kind { Unknown, Match, Count };
    enum class State { New, LoggedIn, Waiting, Paired, Bot, Alone, Left, Closed };

    struct Session {
        SessionId id = 0;
        std::string peer;
        Kind kind = Kind::Unknown;
        State state = State::New;
        std::string token;
        std::int32_t code = 0;
        std::int32_t knife = 0;
        SessionId partner = 0;    // 0: none
        std::string fakePartner;  // token of the scripted peer it plays
        int playerNumber = 0;
        WriteOptions splitNext;
        bool coalesceNext = false;
        std::string coalesced;  // first record of a coalesced pair, waiting for the second
        std::int64_t openedMs = 0;
    };

    struct ScriptStep {
        std::int64_t atMs = 0;
        std::string action;  // "relay", "leave", "peerGone", "close"
        std::int32_t subtype = 0;
        std::array<float, 4> data{};
    };

    struct FakePeer {
        std::string token;
        std::int32_t knife = 0;
        int sessionPlayer = 2;  // the game's side: 1 or 2
        std::vector<ScriptStep> script;
    };

    struct Policy {
        std::string mode = "auto";  // auto, hold, bot, peer
        bool newcomerIsPlayer1 = false;
        bool waitFirst = false;
        std::optional<FakePeer> peer;
    };

    struct ReplyDelay {
        std::int32_t reply = 0;
        int delayMs = 0;
        bool withhold = false;
        int remaining = 1;
        bool sticky = false;
        std::optional<std::string> token;
    };

    struct RelayFilter {
        std::int32_t subtype = 0;  // 0: every subtype
        std::string action;        // drop, delay, duplicate, rewrite
        int delayMs = 0;
        std::array<std::optional<float>, 4> data;
        int remaining = 1;
        bool sticky = false;
        std::optional<std::string> fromToken;
    };

    Session* find(SessionId id);
    const Session* find(SessionId id) const;
    Session& target(const Members& m);  // "session" (id) or "token"
    void schedule(int delayMs, std::function<void()> fn);
    void journalRecord(const Session& s, const char* dir, const RecordBytes& bytes,
                       const std::string& note = {});
    void event(const Session& s, const std::string& what, nlohmann::json detail = nullptr);
    void sendRecord(Session& s, const Record& r);  // through the reply delays
    void writeRecord(SessionId id, const RecordBytes& bytes);
    void closeSession(Session& s, bool afterFlush, bool reset, const std::string& why);
    void handleLogin(Session& s, const Record& r);
    void handleJoin(Session& s, const Record& r);
    void handleRelay(Session& s, const Record& r, const RecordBytes& bytes);
    void handleLeave(Session& s);
    void handleGiveUp(Session& s);
    void tryPair(std::int32_t code);
    void pair(Session& waiting, Session& newcomer, const Policy& policy);
    void pairWithPeer(Session& s, const FakePeer& peer);
    void runPeerStep(SessionId id, const std::string& peerToken, const ScriptStep& step);
    void partnerGone(Session& s, bool synthesizeLeft);
    void forwardRelay(SessionId from, SessionId to, const Record& out);
    const Policy& policyFor(std::int32_t code) const;  // "auto" unless a test set one
    void removeFromQueue(const Session& s);

    MatchTransport& transport_;
    Journal& journal_;
    Log log_;
    std::map<SessionId, Session> sessions_;
    std::map<std::int32_t, std::deque<SessionId>> queues_;
    std::map<std::int32_t, Policy> policies_;
    std::vector<ReplyDelay> delays_;
    std::vector<RelayFilter> filters_;
    std::map<std::int32_t, std::int32_t> countOverrides_;
    std::optional<std::string> countText_;
    bool peerGoneOnLeave_ = true;
    bool relayLeftOnDrop_ = false;
    struct ClosedSession {
        SessionId id;
        std::string token;
        std::int32_t code;
        std::string reason;
    };
    std::deque<ClosedSession> closed_;  // recent closed sessions, for the session query
    std::multimap<std::int64_t, std::function<void()>> timers_;
};

}  // namespace devserver
