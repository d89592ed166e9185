// Client side of quillet-devserver for end-to-end tests: start the program on free ports and
// drive its control surface ("/_control/..." on the web port, JSON both ways).
//
//   devserver::DevserverProcess server;            // the program built with this tree
//   if (!server.start(&error)) ...                 // waits for "ready web=PORT match=PORT"
//   devserver::ControlClient control(server.webPort());
//   control.addWebFault({{"endpoint", "proc.php"}, {"kind", "result"}, {"result", "101"}});
//   auto fee = control.waitFor({{"kind", "web"}, {"path", "proc.php"}, {"request", {{"PROC_STATE", "3"}}}});
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace devserver {

class ControlError : public std::runtime_error {
  public:
    ControlError(int status, const std::string& what) : std::runtime_error(what), status_(status) {}
    int status() const { return status_; }  // HTTP status, 0 when the server could not be reached

  private:
    int status_;
};

class DevserverProcess {
  public:
    struct Config {
        std::string program;  // empty: the quillet-devserver built with this tree
        int webPort = 0;      // 0: a free port
        int matchPort = 0;
        std::string statePath;                  // empty: in memory
        std::optional<std::string> key, ivHex;  // unset: the build's defaults
        std::string logPath;                    // empty: the server's log goes to our stderr
        std::vector<std::string> extraArgs;
    };

    DevserverProcess();
    explicit DevserverProcess(Config config);
    ~DevserverProcess();
    DevserverProcess(const DevserverProcess&) = delete;
    DevserverProcess& operator=(const DevserverProcess&) = delete;

    // Starts the program and waits for its ready line.
    bool start(std::string* error, int timeoutMs = 10000);
    // SIGTERM, then SIGKILL after timeoutMs; returns the exit status (-1 when it was killed).
    int stop(int timeoutMs = 5000);
    // SIGKILL at once (a crash, as far as the state file is concerned).
    void kill();
    bool running() const { return pid_ > 0; }

    pid_t pid() const { return pid_; }
    int webPort() const { return webPort_; }
    int matchPort() const { return matchPort_; }
    std::string webUrl() const;        // "http://127.0.0.1:PORT", the game's web-API setting
    std::string matchAddress() const;  // "127.0.0.1:PORT", the game's match-server setting

    static std::string defaultProgram();

  private:
    Config config_;
    pid_t pid_ = -1;
    int webPort_ = 0;
    int matchPort_ = 0;
};

class ControlClient {
  public:
    explicit ControlClient(int webPort, std::string host = "127.0.0.1");

    nlohmann::json get(const std::string& path);
    nlohmann::json post(const std::string& path, const nlohmann::json& body = nlohmann::json::object());

    nlohmann::json health();
    // Clears every forced fault, policy, delay and filter (and the journal when asked).
    void reset(bool clearJournal = false);

    // State.
    nlohmann::json players();
    nlohmann::json player(const std::string& userToken);
    nlohmann::json playerByDevice(const std::string& deviceToken);
    // Merges the given fields into the player (created when new; new ones are fake peers unless
    // "fake": false). Name it with "userToken" or a known "deviceToken".
    nlohmann::json setPlayer(const nlohmann::json& fields);
    nlohmann::json config();
    nlohmann::json setConfig(const nlohmann::json& fields);
    nlohmann::json clock();
    nlohmann::json setClock(const std::string& date, const std::string& time);  // "yyyymmdd", "hhmmss"
    nlohmann::json advanceClock(std::int64_t seconds);

    // Web faults (see devserver/README.md for the fields).
    std::uint64_t addWebFault(const nlohmann::json& fault);
    void clearWebFaults();
    nlohmann::json heldRequests();
    int release(std::uint64_t holdId = 0);  // 0: every held request

    // Match server.
    nlohmann::json sessions();
    void setMatchPolicy(const nlohmann::json& policy);
    void setMatchOptions(const nlohmann::json& options);
    void delayMatchReply(const nlohmann::json& delay);
    void setOnlineCounts(const nlohmann::json& counts);
    void addRelayFilter(const nlohmann::json& filter);
    void inject(const nlohmann::json& what);
    void splitNextRecord(const nlohmann::json& what);
    void coalesceNextRecords(const nlohmann::json& what);
    void dropSession(const nlohmann::json& what);
    void peerSend(const nlohmann::json& what);
    void setAccepting(bool on);

    // Journal.
    nlohmann::json journal(std::uint64_t since = 0, const std::string& kind = "");
    // The first entry from seq `since` on that contains every member of `match`.
    std::optional<nlohmann::json> waitFor(const nlohmann::json& match, std::uint64_t since = 0,
                                          int timeoutMs = 5000);
    std::uint64_t lastSeq();

  private:
    std::string host_;
    int port_;
};

}  // namespace devserver
