/*
 * Turns base64 text into bytes in a buffer that the caller takes over. Mbase64Decode sizes the
 * buffer, and _base64Decode gathers six bits per symbol and writes three bytes for every four
 * symbols. When the core reports 1, the wrapper frees the buffer and hands out none.
 */
#include "cipher/Base64Utils.h"

#include <climits>
#include <cstdio>
#include <new>

#include "cipher/Encoding.h"

int _base64Decode(const char* data, size_t len, char* buf, size_t* outLen) {
    size_t written = 0;
    unsigned bits = 0;
    int count = 0;  // symbols in the current group
    for (size_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '=') {
            if (count == 1) {
                *outLen = written;
                return 1;
            }
            if (count == 2) {
                // Two symbols carry 12 bits, and the low four are dropped: "QQ==" gives 16 x 64 +
                // 16 = 1040, and 1040 >> 4 is 65, 'A'.
                buf[written++] = char((bits >> 4) & 0xff);
            } else if (count == 3) {
                buf[written++] = char((bits >> 10) & 0xff);
                buf[written++] = char((bits >> 2) & 0xff);
            }
            break;
        }
        const int value = encoding::base64Value(c);
        if (value < 0) continue;
        bits = (bits << 6) | unsigned(value);
        if (++count == 4) {
            buf[written++] = char((bits >> 16) & 0xff);
            buf[written++] = char((bits >> 8) & 0xff);
            buf[written++] = char(bits & 0xff);
            bits = 0;
            count = 0;
        }
    }
    *outLen = written;
    return 0;
}

int Mbase64Decode(const char* data, size_t len, char** out) {
    *out = nullptr;
    // floor(3 x len / 4) without overflow; the count has to fit the int result.
    const size_t most = len / 4 * 3 + len % 4 * 3 / 4;
    char* buf = nullptr;
    // Null data is accepted only with length 0. An empty body still gets a one-byte buffer, so its
    // result of 0 differs from a failure by the non-null address.
    if (most <= size_t(INT_MAX) && (data != nullptr || len == 0)) buf = new (std::nothrow) char[most + 1]();
    if (buf == nullptr) {
        std::printf("Base64Utils: error decoding");
        return 0;
    }

    size_t decoded = 0;
    if (_base64Decode(data, len, buf, &decoded) == 1) {
        std::printf("Base64Utils: error decoding");
        delete[] buf;
        return 0;
    }
    *out = buf;
    return int(decoded);
}
