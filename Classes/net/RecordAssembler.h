// Collects the bytes of the match server's stream into whole 180-byte records. TCP keeps no record
// boundaries: one record may come in many pieces and one piece may end one record and start the
// next, so bytes are kept until a record is whole and only then handed on; the rest waits for the
// next record.
#pragma once

#include <cstddef>

#include "net/Message.h"

class RecordAssembler {
  public:
    // Where the next bytes of the record go, and how many it still lacks (1..180).
    unsigned char* space() { return _bytes + _have; }
    size_t missing() const { return sizeof _bytes - _have; }
    // n bytes were written at space(); n is at most missing().
    void added(size_t n) { _have += n; }

    // Takes at most missing() bytes of data; returns how many it took.
    size_t feed(const unsigned char* data, size_t size);

    bool complete() const { return _have == sizeof _bytes; }
    // The whole record (complete() must hold); the next record starts empty.
    message take();
    // Forgets a part record.
    void clear() { _have = 0; }

  private:
    unsigned char _bytes[sizeof(message)] = {};
    size_t _have = 0;
};
