// The relay's latency, in one run: a raw 180-byte ping-pong over loopback TCP (two sockets and an
// echo thread, no server) as the yardstick, then one pair's relays through the devserver's match
// server with 0, 100, 1,000 and 2,500 idle pairs held beside it, and once more with 1,000 idle
// pairs while a reader pulls the whole journal over the control surface in a loop (that row goes
// on until the reader has finished three reads); then the real game scene at one end of the pair,
// sending and receiving (see "the client end" below).
//
// Each relay is one 180-byte record from one client of the measured pair to the server and on to
// its partner (two loopback hops and two thread wake-ups, as the ping-pong's there and back), timed
// from the send to the last byte read; the pair takes turns. Each row prints p50/p90/p99 and the
// maximum in microseconds, each percentile over the raw figure and over the 1-pair row, the spread
// of the p50 over the rounds, and the CPU the server spent per relay (the process's CPU time less
// this thread's; the echo thread's for the ping-pong). The machine may be shared: run it a few
// times.
//
//   bench_relay [--relays N] [--rounds N] [--idle 0,100,1000,2500] [--no-reader]
//     --relays   timed relays per round (5,000); each round first sends 500 untimed
//     --rounds   rounds per row (3), each on a fresh server
//     --idle     the idle pair counts, one row each
//     --no-reader  leave out the row with a journal reader
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/HeadlessGame.h"
#include "Devserver.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "net/MThread.h"
#include "net/MatchConnection.h"
#include "net/Message.h"
#include "net/Relay.h"
#include "net/SessionProbe.h"
#include "scene/GameSettings.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kRecord = 180;
constexpr int kWarmup = 500;
constexpr std::int32_t kMeasuredCode = 5;  // the measured pair's channel code
constexpr std::int32_t kIdleCode = 6;      // every idle pair's
constexpr long kJournalReads = 3;          // whole journal reads the reader row lasts at least

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_relay: %s\n", why.c_str());
    std::exit(1);
}

std::string record(std::int32_t proc, std::int32_t v1, const std::string& id, float d1 = 0) {
    std::string r(kRecord, '\0');
    std::memcpy(&r[0], &proc, 4);
    std::memcpy(&r[4], &v1, 4);
    std::memcpy(&r[12], id.data(), std::min<std::size_t>(id.size(), 39));
    std::memcpy(&r[52], &d1, 4);
    return r;
}

std::int32_t procOf(const char* r) {
    std::int32_t p;
    std::memcpy(&p, r, 4);
    return p;
}

void noDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        fail(std::string("connect: ") + std::strerror(errno));
    noDelay(fd);
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Waits (poll, as the game's connection does) for one whole record; false on a close or after 5 s.
bool readRecord(int fd, char* out) {
    std::size_t have = 0;
    while (have < kRecord) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        const ssize_t n = ::recv(fd, out + have, kRecord - have, 0);
        if (n <= 0) return false;
        have += static_cast<std::size_t>(n);
    }
    return true;
}

double cpuMicros(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return 1e6 * static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// CPU time spent by every thread but this one, since construction.
class OtherThreadsCpu {
  public:
    OtherThreadsCpu() : start_(others()) {}
    double micros() const { return others() - start_; }

  private:
    static double others() { return cpuMicros(RUSAGE_SELF) - cpuMicros(RUSAGE_THREAD); }
    double start_;
};

struct Round {
    std::vector<double> micros;  // one per timed relay
    double otherCpuMicros = 0;   // spent by the server (or the echo thread) over the timed relays
    long journalReads = 0;       // whole journal reads finished by the end of the relays
};

struct Row {
    std::string label;
    std::vector<Round> rounds;
    bool cpu = true;  // false where another thread's work is part of the CPU figure

    std::vector<double> all() const {
        std::vector<double> v;
        for (const auto& r : rounds) v.insert(v.end(), r.micros.begin(), r.micros.end());
        std::sort(v.begin(), v.end());
        return v;
    }
    double cpuPerRelay() const {
        double cpu = 0, n = 0;
        for (const auto& r : rounds) {
            cpu += r.otherCpuMicros;
            n += static_cast<double>(r.micros.size());
        }
        return n > 0 ? cpu / n : 0;
    }
};

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5)];
}

// Times `relays` calls of one(i) after kWarmup untimed ones, and more while more() is true (up to
// 100 times as many); one(i) returns false when a record is lost.
template <typename F, typename More = bool (*)()>
Round timeRelays(
    int relays, F&& one, More more = [] { return false; }) {
    for (int i = 0; i < kWarmup; ++i)
        if (!one(i)) fail("a warm-up record was lost");
    Round round;
    round.micros.reserve(static_cast<std::size_t>(relays));
    const OtherThreadsCpu cpu;
    for (int i = 0; i < relays || (i < 100 * relays && more()); ++i) {
        const auto t0 = Clock::now();
        if (!one(i)) fail("a record was lost");
        round.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    round.otherCpuMicros = cpu.micros();
    return round;
}

// ---- the yardstick: two sockets, an echo thread -------------------------------------------------

Round rawPingPong(int relays) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        fail(std::string("ping-pong listener: ") + std::strerror(errno));
    const int near = connectTo(ntohs(a.sin_port));
    const int far = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (far < 0) fail(std::string("accept: ") + std::strerror(errno));
    noDelay(far);
    ::close(listener);

    std::thread echo([far] {
        char buf[kRecord];
        for (;;) {
            std::size_t have = 0;
            while (have < kRecord) {
                const ssize_t n = ::recv(far, buf + have, kRecord - have, 0);
                if (n <= 0) return;
                have += static_cast<std::size_t>(n);
            }
            if (::send(far, buf, kRecord, MSG_NOSIGNAL) != static_cast<ssize_t>(kRecord)) return;
        }
    });
    const std::string ping = record(3, 12, "ping", 1.0f);
    char in[kRecord];
    Round round = timeRelays(relays, [&](int) { return sendAll(near, ping) && readRecord(near, in); });
    ::shutdown(near, SHUT_RDWR);
    echo.join();
    ::close(near);
    ::close(far);
    return round;
}

// ---- the devserver ------------------------------------------------------------------------------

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
        if (!server_->start(&error)) fail("the devserver did not start: " + error);
    }
    int matchPort() const { return server_->matchPort(); }
    int webPort() const { return server_->webPort(); }

  private:
    std::unique_ptr<devserver::Devserver> server_;
};

// Logs in and joins `count` sessions on one code, one after the other (so the listen queue never
// overflows), then waits until each is paired.
std::vector<int> openPairs(int port, int count, std::int32_t code, const std::string& prefix) {
    std::vector<int> fds;
    char r[kRecord];
    for (int i = 0; i < count; ++i) {
        const int fd = connectTo(port);
        const std::string token = prefix + std::to_string(i);
        if (!sendAll(fd, record(1, code, token) + record(2, code, token)) || !readRecord(fd, r) ||
            procOf(r) != 1)
            fail("login failed");
        fds.push_back(fd);
    }
    for (const int fd : fds)
        if (!readRecord(fd, r) || procOf(r) != 2) fail("pairing failed");
    return fds;
}

// Pulls the whole journal over the control surface until stopped, as a test tool reading it does.
class JournalReader {
  public:
    explicit JournalReader(int webPort)
        : thread_([this, webPort] {
              httplib::Client client("127.0.0.1", webPort);
              while (!stop_) {
                  const auto res = client.Get("/_control/journal?limit=1000000");
                  if (!res || res->status != 200) fail("the journal read failed");
                  ++reads_;
              }
          }) {}
    ~JournalReader() {
        stop_ = true;
        thread_.join();
    }
    long reads() const { return reads_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<long> reads_{0};
    std::thread thread_;
};

Round relayRound(int idlePairs, int relays, bool withReader) {
    Server server;
    // Measured pair first: session a is player 1, b player 2.
    const std::vector<int> pair = openPairs(server.matchPort(), 2, kMeasuredCode, "relay-");
    const std::vector<int> idle = openPairs(server.matchPort(), 2 * idlePairs, kIdleCode, "idle-");
    // Each side names its partner in the id, as the game does.
    const std::string fromA = record(3, 12, "relay-1", 1.0f);
    const std::string fromB = record(3, 12, "relay-0", 1.0f);
    std::optional<JournalReader> reader;
    if (withReader) reader.emplace(server.webPort());
    char in[kRecord];
    Round round = timeRelays(
        relays,
        [&](int i) {
            const bool ab = i % 2 == 0;
            return sendAll(ab ? pair[0] : pair[1], ab ? fromA : fromB) &&
                   readRecord(ab ? pair[1] : pair[0], in) && procOf(in) == 3;
        },
        // Long enough for the reader to overlap the relays a few times.
        [&] { return reader && reader->reads() < kJournalReads; });
    if (reader) round.journalReads = reader->reads();
    reader.reset();
    for (const int fd : pair) ::close(fd);
    for (const int fd : idle) ::close(fd);
    return round;
}

// The client and the server ends of every idle and measured session live in this process.
void raiseDescriptorLimit(int idlePairs) {
    const rlim_t needed = static_cast<rlim_t>(4 * (idlePairs + 1) + 256);
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur >= needed) return;
    lim.rlim_cur = std::min(needed, lim.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < needed)
        fail("needs " + std::to_string(needed) + " file descriptors for " + std::to_string(idlePairs) +
             " idle pairs; the hard limit is " + std::to_string(lim.rlim_max));
}

std::vector<int> parseList(const char* text) {
    std::vector<int> v;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p || n < 0 || n > 100000) fail(std::string("bad list: ") + text);
        v.push_back(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') fail(std::string("bad list: ") + text);
    }
    return v;
}

void printTable(const std::vector<Row>& rows, const Row& raw, const Row* onePair) {
    const auto rawAll = raw.all();
    const double rawP[3] = {percentile(rawAll, 0.50), percentile(rawAll, 0.90), percentile(rawAll, 0.99)};
    double oneP[3] = {0, 0, 0};
    if (onePair) {
        const auto v = onePair->all();
        oneP[0] = percentile(v, 0.50), oneP[1] = percentile(v, 0.90), oneP[2] = percentile(v, 0.99);
    }
    std::printf("%-50s %8s %8s %8s %8s  %13s  %-20s  %-17s  %9s\n", "", "p50", "p90", "p99", "max",
                "p50 spread", "x raw (p50/p90/p99)", "x 1 pair", "cpu/relay");
    for (const Row& row : rows) {
        const auto v = row.all();
        const double p[3] = {percentile(v, 0.50), percentile(v, 0.90), percentile(v, 0.99)};
        double lo = 1e300, hi = 0;
        for (const auto& r : row.rounds) {
            auto s = r.micros;
            std::sort(s.begin(), s.end());
            lo = std::min(lo, percentile(s, 0.5));
            hi = std::max(hi, percentile(s, 0.5));
        }
        char spread[32], vsRaw[48], vsOne[48] = "", cpu[16] = "";
        std::snprintf(spread, sizeof spread, "%.1f..%.1f", lo, hi);
        std::snprintf(vsRaw, sizeof vsRaw, "%.2f/%.2f/%.2f", p[0] / rawP[0], p[1] / rawP[1], p[2] / rawP[2]);
        if (onePair && &row != &raw)
            std::snprintf(vsOne, sizeof vsOne, "%.2f/%.2f/%.2f", p[0] / oneP[0], p[1] / oneP[1],
                          p[2] / oneP[2]);
        if (row.cpu) std::snprintf(cpu, sizeof cpu, "%.1f", row.cpuPerRelay());
        std::printf("%-50s %8.1f %8.1f %8.1f %8.0f  %13s  %-20s  %-17s  %9s\n", row.label.c_str(), p[0], p[1],
                    p[2], v.empty() ? 0.0 : v.back(), spread, vsRaw, vsOne, cpu);
    }
}

// ---- the client end: the real game scene ------------------------------------------------------
//
// GS is one global, so one process holds one game: the game is one end of the measured pair and
// a raw socket client the other, once each way. Sending: from the call of the game's
// sendPlayerData (main thread) to the raw client's last byte of the relayed record. Receiving:
// from the raw client's send to the moment the game's main thread runs its reaction to the relay
// (the session probe's note, inside the frame that applies what the worker posted), and, as a
// second figure of the same relays, to the moment the worker's post was seen on the main thread.
// The main thread waits for the post by polling the queue and then runs one frame (dt 0, so no
// game clock moves), as a frame loop that was idle would: the wait for the next frame of a paced
// loop (up to 16.7 ms at 60 frames a second) is left out. A relay is a knife-stuck relay, the
// commonest in play; the game is on its matchmaking screen, paired, so its reaction drops it.
// The CPU column of these rows holds the game's worker thread as well as the server.

// A short pause in the main thread's poll of the posted queue, so that the poll does not keep
// the queue's lock from the worker.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    for (int k = 0; k < 10; ++k) __builtin_ia32_pause();
#endif
}

constexpr std::int32_t kGameCode = 3;  // the game's channel (battle): its login code
constexpr const char* kGameToken = "game-0";
constexpr const char* kPeerToken = "peer-0";

// The game's own knife-stuck relay, as the raw client writes it to the game: angle, knives
// thrown, slot.
std::string knifeStuckRecord(const std::string& to) {
    std::string r = record(3, RelayKnifeStuck, to, 123.5f);
    const float thrown = 1, slot = 5;
    std::memcpy(&r[56], &thrown, 4);
    std::memcpy(&r[60], &slot, 4);
    return r;
}

// The game's console goes to /dev/null while it runs, as on a phone: its session prints the text
// of every record it reads.
class QuietConsole {
  public:
    QuietConsole() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) fail("could not quiet the console");
        ::close(null);
    }
    ~QuietConsole() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

  private:
    int saved_ = -1;
};

// The game on a fresh engine, in matchmaking on kGameCode against the server, paired with a raw
// client that logged in and joined after it.
class PairedGame {
  public:
    explicit PairedGame(int matchPort) {
        MThread::sharedTextureCache()->resetForTests();
        if (!benchgame::launch(env_)) fail("the game did not start");
        if (!GameSettings::get().setMatchServer("127.0.0.1:" + std::to_string(matchPort), nullptr))
            fail("the match server setting was refused");
        sessionprobe::setObserver([this](const char* call, const ::Relay*) {
            if (std::strcmp(call, "rcvKnifeStuck") == 0) reactedAt_ = Clock::now(), reacted_ = true;
        });
        benchgame::openMatchmaking(kGameCode, true);
        GS->userToken = kGameToken;
        GS->menuReadyCallback(nullptr);
        if (!pump([] { return GS->serverConnected.load(); })) fail("the game did not log in");

        peer_ = connectTo(matchPort);
        char r[kRecord];
        if (!sendAll(peer_, record(1, kGameCode, kPeerToken) + record(2, kGameCode, kPeerToken)) ||
            !readRecord(peer_, r) || procOf(r) != 1)
            fail("the raw client's login failed");
        while (readRecord(peer_, r) && procOf(r) != 2) {
        }
        if (procOf(r) != 2) fail("the raw client was not paired");
        if (!pump([] { return GS->pairedGeneration == GS->currentMatchGeneration(); }) ||
            std::strcmp(GS->opponentId, kPeerToken) != 0)
            fail("the game was not paired with the raw client");
    }
    ~PairedGame() {
        sessionprobe::setObserver({});
        if (GS && GS->matchConnection) GS->matchConnection->shutdown();
        MThread::sharedTextureCache()->resetForTests();
        ::close(peer_);
    }

    // One relay of the game's: false when it did not reach the raw client whole.
    bool send(char* in) {
        GS->sendPlayerData(RelayKnifeStuck, 123.5f, 1, 5, 0);
        return readRecord(peer_, in) && procOf(in) == 3;
    }
    // One relay to the game: the microseconds until its reaction ran, and until the worker's post
    // was seen; nothing when none came within 5 s.
    std::optional<std::pair<double, double>> receive(const std::string& relay) {
        engine::Director* director = engine::Director::getInstance();
        engine::Scheduler* scheduler = director->getScheduler();
        reacted_ = false;
        const auto t0 = Clock::now();
        if (!sendAll(peer_, relay)) return std::nullopt;
        std::optional<Clock::time_point> postedAt;
        const auto deadline = t0 + std::chrono::seconds(5);
        while (!reacted_) {
            if (scheduler->postedCount() > 0) {
                if (!postedAt) postedAt = Clock::now();
                director->step(0);
            } else if (Clock::now() > deadline) {
                return std::nullopt;
            } else {
                relax();
            }
        }
        const auto us = [t0](Clock::time_point t) {
            return std::chrono::duration<double, std::micro>(t - t0).count();
        };
        return std::make_pair(us(reactedAt_), us(postedAt.value_or(reactedAt_)));
    }

  private:
    // Frames that move no game clock until pred holds (5 s of real time at most).
    bool pump(const std::function<bool()>& pred) {
        for (int i = 0; i < 5000 && !pred(); ++i) {
            env_.step(1, 0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }

    engine::testing::EngineFixture env_;
    int peer_ = -1;
    bool reacted_ = false;
    Clock::time_point reactedAt_;
};

// Rounds of the game's relays each way, each round on a fresh server and a fresh game: the game
// sending, the game receiving (to its reaction), and the same received relays to the post.
std::vector<Row> gameRows(int relays, int rounds) {
    Row sends{"game sends -> raw client (devserver)", {}, true};
    Row reacts{"raw client -> game's reaction (devserver)", {}, true};
    Row posts{"  of which: to the worker's post", {}, true};
    const QuietConsole quiet;
    for (int r = 0; r < rounds; ++r) {
        Server server;
        PairedGame game(server.matchPort());
        char in[kRecord];
        sends.rounds.push_back(timeRelays(relays, [&](int) { return game.send(in); }));

        const std::string relay = knifeStuckRecord(kGameToken);
        Round toReaction, toPost;
        for (int i = 0; i < kWarmup; ++i)
            if (!game.receive(relay)) fail("a warm-up relay to the game was lost");
        const OtherThreadsCpu cpu;
        for (int i = 0; i < relays; ++i) {
            const auto t = game.receive(relay);
            if (!t) fail("a relay to the game was lost");
            toReaction.micros.push_back(t->first);
            toPost.micros.push_back(t->second);
        }
        toReaction.otherCpuMicros = toPost.otherCpuMicros = cpu.micros();
        reacts.rounds.push_back(std::move(toReaction));
        posts.rounds.push_back(std::move(toPost));
    }
    return {sends, reacts, posts};
}

}  // namespace

int main(int argc, char** argv) {
    int relays = 5000, rounds = 3;
    std::vector<int> idleCounts = {0, 100, 1000, 2500};
    bool reader = true;
    long journalReads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--relays" && i + 1 < argc)
            relays = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--idle" && i + 1 < argc)
            idleCounts = parseList(argv[++i]);
        else if (a == "--no-reader")
            reader = false;
        else
            fail("usage: bench_relay [--relays N] [--rounds N] [--idle 0,100,1000,2500] [--no-reader]");
    }
    if (idleCounts.empty()) fail("--idle needs at least one count");
    raiseDescriptorLimit(std::max(1000, *std::max_element(idleCounts.begin(), idleCounts.end())));

    std::vector<Row> rows;
    rows.push_back({"raw ping-pong, no server", {}, true});
    for (int r = 0; r < rounds; ++r) rows.back().rounds.push_back(rawPingPong(relays));

    std::size_t onePair = 0;
    for (const int idle : idleCounts) {
        Row row{"devserver, 1 pair + " + std::to_string(idle) + " idle pairs", {}, true};
        if (idle == 0) {
            row.label = "devserver, 1 pair";
            onePair = rows.size();
        }
        for (int r = 0; r < rounds; ++r) row.rounds.push_back(relayRound(idle, relays, false));
        rows.push_back(std::move(row));
    }
    if (reader) {
        // The reader's own CPU and the web port's are in the process's: no CPU figure here.
        Row row{"devserver, 1 pair + 1000 idle pairs, journal read", {}, false};
        for (int r = 0; r < rounds; ++r) row.rounds.push_back(relayRound(1000, relays, true));
        for (const auto& r : row.rounds) journalReads += r.journalReads;
        rows.push_back(std::move(row));
    }
    // The client end: the real game at one end of one pair, each way.
    const std::size_t firstGameRow = rows.size();
    for (Row& row : gameRows(relays, rounds)) rows.push_back(std::move(row));

    std::printf("relay of one 180-byte record, microseconds; %d rounds x %d relays per row\n", rounds,
                relays);
    printTable(rows, rows.front(), onePair ? &rows[onePair] : nullptr);
    if (reader)
        std::printf("journal read row: %ld whole reads of the journal over its relays\n", journalReads);
    if (onePair) {
        // Between two games one relay crosses the server once: the game's two ends, less the server
        // relay each of their rows holds. An estimate from the p50s.
        const double send = percentile(rows[firstGameRow].all(), 0.5);
        const double react = percentile(rows[firstGameRow + 1].all(), 0.5);
        const double server = percentile(rows[onePair].all(), 0.5);
        const double raw = percentile(rows.front().all(), 0.5);
        std::printf(
            "game to game, estimated from the p50s (game sends + game's reaction - 1 pair): %.1f us, %.2f x "
            "the raw round trip (goal: within 2x)\n",
            send + react - server, (send + react - server) / raw);
    }
    return 0;
}
