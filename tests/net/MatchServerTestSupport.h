// The real devserver for the match-server tests: started once per test suite on free loopback
// ports and reset before every test, with helpers to hold a session open and write into it.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "DevserverClient.h"
#include "net/Message.h"

namespace matchtest {

using nlohmann::json;

class Devserver {
  public:
    static void start() {
        if (server && server->running()) return;
        server = std::make_unique<devserver::DevserverProcess>();
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }
    static void stop() {
        if (server) server->stop();
        server.reset();
    }
    static int matchPort() { return server->matchPort(); }
    static std::string matchAddress() { return server->matchAddress(); }

    // A control client on a server with no faults, delays, counts or journal left.
    static std::unique_ptr<devserver::ControlClient> resetControl() {
        EXPECT_TRUE(server && server->running());
        auto control = std::make_unique<devserver::ControlClient>(server->webPort());
        control->reset(true);
        return control;
    }

  private:
    static inline std::unique_ptr<devserver::DevserverProcess> server;
};

// A loopback port where nothing listens (a connect there is refused): one the system just gave
// out and took back.
inline int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// A record as the client writes it: zeros, then the fields.
inline message record(int proc, const char* id) {
    message m{};
    m.proc = proc;
    std::strncpy(m.id, id, sizeof m.id - 1);
    return m;
}

// The server answers the next online-count query of any session with nothing, and keeps that
// session open, so that the test writes into it (inject) what it wants the client to read.
inline void holdNextCountReply(devserver::ControlClient& control) {
    control.delayMatchReply({{"reply", "onlineCount"}, {"withhold", true}});
}

// Waits until the server has read the online-count query of this token.
// `since`: the first journal seq to look at, so that an earlier session's query is not taken
// for this one's.
inline bool countQueryArrived(devserver::ControlClient& control, const std::string& token,
                              std::uint64_t since = 0) {
    return control.waitFor({{"kind", "match"}, {"dir", "in"}, {"proc", MsgOnlineCount}, {"id", token}}, since)
        .has_value();
}

}  // namespace matchtest
