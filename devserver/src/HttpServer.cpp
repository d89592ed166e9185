/*
 * Serves HTTP/1.1 over IPv4 with one epoll thread that does the socket input and output, and a
 * pool of worker threads that run httplib on requests already held whole in memory. The loop
 * thread accepts, buffers and frames each request, then queues it as a Job; a worker lets the
 * router parse and answer it through a BufferStream and queues the reply as a Done, waking the
 * loop through an eventfd to send it. Connections belong to the loop thread alone while it runs,
 * so only the two queues are shared, each under its own mutex. A connection moves through Reading,
 * Dispatched and Writing, then back to Reading or on to Draining and close; each phase but
 * Dispatched has a deadline. Framing must agree with what httplib would read, so ambiguous framing
 * headers are refused here before a worker sees them.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "AcceptPause.h"

namespace devserver {

namespace {

// Tags share the epoll user data with connection ids. Ids count up from 1, so 0 is free for the
// listening socket, and the all-ones value for the eventfd is out of practical reach.
constexpr std::uint64_t kListenTag = 0;
constexpr std::uint64_t kWakeTag = ~std::uint64_t{0};
constexpr int kDrainMs = 2000;  // lingering close: input read and dropped, then the close
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kMaxChunkLine = 1024;

// Compares header names and codings without regard to ASCII case; sizes are checked first so that
// std::equal cannot run past b.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast matters: std::tolower is undefined for a negative char, and header bytes
               // from the network may be above 127.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs only, the optional whitespace HTTP allows around a header value. A value
// of blanks alone comes back empty. The result points into the caller's buffer and lives no longer
// than that.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Covers the statuses the loop itself refuses with; a new status passed to refuse() needs its
// phrase here or goes out as "Error".
const char* reasonOf(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        default:
            return "Error";
    }
}

// A refusal the loop writes itself, before any handler runs; the connection closes after it.
std::string refusal(int status, const std::string& why) {
    // The reason is pasted in unescaped, so callers must pass text that is already valid inside a
    // JSON string.
    std::string body = "{\"error\":\"" + why + "\"}";
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// One buffered request for httplib to read, and the reply it writes.
class BufferStream : public httplib::Stream {
  public:
    // The request is held by reference and must outlive the stream; work() keeps the Job in the
    // same loop round for that. The addresses are copied.
    BufferStream(const std::string& request, const std::string& remoteIp, int remotePort,
                 const std::string& localIp, int localPort)
        : in_(request),
          remoteIp_(remoteIp),
          localIp_(localIp),
          remotePort_(remotePort),
          localPort_(localPort) {}

    // Both directions are always ready, because the request is complete before a worker starts and
    // the reply only grows a string. httplib therefore has nothing to wait for in here.
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        // Clamps to what is left: with 100 bytes buffered and 90 read, a read of 64 returns 10 and
        // the next one returns 0.
        const std::size_t n = std::min(size, in_.size() - at_);
        std::memcpy(ptr, in_.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);  // 0 past the end: the request has nothing more
    }
    ssize_t write(const char* ptr, size_t size) override {
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remoteIp_;
        port = remotePort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localIp_;
        port = localPort_;
    }
    // No descriptor: httplib answers 500 to a socket it cannot select() on, and this is none.
    socket_t socket() const override { return INVALID_SOCKET; }

    // Handed out by mutable reference so that work() can cut the reply and then move it into the
    // done queue without a copy.
    std::string& written() { return out_; }

  private:
    const std::string& in_;
    std::size_t at_ = 0;
    std::string out_;
    std::string remoteIp_, localIp_;
    int remotePort_, localPort_;
};

// Points at the drop flag of the request this thread is serving, and is null at other times. It
// lets a handler deep inside httplib reach the flag without a parameter.
thread_local bool* t_dropAfterHead = nullptr;

}  // namespace

// Runs httplib's own parsing and routing for one request on the given stream. work() combines the
// result and connectionClosed to decide whether the connection may be kept.
bool HttpRouter::serve(httplib::Stream& stream, bool closeConnection, bool& connectionClosed) {
    return process_request(stream, closeConnection, connectionClosed, nullptr);
}

// Must be called on the worker thread that is running the handler. On another thread, or outside a
// request, the pointer is null and the call does nothing.
void HttpServer::dropAfterHead() {
    if (t_dropAfterHead) *t_dropAfterHead = true;
}

// The loop thread calls everything here except work(), which the workers run, and wake(), which
// others use to interrupt epoll_wait. Methods that may destroy a connection (flush, refuse,
// onReadable) leave the caller's Connection reference dangling, so callers return or look the id
// up again afterwards.
struct HttpServer::Impl {
    enum class Phase { Reading, Dispatched, Writing, Draining };

    // Where the parse of the current request stands; offsets are into Connection::in.
    struct Parse {
        // Also decides what expire() does with a late connection: a started request is answered
        // with 408, an idle wait just ends in a close.
        bool started = false;  // a byte of this request has arrived
        bool headDone = false;
        // Spares rescanning a line that arrives in pieces: after 10 bytes without a line end, scan
        // is 10 while lineStart stays at 0.
        std::size_t scan = 0;  // where the search for the next line end resumes
        std::size_t lineStart = 0;
        bool firstLine = true;
        std::size_t headEnd = 0;  // just past the blank line
        // Optional rather than zero, so that a repeated header and a clash with chunked coding are
        // noticed even when the length is 0.
        std::optional<std::uint64_t> contentLength;
        bool chunked = false;
        bool expectContinue = false;
        std::vector<std::pair<std::size_t, std::size_t>> dropLines;  // Expect lines, [begin, end)
        // Chunked body.
        enum class Chunk { Size, Data, Last } chunk = Chunk::Size;
        // Start of the next thing to parse in the body: a size line, chunk data or the final blank
        // line. Once the body is complete it is the end of the request.
        std::size_t chunkAt = 0;
        std::uint64_t chunkLeft = 0;
        std::uint64_t bodyBytes = 0;
    };

    struct Connection {
        int fd = -1;
        std::string remoteIp, localIp;
        int remotePort = 0, localPort = 0;
        Phase phase = Phase::Reading;
        // makeRoom() closes the connection with the oldest value, so each phase change has to
        // refresh it.
        std::int64_t since = 0;     // start of the current phase (or of the request)
        std::int64_t deadline = 0;  // end of it; none while dispatched
        std::string in;
        Parse parse;
        std::string out;
        // Bytes before this offset have been sent. flushSome() resets it together with out once
        // everything is gone.
        std::size_t outAt = 0;
        bool closeAfterWrite = false;
        // Replies taken over so far; dispatch() compares it with requestsPerConnection.
        std::size_t served = 0;
        std::uint32_t events = 0;  // epoll interest; 0: not registered
    };

    // Carries copies of all a worker needs, so that it never touches a Connection, which the loop
    // may destroy at the same time.
    struct Job {
        std::uint64_t id;
        std::string request;
        std::string remoteIp, localIp;
        int remotePort, localPort;
        bool closeConnection;
    };
    // Refers to its connection by id. If that connection is gone by now, takeReplies() finds no
    // entry and drops the reply.
    struct Done {
        std::uint64_t id;
        std::string reply;
        bool keepAlive;
    };

    HttpRouter& router;
    HttpLimits limits;
    Log log;
    int listenFd = -1, epollFd = -1, wakeFd = -1;
    int boundPort = 0;
    std::thread loopThread;
    std::vector<std::thread> workers;
    // Atomic because stop() clears it from another thread while loop() tests it.
    std::atomic<bool> running{false};
    // A std::map keeps references to its elements valid while others are inserted or erased, which
    // the methods taking a Connection& rely on.
    std::map<std::uint64_t, Connection> connections;
    // Ids are not reused, unlike descriptors, so a stale epoll event or a late reply cannot reach
    // a newer connection.
    std::uint64_t nextId = 1;
    AcceptPause acceptPause;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    std::mutex jobMutex;
    std::condition_variable jobReady;
    std::deque<Job> jobs;
    // Guarded by jobMutex, because the workers' wait condition reads it.
    bool stopping = false;
    std::mutex doneMutex;
    std::deque<Done> done;

    Impl(HttpRouter& r, HttpLimits l, Log lg) : router(r), limits(l), log(std::move(lg)) {}

    // Milliseconds on the steady clock since construction. Changes to the wall clock do not move
    // any deadline.
    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    }

    void note(const std::string& line) {
        if (log) log("web server: " + line);
    }

    void wake() {
        const std::uint64_t one = 1;
        // The eventfd adds up writes until the loop reads it, so several replies may share one
        // wake-up. The result can be ignored: a full counter means a wake-up is pending anyway.
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }

    // ---- epoll interest ----

    void setInterest(std::uint64_t id, Connection& c, std::uint32_t events) {
        // Skips the system call when nothing changes. The stored mask also tells whether the
        // descriptor is registered, which chooses between ADD and MOD below; change it nowhere
        // else.
        if (events == c.events) return;
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = id;
        if (events == 0)
            ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        else
            ::epoll_ctl(epollFd, c.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &ev);
        c.events = events;
    }

    // Call it after a change of phase or of pending output. In Dispatched, output can still be
    // pending when part of a "100 Continue" did not fit the socket; then only writability is
    // watched, and flush() ends that once it is sent.
    void updateInterest(std::uint64_t id, Connection& c) {
        std::uint32_t events = 0;
        const bool pendingOut = c.outAt < c.out.size();
        switch (c.phase) {
            case Phase::Reading:
            case Phase::Draining:
                events = EPOLLIN | EPOLLRDHUP | (pendingOut ? EPOLLOUT : 0u);
                break;
            case Phase::Writing:
                events = EPOLLOUT;
                break;
            case Phase::Dispatched:
                // Out of epoll altogether: a hang-up would otherwise be reported again and again.
                events = pendingOut ? static_cast<std::uint32_t>(EPOLLOUT) : 0u;
                break;
        }
        setInterest(id, c, events);
    }

    // ---- life of a connection ----

    void destroy(std::uint64_t id) {
        // An unknown id is ignored, so callers need not know whether the connection still exists.
        // Any Connection& to it is invalid afterwards.
        const auto it = connections.find(id);
        if (it == connections.end()) return;
        if (it->second.events) ::epoll_ctl(epollFd, EPOLL_CTL_DEL, it->second.fd, nullptr);
        ::close(it->second.fd);
        connections.erase(it);
    }

    // Resets the parse state for the next request, whose offsets start again at 0 of c.in. The
    // input itself stays, since it may already hold a pipelined request.
    void idle(Connection& c) {
        c.phase = Phase::Reading;
        c.parse = Parse{};
        c.since = nowMs();
        c.deadline = c.since + limits.idleTimeoutMs;
    }

    // Writes the refusal, then a lingering close.
    void refuse(std::uint64_t id, Connection& c, int status, const std::string& why) {
        note(std::to_string(status) + " from " + c.remoteIp + ":" + std::to_string(c.remotePort) + ": " +
             why);
        // Drops only what was already sent. An unsent rest of "100 Continue" must stay in front of
        // the refusal, or the client would see a broken status line.
        c.out.erase(0, c.outAt);
        c.outAt = 0;
        c.out += refusal(status, why);
        // Whatever else the client sent is discarded, because after a framing error there is no
        // telling where the next request would begin.
        c.in.clear();
        c.closeAfterWrite = true;
        c.phase = Phase::Writing;
        c.since = nowMs();
        c.deadline = c.since + limits.writeDeadlineMs;
        // May destroy the connection when sending fails, so c must not be used after this call or
        // after refuse() itself.
        flush(id, c);
    }

    void startDrain(std::uint64_t id, Connection& c) {
        ::shutdown(c.fd, SHUT_WR);
        // Input is still read after the write side is shut, because closing a TCP socket with
        // unread data sends a reset, and that can wipe out a reply the client has not read yet.
        // The client's own close or the deadline ends the phase.
        c.phase = Phase::Draining;
        c.in.clear();
        c.since = nowMs();
        c.deadline = c.since + kDrainMs;
        updateInterest(id, c);
    }

    // ---- reading ----

    enum class Step { More, Dispatched, Refused };

    // Looks at what arrived of the current request: dispatches it once whole, refuses it when it
    // breaks a rule, or waits for more.
    Step advance(std::uint64_t id, Connection& c) {
        // Resumes where the last call stopped, so it can run after every recv. The head is parsed
        // once, guarded by headDone; after that only the body's completeness is checked again.
        Parse& p = c.parse;
        if (!p.headDone) {
            while (true) {
                const std::size_t nl = c.in.find('\n', p.scan);
                if (nl == std::string::npos) {
                    p.scan = c.in.size();
                    // Without a line end the limit has to be tested on the buffer size, or a
                    // client could send one endless line. The test below covers heads made of many
                    // complete lines.
                    if (c.in.size() > limits.maxHeadBytes) {
                        refuse(id, c, 431,
                               "the request head is over " + std::to_string(limits.maxHeadBytes) + " bytes");
                        return Step::Refused;
                    }
                    return Step::More;
                }
                const std::size_t begin = p.lineStart;
                p.lineStart = p.scan = nl + 1;
                if (nl + 1 > limits.maxHeadBytes) {
                    refuse(id, c, 431,
                           "the request head is over " + std::to_string(limits.maxHeadBytes) + " bytes");
                    return Step::Refused;
                }
                std::string_view line(c.in.data() + begin, nl + 1 - begin);
                if (p.firstLine) {
                    p.firstLine = false;  // the request line: httplib judges it
                    continue;
                }
                // Only an exact CRLF ends the head; a bare "\n" falls through to the check below
                // and is skipped.
                if (line == "\r\n") {
                    p.headDone = true;
                    p.headEnd = nl + 1;
                    break;
                }
                // httplib skips header lines that do not end in CRLF; so does the framing here.
                if (line.size() < 2 || line[line.size() - 2] != '\r') continue;
                const std::size_t colon = line.find(':');
                if (colon == std::string_view::npos) continue;
                const std::string_view name = line.substr(0, colon);
                // Leaves out the colon and the CRLF. For "Expect: 100-continue\\r\\n" the line has
                // 22 bytes and the colon is at 6, so 13 bytes remain and trim() removes the
                // leading space.
                const std::string_view value = trim(line.substr(colon + 1, line.size() - 2 - colon - 1));
                const bool length = equalsIgnoreCase(name, "Content-Length");
                const bool encoding = equalsIgnoreCase(name, "Transfer-Encoding");
                const bool expect = equalsIgnoreCase(name, "Expect");
                if (!length && !encoding && !expect) continue;
                // httplib percent-decodes header values; a framing header never needs to.
                if (value.find('%') != std::string_view::npos) {
                    refuse(id, c, 400, "a percent sign in a framing header");
                    return Step::Refused;
                }
                if (length) {
                    std::uint64_t n = 0;
                    // Nineteen digits are the most that always fit 64 bits: 9999999999999999999 is
                    // below 2^64. The loop below also runs over bad text, where the unsigned sum
                    // may wrap, but the result is used only when digits holds.
                    const bool digits = !value.empty() && value.size() <= 19 &&
                                        std::all_of(value.begin(), value.end(),
                                                    [](char ch) { return ch >= '0' && ch <= '9'; });
                    for (const char ch : value) n = n * 10 + static_cast<std::uint64_t>(ch - '0');
                    // A second Content-Length is refused even if it repeats the same number, so
                    // that there is one possible reading of where the body ends.
                    if (!digits || p.contentLength) {
                        refuse(id, c, 400, "Content-Length must be one decimal number");
                        return Step::Refused;
                    }
                    p.contentLength = n;
                } else if (encoding) {
                    if (!equalsIgnoreCase(value, "chunked") || p.chunked) {
                        // The backslashes are part of the text, since refusal() puts it into a
                        // JSON string as it stands.
                        refuse(id, c, 501, "the only transfer coding taken is a single \\\"chunked\\\"");
                        return Step::Refused;
                    }
                    p.chunked = true;
                } else if (equalsIgnoreCase(value, "100-continue")) {
                    p.expectContinue = true;
                    // Remembered with its CRLF, in the order found, so that dispatch() can leave
                    // the line out. Other Expect values stay in the head for httplib to judge.
                    p.dropLines.emplace_back(begin, nl + 1);
                }
            }
            // Checked after the whole head is read because the two headers can come in either
            // order.
            if (p.chunked && p.contentLength) {
                refuse(id, c, 400, "both Content-Length and Transfer-Encoding");
                return Step::Refused;
            }
            // Refuses on the announced size, before the body is buffered and before "100 Continue"
            // invites the client to send it. It also keeps the sum for end below small.
            if (p.contentLength && *p.contentLength > limits.maxBodyBytes) {
                refuse(id, c, 413, "the body is over " + std::to_string(limits.maxBodyBytes) + " bytes");
                return Step::Refused;
            }
            // With no body to wait for, no interim reply is sent, though the Expect line is still
            // taken out.
            const bool body = p.chunked || p.contentLength.value_or(0) > 0;
            // The loop answers the expectation itself (the Expect line is taken out of what httplib
            // sees, so it does not answer it a second time).
            if (p.expectContinue && body) {
                c.out += "HTTP/1.1 100 Continue\r\n\r\n";
                flushSome(c);
            }
            p.chunkAt = p.headEnd;
        }

        // Without a body the request ends with its head. With headEnd at 120 and a Content-Length
        // of 30 it ends at 150; if 170 bytes have arrived, the last 20 belong to the next request.
        std::size_t end = p.headEnd;
        if (p.contentLength) {
            end = p.headEnd + static_cast<std::size_t>(*p.contentLength);
            if (c.in.size() < end) return Step::More;
        } else if (p.chunked) {
            const auto r = advanceChunks(id, c);
            if (r != Step::Dispatched) return r;
            end = p.chunkAt;
        }
        dispatch(id, c, end);
        return Step::Dispatched;
    }

    // Dispatched here means "the chunked body is complete" (p.chunkAt is its end).
    Step advanceChunks(std::uint64_t id, Connection& c) {
        Parse& p = c.parse;
        for (;;) {
            // Bounds the raw bytes held, chunk framing included, which bodyBytes does not count.
            // With the default limits that is 2 * 1048576 + 65536 = 2162688 bytes past the head.
            if (c.in.size() - p.headEnd > 2 * limits.maxBodyBytes + limits.maxHeadBytes) {
                refuse(id, c, 413, "the body is over " + std::to_string(limits.maxBodyBytes) + " bytes");
                return Step::Refused;
            }
            if (p.chunk == Parse::Chunk::Size || p.chunk == Parse::Chunk::Last) {
                const std::size_t nl = c.in.find('\n', p.chunkAt);
                if (nl == std::string::npos) {
                    // Stops a size line that never ends; the same limit is applied below to a line
                    // that arrives whole.
                    if (c.in.size() - p.chunkAt > kMaxChunkLine) {
                        refuse(id, c, 400, "a chunk size line is too long");
                        return Step::Refused;
                    }
                    return Step::More;
                }
                const std::string_view line(c.in.data() + p.chunkAt, nl + 1 - p.chunkAt);
                if (line.size() < 2 || line[line.size() - 2] != '\r' || line.size() > kMaxChunkLine) {
                    refuse(id, c, 400, "a malformed chunk");
                    return Step::Refused;
                }
                if (p.chunk == Parse::Chunk::Last) {
                    // httplib takes no trailer fields: the last chunk is followed by the blank line.
                    if (line != "\r\n") {
                        refuse(id, c, 400, "trailer fields after the last chunk");
                        return Step::Refused;
                    }
                    p.chunkAt = nl + 1;
                    return Step::Dispatched;
                }
                // Drops the CRLF and any chunk extension. "1A;x\\r\\n" is 6 bytes long with the
                // semicolon at 2, so the size is "1A", or 1 * 16 + 10 = 26. Without a semicolon
                // find() gives npos and std::min picks the line's end.
                const std::string_view size = line.substr(0, std::min(line.find(';'), line.size() - 2));
                std::uint64_t n = 0;
                const bool hex =
                    !size.empty() && size.size() <= 15 && std::all_of(size.begin(), size.end(), [](char ch) {
                        return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
                    });
                for (const char ch : size)
                    n = n * 16 + static_cast<std::uint64_t>(
                                     std::isdigit(static_cast<unsigned char>(ch))
                                         ? ch - '0'
                                         : std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10);
                if (!hex) {
                    refuse(id, c, 400, "a malformed chunk size");
                    return Step::Refused;
                }
                // Counts the announced size before the data arrives, so an oversized chunk is
                // refused at its size line.
                p.bodyBytes += n;
                if (p.bodyBytes > limits.maxBodyBytes) {
                    refuse(id, c, 413, "the body is over " + std::to_string(limits.maxBodyBytes) + " bytes");
                    return Step::Refused;
                }
                p.chunkAt = nl + 1;
                p.chunkLeft = n;
                // A zero size marks the last chunk: no data follows it, just the blank line
                // handled above.
                p.chunk = n == 0 ? Parse::Chunk::Last : Parse::Chunk::Data;
                continue;
            }
            // Data, then its CRLF.
            if (c.in.size() < p.chunkAt + p.chunkLeft + 2) return Step::More;
            // The 2 extra bytes awaited above are the CRLF after the data. For 26 bytes starting
            // at 200, the CRLF must sit at 226 and the next size line starts at 228.
            const std::size_t after = p.chunkAt + static_cast<std::size_t>(p.chunkLeft);
            if (c.in.compare(after, 2, "\r\n") != 0) {
                refuse(id, c, 400, "a chunk is longer than its size");
                return Step::Refused;
            }
            p.chunkAt = after + 2;
            p.chunk = Parse::Chunk::Size;
        }
    }

    // Hands the first end bytes of the input to a worker. A connection has at most one job at a
    // time, because its input is not read again until the reply has been sent, so pipelined
    // requests are answered in order.
    void dispatch(std::uint64_t id, Connection& c, std::size_t end) {
        Job job;
        job.id = id;
        std::size_t at = 0;
        // Copies the stretches between the dropped lines. An Expect line at [40, 62) gives bytes 0
        // to 39, then 62 up to end. This has to come before the erase, which shifts the offsets.
        for (const auto& [begin, stop] : c.parse.dropLines) {
            job.request.append(c.in, at, begin - at);
            at = stop;
        }
        job.request.append(c.in, at, end - at);
        c.in.erase(0, end);  // a pipelined request stays for later
        job.remoteIp = c.remoteIp;
        job.remotePort = c.remotePort;
        job.localIp = c.localIp;
        job.localPort = c.localPort;
        // Counts the request being dispatched: with a limit of 5 the fifth one finds served at 4,
        // and its reply announces the close.
        job.closeConnection = c.served + 1 >= limits.requestsPerConnection;
        c.phase = Phase::Dispatched;
        c.deadline = 0;
        updateInterest(id, c);
        {
            std::lock_guard lock(jobMutex);
            jobs.push_back(std::move(job));
        }
        jobReady.notify_one();
    }

    void onReadable(std::uint64_t id) {
        char buf[kReadChunk];
        // At most 16 reads of 64 KB, 1 MB in all, so that one busy client cannot hold up the
        // others. epoll is level-triggered here and reports the rest again on the next round.
        for (int round = 0; round < 16; ++round) {
            // Looked up by id, because an earlier event of the same batch may have destroyed the
            // connection, for instance through makeRoom().
            auto it = connections.find(id);
            if (it == connections.end()) return;
            Connection& c = it->second;
            if (c.phase != Phase::Reading && c.phase != Phase::Draining) return;
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {  // the client closed (or reset): nothing left to answer
                destroy(id);
                return;
            }
            if (c.phase == Phase::Draining) continue;  // dropped unread
            if (!c.parse.started) {
                // The first byte replaces the idle deadline with the request deadline. Later bytes
                // do not extend it, so a client that trickles its request is still cut off in
                // time.
                c.parse.started = true;
                c.since = nowMs();
                c.deadline = c.since + limits.requestDeadlineMs;
            }
            c.in.append(buf, static_cast<std::size_t>(n));
            // After Dispatched the rest of the input waits in the socket, and after Refused the
            // connection may no longer exist; both end the reading here.
            if (advance(id, c) != Step::More) return;
        }
    }

    // ---- writing ----

    // Writes what the socket takes now; false when the connection is gone.
    bool flushSome(Connection& c) {
        while (c.outAt < c.out.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // would end the process.
            const ssize_t n = ::send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n <= 0) return false;
            c.outAt += static_cast<std::size_t>(n);
        }
        c.out.clear();
        c.outAt = 0;
        return true;
    }

    // Sends what it can and moves the connection on when a reply is finished. With output left
    // over it only renews the epoll interest, and onWritable() comes back here. The connection may
    // be destroyed on return.
    void flush(std::uint64_t id, Connection& c) {
        if (!flushSome(c)) {
            destroy(id);
            return;
        }
        if (c.phase == Phase::Writing && c.out.empty()) {
            if (c.closeAfterWrite) {
                startDrain(id, c);
                return;
            }
            // Must come before advance(): it clears the offsets of the finished request, which no
            // longer match the shortened input.
            idle(c);
            updateInterest(id, c);
            // A pipelined request may be waiting whole already.
            if (!c.in.empty()) {
                // The bytes arrived earlier, so onReadable() will not mark the request as started.
                // It is done here, and an incomplete one gets the request deadline in place of the
                // idle one.
                c.parse.started = true;
                c.deadline = c.since + limits.requestDeadlineMs;
                advance(id, c);
            }
            return;
        }
        updateInterest(id, c);
    }

    void onWritable(std::uint64_t id) {
        auto it = connections.find(id);
        if (it != connections.end()) flush(id, it->second);
    }

    void takeReplies() {
        std::deque<Done> ready;
        {
            std::lock_guard lock(doneMutex);
            // Swaps the queue out under the lock and sends without it, so that workers can post
            // replies while the loop writes to sockets.
            ready.swap(done);
        }
        for (auto& d : ready) {
            auto it = connections.find(d.id);
            if (it == connections.end()) continue;
            Connection& c = it->second;
            // Appended, not assigned: an unsent rest of "100 Continue" has to go out first.
            c.out += d.reply;
            ++c.served;
            c.closeAfterWrite = !d.keepAlive;
            c.phase = Phase::Writing;
            c.since = nowMs();
            c.deadline = c.since + limits.writeDeadlineMs;
            flush(d.id, c);
        }
    }

    // ---- accepting ----

    void setListening(bool on) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kListenTag;
        ::epoll_ctl(epollFd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listenFd, on ? &ev : nullptr);
    }

    std::size_t connectionCap() const {
        // An explicit limit is used as it is. Otherwise the soft descriptor limit decides: 1024
        // gives 512, and the result is held between 16 and 4096.
        if (limits.maxConnections > 0) return limits.maxConnections;
        rlimit rl{};
        if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 4096;
        return std::clamp<std::size_t>(static_cast<std::size_t>(rl.rlim_cur / 2), 16, 4096);
    }

    // Makes room for one more connection: the one idle or stalled the longest goes (never one
    // whose request a handler is running). False when every connection is busy that way.
    bool makeRoom() {
        // Scans all connections for the smallest since. The one chosen is closed without a reply,
        // even while it is reading or writing.
        auto victim = connections.end();
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if (it->second.phase == Phase::Dispatched) continue;
            if (victim == connections.end() || it->second.since < victim->second.since) victim = it;
        }
        if (victim == connections.end()) return false;
        note("too many connections; closing the one from " + victim->second.remoteIp + ":" +
             std::to_string(victim->second.remotePort) + ", stalled the longest");
        destroy(victim->first);
        return true;
    }

    void acceptAll() {
        for (;;) {
            sockaddr_in addr{};
            socklen_t len = sizeof addr;
            const int fd =
                ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                if (errno == EINTR) continue;
                // When the pause begins, the listening socket leaves epoll: being level-triggered,
                // it would otherwise report the same waiting connection over and over. loop()
                // registers it again when the pause is over.
                if (acceptPause.onFailure(errno, nowMs(), log, "web server")) {
                    setListening(false);
                    return;
                }
                continue;
            }
            // With every connection held by a handler the new one is closed at once, so the number
            // stays within the cap.
            if (connections.size() >= connectionCap() && !makeRoom()) {
                ::close(fd);
                continue;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const std::uint64_t id = nextId++;
            Connection& c = connections[id];
            c.fd = fd;
            char ip[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
            c.remoteIp = ip;
            c.remotePort = ntohs(addr.sin_port);
            sockaddr_in local{};
            socklen_t localLen = sizeof local;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen);
            ::inet_ntop(AF_INET, &local.sin_addr, ip, sizeof ip);
            c.localIp = ip;
            c.localPort = ntohs(local.sin_port);
            // Starts the idle deadline right away, so a client that connects and sends nothing is
            // closed as well.
            idle(c);
            updateInterest(id, c);
        }
    }

    // ---- the loop ----

    void expire(std::int64_t now) {
        // The ids are collected first because refusing or destroying erases from the map being
        // walked. Handling one id leaves the others in place, so at() finds each of them.
        std::vector<std::uint64_t> due;
        for (const auto& [id, c] : connections)
            if (c.phase != Phase::Dispatched && c.deadline <= now) due.push_back(id);
        for (const auto id : due) {
            Connection& c = connections.at(id);
            if (c.phase == Phase::Reading && c.parse.started) {
                refuse(id, c, 408,
                       "the request did not arrive whole within " + std::to_string(limits.requestDeadlineMs) +
                           " ms");
                // The refusal gets the write deadline; a client that reads nothing is cut then.
            } else {
                destroy(id);  // idle, done draining, or too slow to read its reply
            }
        }
    }

    void loop() {
        epoll_event events[128];
        while (running) {
            const std::int64_t now = nowMs();
            // Sleeps until the nearest deadline, at most a minute: with deadlines 5000 and 1200 ms
            // away the timeout is 1200. One already past gives 0, not a negative value, which
            // would mean waiting without end.
            std::int64_t next = now + 60000;
            for (const auto& [id, c] : connections)
                if (c.phase != Phase::Dispatched) next = std::min(next, c.deadline);
            if (acceptPause.paused()) next = std::min(next, acceptPause.resumeAtMs());
            const int timeout = static_cast<int>(std::clamp<std::int64_t>(next - now, 0, 60000));
            const int n = ::epoll_wait(epollFd, events, 128, timeout);
            // An interrupted wait is no failure: the event loop below runs zero times, and replies
            // and deadlines are still handled.
            if (n < 0 && errno != EINTR) {
                note(std::string("epoll: ") + std::strerror(errno));
                break;
            }
            for (int i = 0; i < n; ++i) {
                const std::uint64_t tag = events[i].data.u64;
                if (tag == kWakeTag) {
                    std::uint64_t count;
                    // Resets the eventfd to 0. A reply queued after takeReplies() has swapped the
                    // queue writes to it again, so the next wait returns at once.
                    [[maybe_unused]] auto r = ::read(wakeFd, &count, sizeof count);
                    continue;
                }
                if (tag == kListenTag) {
                    acceptAll();
                    continue;
                }
                const std::uint32_t ev = events[i].events;
                if (ev & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP)) onReadable(tag);
                // onReadable() may have destroyed the connection just now; onWritable() looks the
                // id up again and then does nothing.
                if (ev & (EPOLLOUT | EPOLLERR)) onWritable(tag);
            }
            takeReplies();
            const std::int64_t later = nowMs();
            expire(later);
            if (acceptPause.paused() && acceptPause.resumeAtMs() <= later) {
                acceptPause.resume();
                setListening(true);
            }
        }
    }

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(jobMutex);
                jobReady.wait(lock, [&] { return stopping || !jobs.empty(); });
                // Tested before the queue, so stopping wins over jobs still waiting. A handler
                // already running is finished first.
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            BufferStream stream(job.request, job.remoteIp, job.remotePort, job.localIp, job.localPort);
            bool drop = false;
            t_dropAfterHead = &drop;
            bool connectionClosed = false;
            // Stays false when the handler throws, which closes the connection after whatever was
            // written. With nothing written the client sees a close and no reply.
            bool ok = false;
            try {
                ok = router.serve(stream, job.closeConnection, connectionClosed);
            } catch (const std::exception& e) {
                note(std::string("handler: ") + e.what());
            }
            // Cleared before drop goes out of scope, or a later dropAfterHead() on this thread
            // would write through a dangling pointer.
            t_dropAfterHead = nullptr;
            std::string& reply = stream.written();
            if (drop) {
                // Keeps the head with its blank line, hence the 4 added, and cuts the body. A
                // reply without a blank line is left whole.
                const std::size_t head = reply.find("\r\n\r\n");
                reply.resize(head == std::string::npos ? reply.size() : head + 4);
            }
            // A cut reply also has to end in a close, since the client would otherwise go on
            // waiting for the body its head announces.
            const bool keepAlive = ok && !drop && !connectionClosed && !job.closeConnection;
            {
                std::lock_guard lock(doneMutex);
                done.push_back({job.id, std::move(reply), keepAlive});
            }
            // Must follow the push, so that the loop finds the reply when it wakes.
            wake();
        }
    }
};

HttpServer::HttpServer(HttpRouter& router, HttpLimits limits, Log log)
    : impl_(std::make_unique<Impl>(router, limits, std::move(log))) {}

HttpServer::~HttpServer() {
    stop();
}

int HttpServer::port() const {
    return impl_->boundPort;
}

bool HttpServer::start(const std::string& host, int port, std::string* error) {
    Impl& m = *impl_;
    // Undoes a partial start. Callers build the message before the call, so errno is read before
    // the closes can change it.
    auto failed = [&](const std::string& why) {
        if (error) *error = why;
        if (m.listenFd >= 0) ::close(m.listenFd);
        if (m.epollFd >= 0) ::close(m.epollFd);
        if (m.wakeFd >= 0) ::close(m.wakeFd);
        m.listenFd = m.epollFd = m.wakeFd = -1;
        return false;
    };
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        return failed("web server: \"" + host + "\" is not an IPv4 address");
    m.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    m.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    m.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m.listenFd < 0 || m.epollFd < 0 || m.wakeFd < 0)
        return failed(std::string("web server: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(m.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m.listenFd, 512) != 0)
        return failed("cannot listen on web port " + std::to_string(port) + ": " + std::strerror(errno));
    // Asks for the address actually bound: with port 0 the kernel picks a free port, and port()
    // has to report that one.
    socklen_t len = sizeof addr;
    ::getsockname(m.listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m.boundPort = ntohs(addr.sin_port);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeTag;
    ::epoll_ctl(m.epollFd, EPOLL_CTL_ADD, m.wakeFd, &ev);
    m.setListening(true);
    // The replies' Keep-Alive header tells the limits this loop keeps.
    m.router.set_keep_alive_max_count(std::max<std::size_t>(1, m.limits.requestsPerConnection));
    // The header counts whole seconds: 5000 ms gives 5, and anything under 1000 ms is announced as
    // 1 rather than 0.
    m.router.set_keep_alive_timeout(std::max(1, m.limits.idleTimeoutMs / 1000));
    // Both flags must be set before the threads start: loop() ends at once when running is false,
    // and work() when stopping is true.
    m.running = true;
    m.stopping = false;
    for (int i = 0; i < std::max(1, m.limits.workers); ++i) m.workers.emplace_back([&m] { m.work(); });
    m.loopThread = std::thread([&m] { m.loop(); });
    return true;
}

void HttpServer::stop() {
    Impl& m = *impl_;
    // Makes a second call, or one after a failed or missing start, do nothing. The destructor
    // relies on it.
    if (!m.loopThread.joinable()) return;
    m.running = false;
    // Without the wake-up the loop could sleep in epoll_wait for up to a minute before it sees
    // running cleared.
    m.wake();
    // The loop goes first, so that no new jobs are queued while the workers are being stopped.
    m.loopThread.join();
    {
        std::lock_guard lock(m.jobMutex);
        m.stopping = true;
        // Requests not yet begun are dropped without a reply; their connections are closed below.
        m.jobs.clear();
    }
    m.jobReady.notify_all();
    // Waits for running handlers, however long they take. The eventfd stays open until then
    // because a finishing worker still calls wake().
    for (auto& w : m.workers) w.join();
    m.workers.clear();
    // No thread is left at this point, so the connections and the done queue can be cleared
    // without a lock.
    for (auto& [id, c] : m.connections) ::close(c.fd);
    m.connections.clear();
    m.done.clear();
    ::close(m.listenFd);
    ::close(m.epollFd);
    ::close(m.wakeFd);
    m.listenFd = m.epollFd = m.wakeFd = -1;
}

}  // namespace devserver
