// The match server's sockets: one loop thread with epoll, non-blocking sockets with TCP_NODELAY,
// every record written with one write, and the hub's rules run on that thread only. Out of file
// descriptors, it stops accepting for a moment (AcceptPause.h) rather than spin on the listener.
// A wake-up costs the same however many sessions are held: the loop touches only the sockets
// epoll names and the few connections whose writes a split holds back until a given time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "AcceptPause.h"
#include "MatchHub.h"

namespace devserver {

class MatchServer : public MatchTransport {
  public:
    using Log = std::function<void(const std::string&)>;

    MatchServer(Journal& journal, Log log);
    ~MatchServer() override;

    // Binds host:port (0 picks a free port) and starts the loop thread.
    bool start(const std::string& host, int port, std::string* error);
    void stop();
    int port() const { return port_; }

    // Runs f(hub) on the loop thread and returns its result (exceptions are passed on).
    template <typename F>
    auto call(F&& f) -> std::invoke_result_t<F, MatchHub&> {
        using R = std::invoke_result_t<F, MatchHub&>;
        auto task = std::make_shared<std::packaged_task<R()>>([&f, this] { return f(*hub_); });
        auto result = task->get_future();
        if (!post([task] { (*task)(); })) throw std::runtime_error("the match server is not running");
        return result.get();
    }

    // Refuse connections (as if the server were down) or accept them again on the same port.
    void setAccepting(bool on);

    // Queued bytes beyond which a client that does not read is dropped.
    static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;

  private:
    struct Chunk {
        std::string bytes;
        std::size_t offset = 0;
        std::int64_t notBeforeMs = 0;
    };
    struct Connection {
        int fd = -1;
        RecordReader reader;
        std::deque<Chunk> out;
        std::size_t queued = 0;
        bool closeWhenFlushed = false;
        bool reset = false;
        bool wantWrite = false;
        std::int64_t heldUntil = 0;  // its entry in held_, 0: none
    };

  public:
    // MatchTransport: called by the hub on the loop thread only.
    void send(SessionId session, const std::string& bytes, const WriteOptions& options) override;
    void close(SessionId session, bool afterFlush, bool reset) override;
    std::int64_t nowMs() const override;

  private:
    bool post(std::function<void()> fn);
    void loop();
    bool openListener(std::string* error);
    void closeListener();
    void acceptAll();
    void readFrom(SessionId id);
    void flush(SessionId id);
    void updateInterest(SessionId id, Connection& c);
    void flushHeld();  // the held writes whose time has come
    void destroy(SessionId id, const std::string& reason);
    void closeDeferred();

    Journal& journal_;
    Log log_;
    std::unique_ptr<MatchHub> hub_;
    std::string host_;
    int port_ = 0;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex postMutex_;
    std::deque<std::function<void()>> posted_;
    std::unordered_map<SessionId, Connection> connections_;
    // Connections whose next write waits for its time (a split's second part), by that time.
    std::set<std::pair<std::int64_t, SessionId>> held_;
    std::deque<std::pair<SessionId, std::string>> toDestroy_;
    SessionId nextId_ = 1;
    AcceptPause acceptPause_;  // out of descriptors: accepts stop for a moment
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace devserver
