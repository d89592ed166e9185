// The match server's place in the match screen tests: one end of a socketpair. The scene writes on
// the other end through a real MatchConnection, as a logged-in session leaves it, so what the
// screens hand over reaches the wire as the whole records the server would read; the test reads
// them here, or writes records back as the server would relay them.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "net/MatchConnection.h"
#include "net/Message.h"
#include "net/Relay.h"

namespace matchtest {

class RecordLink {
  public:
    // Takes the link's end (the scene's end goes to a MatchConnection elsewhere).
    explicit RecordLink(int fd = -1) : _fd(fd) {}
    ~RecordLink() { reset(-1); }
    RecordLink(const RecordLink&) = delete;
    RecordLink& operator=(const RecordLink&) = delete;

    void reset(int fd) {
        if (_fd >= 0) ::close(_fd);
        _fd = fd;
        _pending.clear();
    }
    int fd() const { return _fd; }

    // A socketpair: the scene's end as a connection that is open, and this link on the other end.
    // Null when the pair could not be made.
    std::shared_ptr<MatchConnection> connect() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
        auto connection = std::make_shared<MatchConnection>();
        if (!connection->adopt(pair[0])) {
            ::close(pair[1]);
            return nullptr;
        }
        reset(pair[1]);
        return connection;
    }

    // Every whole record that has arrived by now; never waits. A part of a record stays for the
    // next call.
    std::vector<message> take() {
        unsigned char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            _pending.insert(_pending.end(), buffer, buffer + n);
        }
        std::vector<message> out;
        size_t whole = _pending.size() / sizeof(message);
        for (size_t i = 0; i < whole; ++i) {
            message m;
            std::memcpy(&m, _pending.data() + i * sizeof m, sizeof m);
            out.push_back(m);
        }
        _pending.erase(_pending.begin(), _pending.begin() + static_cast<long>(whole * sizeof(message)));
        return out;
    }
    bool send(const message& m) {
        return ::send(_fd, &m, sizeof m, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof m);
    }

    // A relay record as the server forwards it: subtype and the four floats.
    static message relay(int subtype, float d1 = 0, float d2 = 0, float d3 = 0, float d4 = 0) {
        message m{};
        m.proc = ReplyRelay;
        m.value1 = subtype;
        const float data[4] = {d1, d2, d3, d4};
        std::memcpy(m.text, data, sizeof data);
        return m;
    }
    // A record's first float.
    static float data1(const message& m) {
        float data[4];
        relay::floatsOf(m, data);
        return data[0];
    }

  private:
    int _fd = -1;
    std::vector<unsigned char> _pending;
};

}  // namespace matchtest
