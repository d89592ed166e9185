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
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "net/Message.h"

class MatchConnection {
  public:
    enum class Read {
        Record,  // a whole record was read
        Closed,  // the server closed the connection (a part of a record is dropped), or it was shut down
        Error,   // the connection failed; errorText() says why
    };

    MatchConnection() = default;
    ~MatchConnection();
    MatchConnection(const MatchConnection&) = delete;
    MatchConnection& operator=(const MatchConnection&) = delete;

    // Connects to host (an IPv4 address or a name) at port; blocks until connected or refused.
    // False when it could not connect (errorText() says why) or is open already.
    bool open(const std::string& host, int port);
    bool isOpen() const;
    // Writes the whole record (any thread). False when the connection is not open or the write
    // failed; a failed write leaves the connection open for the reader to find out.
    bool write(const message& record);
    // Blocks until a whole record is in record (the reader only).
    Read read(message& record);
    // Any thread: a blocked read() then returns Closed, and writes fail from then on. The
    // descriptor stays until close().
    void shutdown();
    // Closes the connection; later calls do nothing (the reader only).
    void close();

    // Why the last open or read failed (the reader only).
    const std::string& errorText() const { return _errorText; }

  private:
    // The descriptor changes only on the reader's thread and only while both locks are held, so
    // the reader reads it freely, writers under _writeLock and shutdown() under _fdLock.
    int _fd = -1;
    mutable std::mutex _writeLock;  // one record on the wire at a time
    mutable std::mutex _fdLock;     // the descriptor against shutdown() and isOpen()
    unsigned char _pending[sizeof(message)] = {};
    size_t _have = 0;  // bytes of the next record already read
    std::string _errorText;
};
