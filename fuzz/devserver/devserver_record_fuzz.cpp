// Fuzzes the match server's record reading and rules: up to four sessions, each fed arbitrary
// chunks of bytes that the record reader cuts into 180-byte records for the hub, with closes and
// timer runs in between. Every write the hub asks for must be whole records.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Journal.h"
#include "MatchHub.h"
#include "Record.h"

namespace {

struct Transport : devserver::MatchTransport {
    std::map<devserver::SessionId, bool> closed;
    std::int64_t now = 0;
    void send(devserver::SessionId, const std::string& bytes, const devserver::WriteOptions&) override {
        if (bytes.empty() || bytes.size() % devserver::kRecordSize != 0) __builtin_trap();
    }
    void close(devserver::SessionId s, bool, bool) override { closed[s] = true; }
    std::int64_t nowMs() const override { return now; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Transport transport;
    devserver::Journal journal(256);
    devserver::MatchHub hub(transport, journal, nullptr);
    std::map<devserver::SessionId, devserver::RecordReader> readers;
    for (devserver::SessionId s = 1; s <= 4; ++s) hub.onOpen(s, "fuzz");

    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t op = data[at];
        const std::size_t len = data[at + 1];
        at += 2;
        const devserver::SessionId s = 1 + (op & 3);
        if ((op & 0xF0) == 0xF0) {  // the client goes away
            hub.onClosed(s, "fuzz close");
            readers.erase(s);
            hub.onOpen(s, "fuzz");
            continue;
        }
        if ((op & 0xF0) == 0xE0) {  // time passes
            transport.now += len * 10;
            hub.runTimers(transport.now);
            continue;
        }
        const std::size_t n = std::min(len, size - at);
        if (transport.closed[s]) {
            at += n;
            continue;
        }
        readers[s].feed(data + at, n);
        at += n;
        devserver::RecordBytes record;
        while (!transport.closed[s] && readers[s].next(record)) hub.onRecord(s, record);
    }
    transport.now += 100000;
    hub.runTimers(transport.now);
    hub.onlineCountText();
    return 0;
}
