// The two text encodings the cipher library speaks, in one place: base64 (the RFC 4648 alphabet)
// and hexadecimal digits. Header only and constexpr, so the request key's build-time checks and the
// test vectors use the same tables as the coders.
#pragma once

#include <cstdint>
#include <string_view>

namespace encoding {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace detail {
struct Base64Values {
    signed char value[256];
};
constexpr Base64Values buildBase64Values() {
    Base64Values t{};
    for (auto& v : t.value) v = -1;
    for (size_t i = 0; i < kBase64Alphabet.size(); ++i)
        t.value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    return t;
}
inline constexpr Base64Values kBase64Values = buildBase64Values();
}  // namespace detail

// The value 0..63 of a base64 symbol, or -1 for any other byte ('=' included).
constexpr int base64Value(unsigned char c) {
    return detail::kBase64Values.value[c];
}

// The value 0..15 of a hexadecimal digit (either case), or -1 for any other character.
constexpr int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte written by two hexadecimal digits, or -1 when either is not one.
constexpr int hexByte(char high, char low) {
    int h = hexValue(high), l = hexValue(low);
    return h < 0 || l < 0 ? -1 : h << 4 | l;
}

}  // namespace encoding
