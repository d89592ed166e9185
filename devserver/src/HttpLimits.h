// Limits of the web port's HTTP server (HttpServer.h): sizes, deadlines and concurrency.
#pragma once

#include <cstddef>

namespace devserver {

struct HttpLimits {
    std::size_t maxHeadBytes = 64 * 1024;    // request line and headers (431 past it)
    std::size_t maxBodyBytes = 1024 * 1024;  // the game's biggest request is a few KB (413 past it)
    int requestDeadlineMs = 10000;           // from a request's first byte to its last (408 past it)
    int idleTimeoutMs = 5000;                // keep-alive wait for the next request
    int writeDeadlineMs = 30000;             // from a reply's first byte to its last
    int workers = 32;                        // handlers at once (a held request or a wait takes one)
    std::size_t requestsPerConnection = 5;   // then the reply says "Connection: close"
    std::size_t maxConnections = 0;          // 0: half the descriptor limit, at most 4096
};

}  // namespace devserver
