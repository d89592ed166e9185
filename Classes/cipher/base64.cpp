/*
 * Packs bytes into 24-bit groups and reads them out as four 6-bit symbols, and does the reverse
 * for decoding. encode and decode are string front ends to encode2 and decode2, which hold no
 * state between calls. Both directions treat the unfinished last group separately, because it
 * carries fewer bits than a full one.
 */
#include "cipher/base64.h"

#include <string_view>

#include "cipher/Encoding.h"

namespace {

constexpr std::string_view base64Alphabet = encoding::kBase64Alphabet;

// The cast keeps bytes from 0x80 up from becoming negative where char is signed.
int symbolValue(char c) {
    return encoding::base64Value(static_cast<unsigned char>(c));
}

}  // namespace

std::string base64::encode2(const unsigned char* data, size_t len) {
    std::string out;
    // The exact output length: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((len + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        const unsigned group = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
        out += base64Alphabet[(group >> 18) & 63];
        out += base64Alphabet[(group >> 12) & 63];
        out += base64Alphabet[(group >> 6) & 63];
        out += base64Alphabet[group & 63];
    }
    // The 8 bits fill one symbol and the top two bits of the next; the rest are zero. 0x4D gives
    // indexes 19 and 16, "TQ==".
    if (len - i == 1) {
        const unsigned group = unsigned(data[i]) << 16;
        out += base64Alphabet[(group >> 18) & 63];
        out += base64Alphabet[(group >> 12) & 63];
        out += "==";
    } else if (len - i == 2) {
        const unsigned group = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8;
        out += base64Alphabet[(group >> 18) & 63];
        out += base64Alphabet[(group >> 12) & 63];
        out += base64Alphabet[(group >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string base64::encode(const std::string& text) {
    return encode2(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string base64::decode2(const std::string& text) {
    std::string out;
    // The extra 2 leaves room for the bytes of an unfinished last group.
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned group = 0;
    int count = 0;
    for (char c : text) {
        const int value = symbolValue(c);
        if (value < 0) break;  // '=' and every other non-symbol end the text
        group = group << 6 | unsigned(value);
        if (++count == 4) {
            out += char((group >> 16) & 0xff);
            out += char((group >> 8) & 0xff);
            out += char(group & 0xff);
            group = 0;
            count = 0;
        }
    }
    // Two symbols hold 12 bits: the upper 8 are the byte, the lower 4 are padding and are dropped.
    if (count == 2) {
        out += char((group >> 4) & 0xff);
    } else if (count == 3) {
        // Three symbols hold 18 bits: two bytes and 2 padding bits, which are dropped.
        out += char((group >> 10) & 0xff);
        out += char((group >> 2) & 0xff);
    }
    return out;
}

std::string base64::decode(const std::string& text) {
    return decode2(text);
}
