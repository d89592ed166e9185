// The web port's HTTP/1.1 server. One epoll thread owns every connection: it reads each request
// whole (the head, then the body by Content-Length or by chunks) before any worker sees it, and it
// writes the replies, so workers only run handlers and a client that is slow to send or to read
// costs its own connection and nothing else. Each request has a deadline from its first byte to
// its last (408 past it), its head and body are capped (431 and 413, answered at once without
// reading the rest), and so is the number of connections (past it the connection idle or stalled
// the longest goes). Parsing and routing are cpp-httplib's: a worker hands the buffered request to
// Server::process_request and the reply it writes goes back to the loop.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "HttpLimits.h"

namespace devserver {

// The routes: an httplib::Server that is never listened on, only asked to serve one request.
class HttpRouter : public httplib::Server {
  public:
    // One request read from stream, its reply written to it; false when the connection must close.
    bool serve(httplib::Stream& stream, bool closeConnection, bool& connectionClosed);
};

class HttpServer {
  public:
    using Log = std::function<void(const std::string&)>;

    HttpServer(HttpRouter& router, HttpLimits limits, Log log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds host:port (an IPv4 address; port 0 picks a free one) and starts the threads.
    bool start(const std::string& host, int port, std::string* error);
    void stop();
    int port() const;

    // Called from a handler: once the head of this reply has gone out the connection drops,
    // with no body byte (the "close" and "noanswer" web faults).
    static void dropAfterHead();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
