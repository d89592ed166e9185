// UTF-8, the one text encoding of the engine and the game, and its conversions to and from UTF-16
// (the form a Java VM speaks). Decoding is strict: an overlong form, a surrogate written as UTF-8,
// a value above U+10FFFF, a stray continuation byte and a sequence cut short are not characters.
// Wherever such bytes are met, each bad byte counts as one character of its own (and becomes one
// U+FFFD when converted), so a text never loses or gains bytes silently. Header only and
// constexpr where it can be: code outside the engine's library (the host bridge, compile-time
// checks) uses it without linking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::utf8 {

constexpr uint32_t kReplacement = 0xFFFD;

struct Decoded {
    uint32_t codePoint = 0;
    size_t length = 0;  // bytes of the sequence; 0 when the bytes at that place start none
};

// The character that starts at text[at] (at < text.size()).
constexpr Decoded decode(std::string_view text, size_t at) {
    auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return {c, 1};
    size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (extra == 0 || at + extra >= text.size()) return {};
    uint32_t cp = c & (0x3Fu >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        auto cc = static_cast<unsigned char>(text[at + k]);
        if ((cc & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (cc & 0x3F);
    }
    constexpr uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, extra + 1};
}

// Calls f(codePoint, byteOffset, byteLength) for each character in order; a bad byte is passed as
// U+FFFD with length 1.
template <class F>
constexpr void forEach(std::string_view text, F&& f) {
    size_t at = 0;
    while (at < text.size()) {
        Decoded d = decode(text, at);
        if (d.length == 0) d = {kReplacement, 1};
        f(d.codePoint, at, d.length);
        at += d.length;
    }
}

constexpr bool isValid(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        size_t n = decode(text, at).length;
        if (n == 0) return false;
        at += n;
    }
    return true;
}

// Characters in the text (a bad byte counts as one).
constexpr size_t length(std::string_view text) {
    size_t n = 0;
    forEach(text, [&n](uint32_t, size_t, size_t) { ++n; });
    return n;
}

// The first `characters` characters of the text (all of it when it is shorter).
constexpr std::string_view prefix(std::string_view text, size_t characters) {
    size_t seen = 0, end = text.size();
    forEach(text, [&](uint32_t, size_t at, size_t) {
        if (seen++ == characters && end == text.size()) end = at;
    });
    return text.substr(0, end);
}

// The number of leading bytes, at most maxBytes, that ends on a character boundary: what fits a
// fixed field of maxBytes bytes without cutting a character in two.
constexpr size_t fitBytes(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    size_t fit = 0;
    forEach(text, [&](uint32_t, size_t at, size_t n) {
        if (at + n <= maxBytes) fit = at + n;
    });
    return fit;
}

inline void append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Bad bytes become U+FFFD, one per byte.
inline std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    forEach(text, [&out](uint32_t cp, size_t, size_t) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    });
    return out;
}

// Unpaired surrogates become U+FFFD.
inline std::string fromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t u = text[i];
        bool high = u >= 0xD800 && u <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            append(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append(out, kReplacement);
        } else {
            append(out, u);
        }
    }
    return out;
}

}  // namespace engine::utf8
