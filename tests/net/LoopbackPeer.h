// A bare match-server stand-in on 127.0.0.1 for the cases the devserver does not play: a server
// that accepts and then stays silent, or stops reading. The test drives it byte by byte. Header
// only, without the devserver.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

#include "net/Message.h"

namespace matchtest {

class LoopbackPeer {
  public:
    // receiveBuffer > 0: the accepted connection's receive buffer, in bytes (set before listening,
    // so that the window is small from the first byte).
    explicit LoopbackPeer(int receiveBuffer = 0) {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(_listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(_listener, 8) == 0 &&
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            _port = ntohs(address.sin_port);
    }
    ~LoopbackPeer() {
        if (_client >= 0) ::close(_client);
        if (_listener >= 0) ::close(_listener);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int port() const { return _port; }

    // Takes the next connection; false when none came in time.
    bool accept(int timeoutMs = 5000) {
        pollfd p{_listener, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return false;
        _client = ::accept(_listener, nullptr, nullptr);
        return _client >= 0;
    }
    // Reads exactly size bytes; false on the end of the stream or when they did not come in time.
    bool read(void* into, size_t size, int timeoutMs = 5000) {
        auto* at = static_cast<unsigned char*>(into);
        while (size > 0) {
            pollfd p{_client, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) != 1) return false;
            ssize_t n = ::recv(_client, at, size, 0);
            if (n <= 0) return false;
            at += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool read(message& m, int timeoutMs = 5000) { return read(&m, sizeof m, timeoutMs); }
    bool send(const message& m) { return ::send(_client, &m, sizeof m, MSG_NOSIGNAL) == sizeof m; }

    // A loopback port where nothing listens, so that a connect there is refused at once: one the
    // system just gave out and took back.
    static int refusedPort() {
        LoopbackPeer gone;
        return gone.port();
    }

  private:
    int _listener = -1;
    int _client = -1;
    int _port = 0;
};

}  // namespace matchtest
