/*
 * Runs the devserver program as a child process and drives it over HTTP. DevserverProcess::start
 * forks and execs it, then reads its standard output through a pipe until a line reports the two
 * ports; stop, kill and the destructor end the child and reap it. ControlClient works from a host
 * and the web port alone: its methods build a path and, for posts, a JSON body, and reply turns
 * the HTTP result into JSON or a ControlError.
 */
#include "DevserverClient.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace devserver {

using nlohmann::json;

// ---- process ------------------------------------------------------------------------------------

DevserverProcess::DevserverProcess() : DevserverProcess(Config{}) {}

DevserverProcess::DevserverProcess(Config config) : config_(std::move(config)) {}

DevserverProcess::~DevserverProcess() {
    if (pid_ > 0) stop();
}

std::string DevserverProcess::defaultProgram() {
#ifdef QUILLET_DEVSERVER_PATH
    return QUILLET_DEVSERVER_PATH;
#else
    return "quillet-devserver";
#endif
}

// Meaningful once start has succeeded, because the port is read from the child's ready line, not
// from the config.
std::string DevserverProcess::webUrl() const {
    return "http://127.0.0.1:" + std::to_string(webPort_);
}

std::string DevserverProcess::matchAddress() const {
    return "127.0.0.1:" + std::to_string(matchPort_);
}

bool DevserverProcess::start(std::string* error, int timeoutMs) {
    std::vector<std::string> args = {config_.program.empty() ? defaultProgram() : config_.program,
                                     "--web-port", std::to_string(config_.webPort), "--match-port",
                                     std::to_string(config_.matchPort)};
    if (!config_.statePath.empty()) args.insert(args.end(), {"--state", config_.statePath});
    // The key and IV are optionals: one that is set but empty still passes its flag, whereas an
    // empty statePath drops --state.
    if (config_.key) args.insert(args.end(), {"--key", *config_.key});
    if (config_.ivHex) args.insert(args.end(), {"--iv", *config_.ivHex});
    args.insert(args.end(), config_.extraArgs.begin(), config_.extraArgs.end());

    int out[2];
    // O_CLOEXEC closes both pipe ends in the child at exec. The dup2 copy on its standard output
    // does not inherit the flag, so that one stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        if (error) *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // These pointers lead into the strings of args, so args must not change from here on. execv
    // needs the closing null.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (error) *error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        if (!config_.logPath.empty()) {
            const int log = ::open(config_.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) ::dup2(log, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        // Reached only when execv fails, as success replaces this process image. _exit then leaves
        // without running the parent's atexit handlers or static destructors in the forked copy.
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(out[1]);
    pid_ = pid;

    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ready = false;
    while (!ready) {
        // The remaining time is worked out again for each byte, so timeoutMs bounds the whole wait
        // and a slowly printing child cannot extend it.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd p{out[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char c;
        const ssize_t n = ::read(out[0], &c, 1);
        // A result of 0 is end of file: the child has gone without reporting ready. It can be seen
        // only because the parent closed its own write end after the fork.
        if (n <= 0) break;
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        // Both numbers must parse: "ready web=8080 match=9000" returns 2 and fills the ports,
        // while other output is dropped and reading goes on with the next line.
        ready = std::sscanf(line.c_str(), "ready web=%d match=%d", &webPort_, &matchPort_) == 2;
        line.clear();
    }
    ::close(out[0]);
    if (!ready) {
        if (error) *error = "quillet-devserver did not report ready";
        // Reaps the child and resets pid_, so a failed start leaves nothing running.
        kill();
        return false;
    }
    return true;
}

// Gives the child's own exit code if it ends in time after SIGTERM. The result is -1 if nothing
// was running, if a signal ended the child, or if the timeout passed and SIGKILL was needed.
int DevserverProcess::stop(int timeoutMs) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which leads to the deadline check and
        // another try 5 ms later.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void DevserverProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Once reaped, the process number may be given to another process, so it must not be signalled
    // again.
    pid_ = -1;
}

// ---- control ------------------------------------------------------------------------------------

ControlClient::ControlClient(int webPort, std::string host) : host_(std::move(host)), port_(webPort) {}

namespace {

// Status 0 marks a request that got no HTTP response. The status is checked before the JSON, so an
// error with a plain text body still reports that text; a 404 with {"error":"no player"} ends its
// message in "no player".
json reply(const httplib::Result& r, const std::string& path) {
    if (!r) throw ControlError(0, "devserver control " + path + ": " + httplib::to_string(r.error()));
    json body = json::parse(r->body, nullptr, false);
    if (r->status != 200) {
        const std::string why = body.is_object() ? body.value("error", r->body) : r->body;
        throw ControlError(r->status, "devserver control " + path + ": " + why);
    }
    if (body.is_discarded())
        throw ControlError(r->status, "devserver control " + path + ": reply is not JSON");
    return body;
}

}  // namespace

json ControlClient::get(const std::string& path) {
    httplib::Client c(host_, port_);
    // If the server sends nothing for 130 seconds, the call fails with status 0, so a longer
    // timeoutMs in waitFor cannot be relied on.
    c.set_read_timeout(130, 0);
    return reply(c.Get(path.c_str()), path);
}

json ControlClient::post(const std::string& path, const json& body) {
    httplib::Client c(host_, port_);
    c.set_read_timeout(130, 0);
    return reply(c.Post(path.c_str(), body.dump(), "application/json"), path);
}

json ControlClient::health() {
    return get("/_control/health");
}
void ControlClient::reset(bool clearJournal) {
    post("/_control/reset", {{"journal", clearJournal}});
}

json ControlClient::players() {
    return get("/_control/players");
}
json ControlClient::player(const std::string& userToken) {
    // Encoding keeps the token a single parameter: "a&b" is sent as "a%26b".
    return get("/_control/player?userToken=" + httplib::detail::encode_query_param(userToken));
}
json ControlClient::playerByDevice(const std::string& deviceToken) {
    return get("/_control/player?deviceToken=" + httplib::detail::encode_query_param(deviceToken));
}
json ControlClient::setPlayer(const json& fields) {
    return post("/_control/player", fields);
}
json ControlClient::config() {
    return get("/_control/config");
}
json ControlClient::setConfig(const json& fields) {
    return post("/_control/config", fields);
}
json ControlClient::clock() {
    return get("/_control/clock");
}
json ControlClient::setClock(const std::string& date, const std::string& time) {
    return post("/_control/clock", {{"date", date}, {"time", time}});
}
// Posts to the same path as setClock; only the keys in the body differ.
json ControlClient::advanceClock(std::int64_t seconds) {
    return post("/_control/clock", {{"advanceSeconds", seconds}});
}

// The id is taken with at, so a reply without one throws a JSON exception, not a ControlError.
std::uint64_t ControlClient::addWebFault(const json& fault) {
    return post("/_control/web/fault", fault).at("id").get<std::uint64_t>();
}
void ControlClient::clearWebFaults() {
    post("/_control/web/clear");
}
json ControlClient::heldRequests() {
    return get("/_control/web/held");
}
int ControlClient::release(std::uint64_t holdId) {
    return post("/_control/web/release", {{"id", holdId}}).at("released").get<int>();
}

json ControlClient::sessions() {
    return get("/_control/match/sessions");
}
// The object is sent as given and the reply is dropped, so failure shows only as an exception; the
// other void methods work the same way.
void ControlClient::setMatchPolicy(const json& policy) {
    post("/_control/match/policy", policy);
}
void ControlClient::setMatchOptions(const json& options) {
    post("/_control/match/options", options);
}
void ControlClient::delayMatchReply(const json& delay) {
    post("/_control/match/delay", delay);
}
void ControlClient::setOnlineCounts(const json& counts) {
    post("/_control/match/counts", counts);
}
void ControlClient::addRelayFilter(const json& filter) {
    post("/_control/match/filter", filter);
}
void ControlClient::inject(const json& what) {
    post("/_control/match/inject", what);
}
void ControlClient::splitNextRecord(const json& what) {
    post("/_control/match/split", what);
}
void ControlClient::coalesceNextRecords(const json& what) {
    post("/_control/match/coalesce", what);
}
void ControlClient::dropSession(const json& what) {
    post("/_control/match/drop", what);
}
void ControlClient::peerSend(const json& what) {
    post("/_control/match/peer", what);
}
void ControlClient::setAccepting(bool on) {
    post("/_control/match/accepting", {{"on", on}});
}

json ControlClient::journal(std::uint64_t since, const std::string& kind) {
    std::string path = "/_control/journal?since=" + std::to_string(since);
    // An empty kind leaves the parameter out altogether instead of sending an empty one.
    if (!kind.empty()) path += "&kind=" + httplib::detail::encode_query_param(kind);
    return get(path);
}

std::optional<json> ControlClient::waitFor(const json& match, std::uint64_t since, int timeoutMs) {
    const json r =
        post("/_control/journal/wait", {{"match", match}, {"since", since}, {"timeoutMs", timeoutMs}});
    // nullopt covers only a reply whose "found" is false or absent; transport and HTTP errors
    // still throw.
    if (!r.value("found", false)) return std::nullopt;
    return r.at("entry");
}

std::uint64_t ControlClient::lastSeq() {
    // Uses the wait request with a zero timeout just to read "last", ignoring whether anything
    // matched. The double braces make {"seq": -1} an object; single ones would give an array.
    const json r = post("/_control/journal/wait", {{"match", {{"seq", -1}}}, {"timeoutMs", 0}});
    return r.value("last", std::uint64_t{0});
}

}  // namespace devserver
