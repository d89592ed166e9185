/*
 * Fills a fixed buffer through feed, which never reads past the current record's end, and empties
 * it through take.
 */
#include "net/RecordAssembler.h"

#include <algorithm>
#include <cstring>

size_t RecordAssembler::feed(const unsigned char* data, size_t size) {
    size_t n = std::min(size, missing());
    std::memcpy(space(), data, n);
    added(n);
    return n;
}

message RecordAssembler::take() {
    message record;
    std::memcpy(&record, _bytes, sizeof record);
    _have = 0;
    return record;
}
