// The match server's wire record: 180 bytes, little-endian, no framing.
//   0  int32  proc      4  int32  value1     8  int32  value2
//  12  char[40] id (zero-terminated)        52  char[128] text
// Relays carry four float32 values at 52, 56, 60 and 64.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace devserver {

constexpr std::size_t kRecordSize = 180;
constexpr std::size_t kIdSize = 40;
constexpr std::size_t kTextSize = 128;
constexpr std::size_t kIdOffset = 12;
constexpr std::size_t kTextOffset = 52;

using RecordBytes = std::array<std::uint8_t, kRecordSize>;

// Codes the game writes.
enum ClientProc : std::int32_t {
    kMsgLogin = 1,
    kMsgJoin = 2,
    kMsgRelay = 3,
    kMsgLeave = 6,
    kMsgGiveUp = 7,
    kMsgOnlineCount = 8,
};

// Codes the server writes.
enum ServerReplyCode : std::int32_t {
    kReplyLoggedIn = 1,
    kReplyMatched = 2,
    kReplyRelay = 3,
    kReplyWaitFirst = 4,
    kReplyPeerGone = 5,
    kReplyClose = 6,
    kReplyNoOpponent = 7,
    kReplyOnlineCount = 8,
};

constexpr std::int32_t kRelayLeft = 8;

struct Record {
    std::int32_t proc = 0;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::array<char, kIdSize> id{};
    std::array<std::uint8_t, kTextSize> text{};

    // The id up to its terminator (all 40 bytes when there is none).
    std::string idString() const;
    bool idTerminated() const;
    // Copies at most 39 bytes so the terminator always fits.
    void setId(std::string_view value);
    // The text as a C string, bounded by the 128 bytes.
    std::string textString() const;
    void setText(std::string_view value);

    float data(int index) const;  // index 0..3
    void setData(int index, float value);
};

Record makeRecord(std::int32_t proc, std::int32_t value1 = 0, std::int32_t value2 = 0,
                  std::string_view id = {});
Record makeRelay(std::int32_t subtype, std::string_view id, float d1, float d2 = 0, float d3 = 0,
                 float d4 = 0);

RecordBytes packRecord(const Record& record);
Record unpackRecord(const std::uint8_t* bytes);  // reads exactly kRecordSize bytes

const char* clientProcName(std::int32_t proc);
const char* serverReplyName(std::int32_t proc);
const char* relayName(std::int32_t subtype);

// Collects a byte stream into whole records; a partial tail waits for more bytes.
class RecordReader {
  public:
    void feed(const std::uint8_t* data, std::size_t size);
    bool next(RecordBytes& out);
    std::size_t pendingBytes() const { return buffer_.size() - start_; }

  private:
    std::string buffer_;
    std::size_t start_ = 0;
};

}  // namespace devserver
