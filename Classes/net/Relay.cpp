/*
 * Turns the raw bytes of a relay record into checked values. decode copies the four floats out
 * with floatsOf, picks the checks by value1 and passes whole numbers through wholeIn, so a Relay
 * is returned only after each field its subtype uses has passed.
 */
#include "net/Relay.h"

#include <cmath>
#include <cstring>

namespace relay {

namespace {

// A float that truncates to a whole number in lo..hi: checked before the conversion, which is
// undefined for values an int cannot hold.
bool wholeIn(float v, int lo, int hi, int& out) {
    // The upper bound is hi + 1 because truncation drops the fraction: with hi 3, 3.7 passes and
    // becomes 3, while 4.0 is refused. NaN and infinities are refused first.
    if (!std::isfinite(v) || v < static_cast<float>(lo) || v >= static_cast<float>(hi) + 1) return false;
    out = static_cast<int>(v);
    return out >= lo && out <= hi;
}

}  // namespace

void floatsOf(const message& record, float (&data)[4]) {
    static_assert(sizeof data <= sizeof record.text, "the floats lie in the text field");
    std::memcpy(data, record.text, sizeof data);
}

std::optional<Relay> decode(const message& record, int playerNumber) {
    float d[4];
    floatsOf(record, d);
    Relay r;
    r.subtype = static_cast<RelaySubtype>(record.value1);
    switch (record.value1) {
        case RelayKnifeStuck:
            // A failed check may leave thrown already written, which does no harm because r is
            // local and is discarded.
            if (!std::isfinite(d[0]) || !wholeIn(d[1], 0, kMaxThrown, r.thrown) ||
                !wholeIn(d[2], 0, kSlots - 1, r.slot))
                return std::nullopt;
            r.angle = d[0];
            return r;
        case RelayKnifeFailed:
            if (!std::isfinite(d[0]) || !std::isfinite(d[1]) || d[1] < 0 || d[1] > kCanvasHeight ||
                !wholeIn(d[2], 0, kMaxThrown, r.thrown) || !wholeIn(d[3], 0, kSlots - 1, r.slot))
                return std::nullopt;
            r.angle = d[0];
            r.stopY = d[1];
            return r;
        case RelayStart:
        case RelayNextRound:
        case RelayRematchStart:
            if (playerNumber != 1 || !wholeIn(d[0], 0, kChannels - 1, r.channel)) return std::nullopt;
            return r;
        case RelayEmoticon:
            if (!wholeIn(d[0], 1, kEmoticons, r.emoticon)) return std::nullopt;
            return r;
        case RelayTimeOver:
        case RelayReadyNext:
        case RelayLeft:
        case RelayRematchAsk:
            return r;
        default:
            return std::nullopt;
    }
}

}  // namespace relay
