// Load test of the match server on loopback: many sessions held at once, pairing, and the
// latency of a relay from one client to its partner through the server.
//   BM_PairSessions/N      connect, log in, join and get paired, N sessions per iteration
//   BM_RelayLatency/N      with N sessions held (N/2 pairs), one relay per iteration round-robin;
//                          reports sessions held and the p50/p90/p99 relay latency in microseconds
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Devserver.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds one fixed 180-byte message in the machine's own byte order: proc at offset 0, v1 at 4, id
// at 12 and d1 at 52, with every other byte zero. The id is cut to 39 bytes, so it ends at byte 50
// at the latest and byte 51 stays zero before d1 begins.
std::string record(std::int32_t proc, std::int32_t v1, const std::string& id, float d1 = 0) {
    std::string r(180, '\0');
    std::memcpy(&r[0], &proc, 4);
    std::memcpy(&r[4], &v1, 4);
    std::memcpy(&r[12], id.data(), std::min<std::size_t>(id.size(), 39));
    std::memcpy(&r[52], &d1, 4);
    return r;
}

// Returns a connected blocking socket that the caller must close, or -1 when no connection could
// be made.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this, small writes could be held back to be merged, and that delay would show up in
    // the measured latency.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads exactly one record. TCP may deliver it in pieces, so the loop asks only for the bytes
// still lacking and never eats into the next record. The 5-second limit applies to each wait, not
// to the whole record; a timeout, an error or a closed connection gives false.
bool readRecord(int fd, std::string& out) {
    out.assign(180, '\0');
    std::size_t have = 0;
    while (have < 180) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        const ssize_t n = ::recv(fd, &out[have], 180 - have, 0);
        if (n <= 0) return false;
        have += static_cast<std::size_t>(n);
    }
    return true;
}

std::int32_t procOf(const std::string& r) {
    std::int32_t p;
    std::memcpy(&p, r.data(), 4);
    return p;
}

class Server {
  public:
    Server() {
        devserver::Options o;
        o.webPort = 0;
        o.matchPort = 0;
        o.cipher = *devserver::CipherSettings::parse("Benchmark_Key_01", "00112233445566778899aabbccddeeff",
                                                     nullptr);
        o.log = [](const std::string&) {};
        server_ = std::make_unique<devserver::Devserver>(o);
        std::string error;
        if (!server_->start(&error)) std::abort();
    }
    int matchPort() const { return server_->matchPort(); }

  private:
    std::unique_ptr<devserver::Devserver> server_;
};

// Opens n sessions on one channel code and waits until every one is paired.
bool openPairs(int port, int n, int code, std::vector<int>& fds, int serial) {
    std::string r;
    for (int i = 0; i < n; ++i) {
        const int fd = connectTo(port);
        if (fd < 0) return false;
        const std::string token = "b" + std::to_string(serial) + "-" + std::to_string(i);
        // Both records leave in one 360-byte write, but only the reply to the first is awaited
        // here.
        const std::string login = record(1, code, token) + record(2, code, token);
        if (::send(fd, login.data(), login.size(), MSG_NOSIGNAL) != 360) return false;
        if (!readRecord(fd, r) || procOf(r) != 1) return false;
        fds.push_back(fd);
    }
    // The pairing replies need a second pass: session 0 has no partner until session 1 joins, so
    // waiting for its reply in the first loop would time out. For the same reason n must be even.
    for (const int fd : fds)
        if (!readRecord(fd, r) || procOf(r) != 2) return false;
    return true;
}

void closeAll(std::vector<int>& fds) {
    for (const int fd : fds) ::close(fd);
    fds.clear();
}

void BM_PairSessions(benchmark::State& state) {
    Server server;
    const int n = static_cast<int>(state.range(0));
    int serial = 0;
    for (auto _ : state) {
        std::vector<int> fds;
        // The channel code cycles through 1 to 20: serial 19 gives 20 and serial 20 gives 1 again.
        if (!openPairs(server.matchPort(), n, 1 + serial % 20, fds, serial)) {
            state.SkipWithError("pairing failed");
            break;
        }
        // Closing the sockets is kept off the clock, so only connecting, login and pairing are
        // timed.
        state.PauseTiming();
        closeAll(fds);
        ++serial;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PairSessions)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_RelayLatency(benchmark::State& state) {
    Server server;
    const int n = static_cast<int>(state.range(0));
    std::vector<int> fds;
    if (!openPairs(server.matchPort(), n, 5, fds, 0)) {
        state.SkipWithError("pairing failed");
        return;
    }
    // Sessions are paired in arrival order: 0 with 1, 2 with 3, ...
    std::vector<double> micros;
    micros.reserve(1 << 16);
    std::string r;
    std::size_t pair = 0;
    const std::string relay = record(3, 12, "x", 1.0f);
    for (auto _ : state) {
        // Relies on openPairs keeping fds in arrival order: pair 3 sends on fds[6] and reads on
        // fds[7].
        const int from = fds[2 * pair], to = fds[2 * pair + 1];
        const auto t0 = Clock::now();
        if (::send(from, relay.data(), relay.size(), MSG_NOSIGNAL) != 180 || !readRecord(to, r)) {
            state.SkipWithError("relay lost");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        pair = (pair + 1) % (fds.size() / 2);
    }
    std::sort(micros.begin(), micros.end());
    // Needs sorted samples and rounds the index down: with 1,000 samples, p = 0.99 gives 989.01,
    // so element 989. No samples give 0.
    auto pct = [&](double p) {
        return micros.empty() ? 0.0 : micros[static_cast<std::size_t>(p * (micros.size() - 1))];
    };
    state.counters["sessions_held"] = static_cast<double>(fds.size());
    state.counters["p50_us"] = pct(0.50);
    state.counters["p90_us"] = pct(0.90);
    state.counters["p99_us"] = pct(0.99);
    closeAll(fds);
}
BENCHMARK(BM_RelayLatency)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
