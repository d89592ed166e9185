/*
 * Serves match clients over TCP from one epoll loop thread. Each accepted socket gets a numeric
 * session id; its bytes are cut into records for the hub, whose answers come back through send and
 * close on the same thread. Other threads hand work to the loop with post, which queues a job
 * under postMutex_ and wakes the loop through an eventfd. Closes that the hub or a failed write
 * asks for wait in toDestroy_ until closeDeferred runs between steps, so no connection is erased
 * under a caller still using it.
 */
#include "MatchServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace devserver {

namespace {

// Epoll hands back one 64-bit number per event. Session ids count up from 1, which leaves 0 and
// the all-ones value free for the listener and the wake descriptor.
constexpr std::uint64_t kListenTag = 0;
constexpr std::uint64_t kWakeTag = ~std::uint64_t{0};

}  // namespace

// Members are initialised in declaration order: the hub gets the member log_ because the parameter
// is already moved from, and start_ comes last, so the hub's constructor must not ask for nowMs.
MatchServer::MatchServer(Journal& journal, Log log)
    : journal_(journal), log_(std::move(log)), hub_(std::make_unique<MatchHub>(*this, journal_, log_)) {}

MatchServer::~MatchServer() {
    stop();
}

std::int64_t MatchServer::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
        .count();
}

bool MatchServer::openListener(std::string* error) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        if (error) *error = std::string("match server socket: ") + std::strerror(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (::inet_pton(AF_INET, host_.c_str(), &addr.sin_addr) != 1) {
        if (error) *error = "match server: \"" + host_ + "\" is not an IPv4 address";
        closeListener();
        return false;
    }
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 512) != 0) {
        if (error) *error = "match server port " + std::to_string(port_) + ": " + std::strerror(errno);
        closeListener();
        return false;
    }
    // With port 0 the kernel picks the port. Reading it back into port_ lets port() report it and
    // makes a later reopen bind the same one.
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // During an accept pause the listener stays out of epoll; loop adds it when the pause ends.
    if (epollFd_ >= 0 && !acceptPause_.paused()) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kListenTag;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    }
    return true;
}

void MatchServer::closeListener() {
    if (listenFd_ < 0) return;
    if (epollFd_ >= 0) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
    ::close(listenFd_);
    listenFd_ = -1;
}

// On failure the descriptors opened so far stay in their fields, and stop, which the destructor
// also calls, closes them.
bool MatchServer::start(const std::string& host, int port, std::string* error) {
    host_ = host;
    port_ = port;
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) {
        if (error) *error = std::string("match server: ") + std::strerror(errno);
        return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeTag;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
    if (!openListener(error)) return false;
    // Set before the thread exists, since loop would otherwise see false and end at once.
    running_ = true;
    thread_ = std::thread([this] { loop(); });
    return true;
}

// Joins the loop first; after that no other thread uses the connections, so they are closed here
// without a lock and without onClosed reaching the hub. A repeated call finds no thread and no
// descriptors left.
void MatchServer::stop() {
    if (thread_.joinable()) {
        {
            // Clearing the flag under the lock means a concurrent post either queued its job in
            // time for the loop's last sweep or sees false and refuses. Otherwise a job could land
            // after the sweep and its call would wait forever.
            std::lock_guard lock(postMutex_);
            running_ = false;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    for (auto& [id, c] : connections_) ::close(c.fd);
    connections_.clear();
    held_.clear();
    closeListener();
    if (epollFd_ >= 0) ::close(epollFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    epollFd_ = wakeFd_ = -1;
}

bool MatchServer::post(std::function<void()> fn) {
    {
        std::lock_guard lock(postMutex_);
        if (!running_) return false;
        posted_.push_back(std::move(fn));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    return true;
}

// Goes through call, so it blocks until the loop has done the work and must not be used on the
// loop thread, which would wait for itself. A failed reopen is thrown to the caller; open sessions
// are untouched.
void MatchServer::setAccepting(bool on) {
    call([this, on](MatchHub&) {
        if (!on && listenFd_ >= 0) {
            closeListener();
            log_("match server: refusing connections");
        } else if (on && listenFd_ < 0) {
            std::string error;
            if (!openListener(&error)) throw std::runtime_error(error);
            log_("match server: accepting connections again");
        }
        return 0;
    });
}

void MatchServer::loop() {
    epoll_event events[64];
    while (running_) {
        int timeout = -1;
        const std::int64_t now = nowMs();
        // Keeps the shortest wait, where -1 means sleep until an event. With now at 1000, due
        // times 1250 and 1040 give 250, then 40; an overdue 900 gives 0.
        auto consider = [&](std::int64_t due) {
            const int wait = static_cast<int>(std::max<std::int64_t>(0, due - now));
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        };
        if (auto due = hub_->nextTimerMs()) consider(*due);
        if (acceptPause_.paused()) consider(acceptPause_.resumeAtMs());
        if (!held_.empty()) consider(held_.begin()->first);
        const int n = ::epoll_wait(epollFd_, events, 64, timeout);
        if (n < 0 && errno != EINTR) {
            log_(std::string("match server: epoll: ") + std::strerror(errno));
            break;
        }
        for (int i = 0; i < n; ++i) {
            const std::uint64_t tag = events[i].data.u64;
            if (tag == kWakeTag) {
                // Reading resets the eventfd counter; left unread, it would be reported again
                // every round.
                std::uint64_t count;
                [[maybe_unused]] auto r = ::read(wakeFd_, &count, sizeof count);
                continue;
            }
            if (tag == kListenTag) {
                acceptAll();
                continue;
            }
            // Errors and hang-ups also go to readFrom, where recv returns the cause and the
            // connection is destroyed. Hence the check before flush.
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP)) readFrom(tag);
            if ((events[i].events & EPOLLOUT) && connections_.count(tag)) flush(tag);
            closeDeferred();
        }
        std::deque<std::function<void()>> jobs;
        {
            // Swapping the queue out lets jobs run without the lock, so a job may post another
            // one; that one runs next round.
            std::lock_guard lock(postMutex_);
            jobs.swap(posted_);
        }
        for (auto& job : jobs) {
            job();
            closeDeferred();
        }
        hub_->runTimers(nowMs());
        closeDeferred();
        if (acceptPause_.paused() && acceptPause_.resumeAtMs() <= nowMs()) {
            acceptPause_.resume();
            if (listenFd_ >= 0) {
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.u64 = kListenTag;
                ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
            }
        }
        flushHeld();
        closeDeferred();
    }
    // Wake anything still waiting on a call.
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard lock(postMutex_);
        jobs.swap(posted_);
    }
    for (auto& job : jobs) job();
}

void MatchServer::acceptAll() {
    for (;;) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        const int fd =
            ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == EINTR) continue;
            // A listener with clients still waiting would be reported every round, so it leaves
            // epoll for the pause.
            if (acceptPause_.onFailure(errno, nowMs(), log_, "match server")) {
                ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
                return;
            }
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Ids are not reused, so a late event or deferred close for a dead session finds nothing
        // in the map.
        const SessionId id = nextId_++;
        Connection& c = connections_[id];
        c.fd = fd;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.u64 = id;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
        char ip[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
        // Called last, because the hub may send at once, and that needs the map entry and the
        // epoll registration.
        hub_->onOpen(id, std::string(ip) + ":" + std::to_string(ntohs(addr.sin_port)));
    }
}

// Takes at most 16 reads of 4096 bytes, 64 KiB, per event. Epoll is level-triggered here, so
// anything left in the socket is reported again next round.
void MatchServer::readFrom(SessionId id) {
    // Bounded per wake-up so that one flooding client cannot starve the others.
    for (int round = 0; round < 16; ++round) {
        auto it = connections_.find(id);
        if (it == connections_.end() || it->second.fd < 0) return;
        std::uint8_t buf[4096];
        const ssize_t n = ::recv(it->second.fd, buf, sizeof buf, 0);
        if (n == 0) {
            destroy(id, it->second.reader.pendingBytes() ? "client closed mid-record" : "client closed");
            return;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == EINTR) continue;
            destroy(id, std::string("read error: ") + std::strerror(errno));
            return;
        }
        // The hub neither opens nor destroys a connection from here (closes wait in toDestroy_),
        // so the connection stays put while its records are handled.
        Connection& c = it->second;
        c.reader.feed(buf, static_cast<std::size_t>(n));
        RecordBytes record;
        while (c.reader.next(record)) {
            hub_->onRecord(id, record);
            // Once a close after flushing is pending, the client's remaining records are ignored.
            if (c.closeWhenFlushed) return;
        }
    }
}

void MatchServer::send(SessionId id, const std::string& bytes, const WriteOptions& options) {
    auto it = connections_.find(id);
    if (it == connections_.end() || it->second.fd < 0) return;
    Connection& c = it->second;
    // The close is deferred because the hub is usually the caller, and destroying here would call
    // its onClosed in the middle of its own work.
    if (c.queued + bytes.size() > kMaxQueuedBytes) {
        log_("match session " + std::to_string(id) + ": the client is not reading; closing");
        toDestroy_.emplace_back(id, "client not reading");
        return;
    }
    const std::int64_t now = nowMs();
    // A 100-byte record with splitAt 30 and gapMs 200, sent at 5000, becomes 30 bytes due at 5000
    // and 70 due at 5200. Later sends queue behind the held part, which keeps the byte order.
    if (options.splitAt > 0 && options.splitAt < bytes.size()) {
        c.out.push_back({bytes.substr(0, options.splitAt), 0, now});
        c.out.push_back({bytes.substr(options.splitAt), 0, now + options.gapMs});
    } else {
        c.out.push_back({bytes, 0, now});
    }
    c.queued += bytes.size();
    flush(id);
}

void MatchServer::flush(SessionId id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    const std::int64_t now = nowMs();
    while (!c.out.empty() && c.out.front().notBeforeMs <= now) {
        Chunk& chunk = c.out.front();
        // MSG_NOSIGNAL turns a write to a vanished client into an error instead of a SIGPIPE that
        // could end the process.
        const ssize_t n =
            ::send(c.fd, chunk.bytes.data() + chunk.offset, chunk.bytes.size() - chunk.offset, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EINTR) continue;
            toDestroy_.emplace_back(id, std::string("write error: ") + std::strerror(errno));
            return;
        }
        chunk.offset += static_cast<std::size_t>(n);
        c.queued -= static_cast<std::size_t>(n);
        // A short write means the socket buffer is full; updateInterest then asks for EPOLLOUT to
        // continue from offset.
        if (chunk.offset < chunk.bytes.size()) break;
        c.out.pop_front();
    }
    if (c.out.empty() && c.closeWhenFlushed) {
        toDestroy_.emplace_back(id, "closed by the server");
        return;
    }
    updateInterest(id, c);
}

void MatchServer::flushHeld() {
    const std::int64_t now = nowMs();
    while (!held_.empty() && held_.begin()->first <= now) {
        const SessionId id = held_.begin()->second;
        // The entry and heldUntil are cleared together before flush, whose updateInterest may file
        // a new time for the next chunk.
        held_.erase(held_.begin());
        const auto it = connections_.find(id);
        if (it == connections_.end()) continue;
        it->second.heldUntil = 0;
        // Waiting for room in the socket instead: EPOLLOUT flushes it.
        if (!it->second.wantWrite) flush(id);
    }
}

// Picks what wakes the connection next: nothing when out is empty, EPOLLOUT when the front chunk
// is due, or an entry in held_ when it is due later. Asking for EPOLLOUT during a hold would make
// a writable socket wake the loop continuously.
void MatchServer::updateInterest(SessionId id, Connection& c) {
    const std::int64_t now = nowMs();
    const std::int64_t heldUntil =
        c.out.empty() || c.out.front().notBeforeMs <= now ? 0 : c.out.front().notBeforeMs;
    if (heldUntil != c.heldUntil) {
        if (c.heldUntil) held_.erase({c.heldUntil, id});
        if (heldUntil) held_.emplace(heldUntil, id);
        c.heldUntil = heldUntil;
    }
    const bool want = !c.out.empty() && c.out.front().notBeforeMs <= now;
    if (want == c.wantWrite) return;
    c.wantWrite = want;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | (want ? EPOLLOUT : 0u);
    ev.data.u64 = id;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
}

// The reset flag is kept for destroy. Asking twice is harmless, since destroy ignores an id that
// is already gone.
void MatchServer::close(SessionId id, bool afterFlush, bool reset) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    it->second.reset = reset;
    if (afterFlush && !it->second.out.empty()) {
        it->second.closeWhenFlushed = true;
        return;
    }
    toDestroy_.emplace_back(id, reset ? "reset by the server" : "closed by the server");
}

void MatchServer::closeDeferred() {
    while (!toDestroy_.empty()) {
        // Copied and popped before destroy, because onClosed may lead the hub to close further
        // sessions and append here; the loop takes those too.
        auto [id, reason] = toDestroy_.front();
        toDestroy_.pop_front();
        destroy(id, reason);
    }
}

void MatchServer::destroy(SessionId id, const std::string& reason) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    const int fd = it->second.fd;
    if (it->second.reset) {
        // Lingering with a zero timeout makes close drop unsent data and send an RST instead of a
        // FIN.
        linger lg{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    if (it->second.heldUntil) held_.erase({it->second.heldUntil, id});
    // Erased before the hub is told, so a send or close it makes for this id does nothing.
    connections_.erase(it);
    hub_->onClosed(id, reason);
}

}  // namespace devserver
