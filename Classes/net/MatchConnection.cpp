#include "net/MatchConnection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace {

std::string systemText(int error) {
    return std::system_category().message(error);
}

// A connect that a signal interrupted goes on in the background: wait for it to finish, then
// ask how it ended. Returns 0 or the error number.
int finishInterruptedConnect(int fd) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, -1) >= 0) break;
        if (errno != EINTR) return errno;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0) return errno;
    return error;
}

}  // namespace

MatchConnection::~MatchConnection() {
    close();
}

bool MatchConnection::open(const std::string& host, int port) {
    if (_fd >= 0) {
        _errorText = "already open";
        return false;
    }
    if (_shutDown) {
        _errorText = "shut down";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0 || !found) {
        _errorText = resolved == EAI_SYSTEM ? systemText(errno) : ::gai_strerror(resolved);
        if (found) ::freeaddrinfo(found);
        return false;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        _errorText = systemText(errno);
        ::freeaddrinfo(found);
        return false;
    }
    int error = ::connect(fd, found->ai_addr, found->ai_addrlen) == 0 ? 0 : errno;
    ::freeaddrinfo(found);
    if (error == EINTR) error = finishInterruptedConnect(fd);
    if (error != 0) {
        _errorText = systemText(error);
        ::close(fd);
        return false;
    }
    return take(fd);
}

bool MatchConnection::adopt(int fd) {
    if (_fd >= 0) {
        _errorText = "already open";
        ::close(fd);
        return false;
    }
    return take(fd);
}

bool MatchConnection::take(int fd) {
    // Records go out as they are written: a relay must not wait for the next one. (A socket that
    // is not TCP refuses the option, which does not matter.)
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval limit{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    std::lock_guard<std::mutex> write(_writeLock);
    std::lock_guard<std::mutex> fdLock(_fdLock);
    if (_shutDown) {
        // Shut down while it was connecting: the session it was for is over.
        _errorText = "shut down";
        ::close(fd);
        return false;
    }
    _fd = fd;
    _pending.clear();
    return true;
}

bool MatchConnection::isOpen() const {
    std::lock_guard<std::mutex> lock(_fdLock);
    return _fd >= 0;
}

bool MatchConnection::write(const message& record) {
    std::lock_guard<std::mutex> lock(_writeLock);
    if (_fd < 0) return false;
    const char* at = reinterpret_cast<const char*>(&record);
    size_t left = sizeof record;
    while (left > 0) {
        ssize_t n = ::send(_fd, at, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Timed out (the server stopped reading), or broken after part of the record: the
            // session cannot go on. The reader sees the end of the stream.
            bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
            if (timedOut || left < sizeof record) {
                _shutDown = true;
                ::shutdown(_fd, SHUT_RDWR);
            }
            return false;
        }
        at += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

MatchConnection::Read MatchConnection::read(message& record) {
    if (_fd < 0) {
        _errorText = "not open";
        return Read::Error;
    }
    while (!_pending.complete()) {
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            _errorText = systemText(errno);
            return Read::Error;
        }
        ssize_t n = ::recv(_fd, _pending.space(), _pending.missing(), 0);
        if (n > 0) {
            _pending.added(static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            _pending.clear();
            return Read::Closed;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        _errorText = systemText(errno);
        return Read::Error;
    }
    record = _pending.take();
    return Read::Record;
}

void MatchConnection::shutdown() {
    std::lock_guard<std::mutex> lock(_fdLock);
    _shutDown = true;
    if (_fd >= 0) ::shutdown(_fd, SHUT_RDWR);
}

void MatchConnection::close(std::atomic<bool>* connected) {
    // A writer blocked in send (the server not reading) holds the write lock: shut the socket
    // down first so that its send fails and lets go.
    {
        std::lock_guard<std::mutex> lock(_fdLock);
        if (_fd >= 0) ::shutdown(_fd, SHUT_RDWR);
    }
    std::lock_guard<std::mutex> write(_writeLock);
    std::lock_guard<std::mutex> fdLock(_fdLock);
    if (connected) connected->store(false);
    if (_fd < 0) return;
    ::close(std::exchange(_fd, -1));
    _pending.clear();
}
