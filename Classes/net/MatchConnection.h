// One TCP connection to the match server, carrying whole 180-byte message records both ways.
//
// Threads: one thread, the reader (the worker that runs the session), opens, reads and closes.
// Any thread may write a record, ask whether the connection is open, or shut it down. A record is
// written whole under one lock, so two records never interleave. close() takes that lock and
// forgets the descriptor before it closes it: a writer that comes after the close gets false and
// never writes into a file that has since reused the number.
//
// TCP keeps no record boundaries: read() collects bytes until a whole record is there, however
// the server's writes were cut or joined on the way. Waiting uses poll, which takes descriptors
// of any number; an interrupted call (EINTR) is made again, any other failure ends the read.
//
// A write never blocks for long: a server that stops reading fills the send buffer, and a write
// that cannot finish within kSendTimeoutMs shuts the connection down, as does a write that stopped
// after part of a record (the stream could not carry another record after it). So a writer on the
// main thread cannot freeze the frame loop, and the session ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "net/Message.h"
#include "net/RecordAssembler.h"

class MatchConnection {
  public:
    enum class Read {
        Record,  // a whole record was read
        Closed,  // the server closed the connection (a part of a record is dropped), or it was shut down
        Error,   // the connection failed; errorText() says why
    };

    // How long one record's write may wait for room in the send buffer.
    static constexpr int kSendTimeoutMs = 500;

    MatchConnection() = default;
    ~MatchConnection();
    MatchConnection(const MatchConnection&) = delete;
    MatchConnection& operator=(const MatchConnection&) = delete;

    // Connects to host (an IPv4 address or a name) at port; blocks until connected or refused.
    // False when it could not connect (errorText() says why), is open already, or was shut down.
    bool open(const std::string& host, int port);
    // Takes a stream socket that is already connected (a socketpair's end, in tests) as open()
    // would leave it. False, and the descriptor closed, when the connection is open or was shut down.
    bool adopt(int fd);
    bool isOpen() const;
    // Writes the whole record (any thread). False when the connection is not open or the write
    // failed. A write that timed out or stopped inside the record shuts the connection down; one
    // that failed before its first byte leaves it for the reader to find out.
    bool write(const message& record);
    // Blocks until a whole record is in record (the reader only).
    Read read(message& record);
    // Any thread: a blocked read() then returns Closed, and writes fail from then on. The
    // descriptor stays until close(). A connection shut down before it opened never opens.
    void shutdown();
    bool wasShutDown() const { return _shutDown; }
    // Closes the connection; later calls do nothing (the reader only). connected, when given, is
    // cleared under the write lock before the descriptor is given up, so that no writer that
    // checks it can reach the descriptor's next owner.
    void close(std::atomic<bool>* connected = nullptr);

    // Why the last open or read failed (the reader only).
    const std::string& errorText() const { return _errorText; }

  private:
    bool take(int fd);

    // The descriptor changes only on the reader's thread and only while both locks are held, so
    // the reader reads it freely, writers under _writeLock and shutdown() under _fdLock.
    int _fd = -1;
    mutable std::mutex _writeLock;  // one record on the wire at a time
    mutable std::mutex _fdLock;     // the descriptor against shutdown() and isOpen()
    std::atomic<bool> _shutDown{false};
    RecordAssembler _pending;  // the bytes of the next record already read
    std::string _errorText;
};
