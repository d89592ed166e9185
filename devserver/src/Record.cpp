/*
 * Converts match records to and from their fixed-size byte form and cuts a received byte stream
 * back into whole records. The three integers are little-endian at offsets 0, 4 and 8, and the id
 * and text blocks are copied unchanged. Relay floats share the text block, so a record carries
 * either text or floats there. RecordReader expects feed to be followed by next until it returns
 * false.
 */
#include "Record.h"

#include <algorithm>
#include <cstring>

namespace devserver {

namespace {

// Shifting an unsigned copy gives the same bytes on any host: 258 becomes 02 01 00 00, and -1
// becomes four FF bytes.
void putInt(std::uint8_t* at, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t getInt(const std::uint8_t* at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

}  // namespace

// Stops at the first NUL, or at the end of the field when a client filled it completely.
std::string Record::idString() const {
    const auto end = std::find(id.begin(), id.end(), '\0');
    return std::string(id.begin(), end);
}

bool Record::idTerminated() const {
    return std::find(id.begin(), id.end(), '\0') != id.end();
}

// Clears the field first so no old bytes remain, then cuts the value to leave at least one NUL.
// The length test avoids memcpy from an empty view's pointer, which may be null.
void Record::setId(std::string_view value) {
    id.fill('\0');
    const std::size_t n = std::min(value.size(), kIdSize - 1);
    if (n > 0) std::memcpy(id.data(), value.data(), n);
}

std::string Record::textString() const {
    const auto end = std::find(text.begin(), text.end(), 0);
    return std::string(text.begin(), end);
}

void Record::setText(std::string_view value) {
    text.fill(0);
    const std::size_t n = std::min(value.size(), kTextSize - 1);
    if (n > 0) std::memcpy(text.data(), value.data(), n);
}

// Index 2 reads text bytes 8 to 11; the caller must keep the index within the block. The bits are
// copied, not converted: 1.0f is stored as 00 00 80 3F.
float Record::data(int index) const {
    std::uint32_t bits = static_cast<std::uint32_t>(getInt(text.data() + 4 * index));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Overwrites four bytes of the text block, so a later setText wipes the value.
void Record::setData(int index, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putInt(text.data() + 4 * index, static_cast<std::int32_t>(bits));
}

Record makeRecord(std::int32_t proc, std::int32_t value1, std::int32_t value2, std::string_view id) {
    Record r;
    r.proc = proc;
    r.value1 = value1;
    r.value2 = value2;
    r.setId(id);
    return r;
}

// The subtype travels in value1, and the four floats fill the first 16 text bytes.
Record makeRelay(std::int32_t subtype, std::string_view id, float d1, float d2, float d3, float d4) {
    Record r = makeRecord(kReplyRelay, subtype, 0, id);
    r.setData(0, d1);
    r.setData(1, d2);
    r.setData(2, d3);
    r.setData(3, d4);
    return r;
}

RecordBytes packRecord(const Record& record) {
    RecordBytes out{};
    putInt(out.data(), record.proc);
    putInt(out.data() + 4, record.value1);
    putInt(out.data() + 8, record.value2);
    std::memcpy(out.data() + kIdOffset, record.id.data(), kIdSize);
    std::memcpy(out.data() + kTextOffset, record.text.data(), kTextSize);
    return out;
}

// Needs a full record's worth of readable bytes. Nothing is validated: an unknown proc or an id
// without a NUL passes through.
Record unpackRecord(const std::uint8_t* bytes) {
    Record r;
    r.proc = getInt(bytes);
    r.value1 = getInt(bytes + 4);
    r.value2 = getInt(bytes + 8);
    std::memcpy(r.id.data(), bytes + kIdOffset, kIdSize);
    std::memcpy(r.text.data(), bytes + kTextOffset, kTextSize);
    return r;
}

// Returns a literal, never null, so the result can go straight into a string. Client and server
// numbers have separate tables, so choose by direction.
const char* clientProcName(std::int32_t proc) {
    switch (proc) {
        case kMsgLogin:
            return "MsgLogin";
        case kMsgJoin:
            return "MsgJoin";
        case kMsgRelay:
            return "MsgRelay";
        case kMsgLeave:
            return "MsgLeave";
        case kMsgGiveUp:
            return "MsgGiveUp";
        case kMsgOnlineCount:
            return "MsgOnlineCount";
        default:
            return "unknown";
    }
}

const char* serverReplyName(std::int32_t proc) {
    switch (proc) {
        case kReplyLoggedIn:
            return "ReplyLoggedIn";
        case kReplyMatched:
            return "ReplyMatched";
        case kReplyRelay:
            return "ReplyRelay";
        case kReplyWaitFirst:
            return "ReplyWaitFirst";
        case kReplyPeerGone:
            return "ReplyPeerGone";
        case kReplyClose:
            return "ReplyClose";
        case kReplyNoOpponent:
            return "ReplyNoOpponent";
        case kReplyOnlineCount:
            return "ReplyOnlineCount";
        default:
            return "unknown";
    }
}

const char* relayName(std::int32_t subtype) {
    switch (subtype) {
        case 1:
            return "RelayKnifeStuck";
        case 4:
            return "RelayTimeOver";
        case 5:
            return "RelayKnifeFailed";
        case 6:
            return "RelayReadyNext";
        case 7:
            return "RelayStart";
        case 8:
            return "RelayLeft";
        case 9:
            return "RelayRematchAsk";
        case 10:
            return "RelayNextRound";
        case 11:
            return "RelayRematchStart";
        case 12:
            return "RelayEmoticon";
        default:
            return "unknown";
    }
}

void RecordReader::feed(const std::uint8_t* data, std::size_t size) {
    // A caller that stopped before next returned false can leave a fully consumed buffer; dropping
    // it here keeps it from growing.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.append(reinterpret_cast<const char*>(data), size);
}

// Consumed bytes are removed only when less than a record remains, so a burst costs one move. With
// two and a half records buffered, two calls succeed, and the third shifts the half to the front
// and returns false, leaving out untouched.
bool RecordReader::next(RecordBytes& out) {
    if (buffer_.size() - start_ < kRecordSize) {
        if (start_ > 0) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        return false;
    }
    std::memcpy(out.data(), buffer_.data() + start_, kRecordSize);
    start_ += kRecordSize;
    return true;
}

}  // namespace devserver
