/*
 * Takes a form body apart layer by layer: prefix check, percent decoding, base64, AES-128-CBC,
 * then JSON. decodeRequestBody runs these steps in that fixed order, each on the output of the one
 * before, and stops at the first that fails, recording its stage. The two lenient UTF-8 functions
 * bracket the JSON step, so bytes a strict parser would refuse come out unchanged. The encoders
 * are the inverse direction and are not used by the decoding path. The functions share only
 * constant tables, so calls do not affect each other.
 */
#include "Codec.h"

#include <openssl/evp.h>

#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>

namespace devserver {

namespace {

// Takes both letter cases. The -1 for any other character lets callers reject a bad digit with a
// plain "< 0" test before combining two digits.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet. '=' also yields -1, so base64Decode has to deal with padding before it
// calls this.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Frees the context on each early return of the cipher functions, which leave from several places.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there starts none.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t len;
    std::uint32_t cp;
    // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 upwards would pass U+10FFFF, so they
    // end in the final branch together with stray continuation bytes 0x80..0xBF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // Keeps the loop below inside the text and makes a character cut off by the end invalid: E3 81
    // as the last two bytes gives 0.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms and values beyond Unicode, which the lead byte alone does not rule
    // out: E0 80 80 decodes to 0, F4 90 80 80 to 0x110000.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    // UTF-16 surrogates are not characters in UTF-8, and the JSON parser would refuse them: ED A0
    // 80 decodes to 0xD800.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}

}  // namespace

// All or nothing: the key is checked first, then the IV, and a failure returns no partly filled
// settings. error may be null.
std::optional<CipherSettings> CipherSettings::parse(std::string_view key, std::string_view ivHex,
                                                    std::string* error) {
    CipherSettings out;
    if (key.size() != 16) {
        if (error) *error = "the request key must be 16 ASCII characters";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 16; ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c < 0x20 || c > 0x7E) {
            if (error) *error = "the request key must be 16 printable ASCII characters";
            return std::nullopt;
        }
        out.key[i] = c;
    }
    if (ivHex.size() != 32) {
        if (error) *error = "the request IV must be 32 hexadecimal digits";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = hexValue(ivHex[2 * i]);
        const int lo = hexValue(ivHex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            if (error) *error = "the request IV must be 32 hexadecimal digits";
            return std::nullopt;
        }
        out.iv[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

// Only '%' is special. A '+' stays a '+' instead of turning into a space as in ordinary form
// decoding, because it is a base64 symbol here.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must exist before they are read: for "%4" i + 2 is 2, equal to the size, so
        // it fails, while "%41" passes and gives 'A'.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to an unsigned byte come first, since a negative char would spread its sign
        // bits over the other two bytes. "Man" gives 0x4D616E, which splits into 19, 22, 5, 46:
        // "TWFu".
        const std::uint32_t v = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                                (static_cast<std::uint8_t>(bytes[i + 1]) << 8) |
                                static_cast<std::uint8_t>(bytes[i + 2]);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    // One or two bytes are left over. They sit at the top of the 24 bits with zeros below, and '='
    // fills the group up to four: "M" gives 0x4D0000, so 19 and 16, "TQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v =
            (static_cast<std::uint8_t>(bytes[i]) << 16) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

// Works in groups of four symbols. Empty text is valid and gives an empty string, not a failure.
std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // '=' counts as padding only in the last two places of the last group. Anywhere else
            // it goes on to base64Value and fails there.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return std::nullopt;  // a symbol after '='
            v[k] = base64Value(c);
            if (v[k] < 0) return std::nullopt;
        }
        const std::uint32_t bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<char>((bits >> 16) & 0xFF));
        // Each '=' stands for one missing byte: "TQ==" has pad 2 and yields one byte, while pad 1
        // yields two.
        if (pad < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(bits & 0xFF));
    }
    return out;
}

std::optional<std::string> aesCbcDecrypt(const CipherSettings& cipher, std::string_view data,
                                         std::string* error) {
    // PKCS#7 adds at least one byte, so even an empty plaintext encrypts to a full block and empty
    // data cannot be valid.
    if (data.empty() || data.size() % 16 != 0) {
        if (error)
            *error = "ciphertext length " + std::to_string(data.size()) + " is not a positive multiple of 16";
        return std::nullopt;
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, cipher.key.data(), cipher.iv.data()) != 1) {
        if (error) *error = "cipher set-up failed";
        return std::nullopt;
    }
    // OpenSSL asks for one block of room beyond the input length when decrypting with padding. The
    // string is cut to its real length at the end.
    std::string out(data.size() + 16, '\0');
    int n = 0;
    int total = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size())) != 1) {
        if (error) *error = "decryption failed";
        return std::nullopt;
    }
    // The last block is held back until the final call, which checks and strips its padding: of 32
    // bytes, 16 come out here and 0 to 15 there.
    total = n;
    // Success does not prove the key right, as a wrong one can leave valid-looking padding by
    // chance. The JSON step is then what is left to notice it.
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &n) != 1) {
        if (error) *error = "bad padding (wrong key or IV, or a damaged body)";
        return std::nullopt;
    }
    total += n;
    out.resize(static_cast<std::size_t>(total));
    return out;
}

// Returns an empty string on failure. That cannot be mistaken for a result, since padding makes
// real ciphertext at least 16 bytes long.
std::string aesCbcEncrypt(const CipherSettings& cipher, std::string_view plain) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, so 32 spare bytes are enough: a plaintext of 16 bytes becomes
    // 32.
    std::string out(plain.size() + 32, '\0');
    int n = 0;
    int total = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, cipher.key.data(), cipher.iv.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1)
        return {};
    total = n;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &n) != 1)
        return {};
    out.resize(static_cast<std::size_t>(total + n));
    return out;
}

// Valid sequences are copied whole. Each invalid byte grows to four, so the result can outgrow the
// reserved size.
std::string toLenientUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8SequenceLength(bytes, i);
        if (len > 0) {
            out.append(bytes.substr(i, len));
            i += len;
            continue;
        }
        // U+10FF00 + byte, the byte being 0x80..0xFF: F4 8F BE|BF xx.
        const auto b = static_cast<unsigned char>(bytes[i]);
        // For 0xE3 this is U+10FFE3, written as F4 8F BF A3.
        const std::uint32_t cp = 0x10FF00u + b;
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        // Steps over one byte only, so a valid character right after a broken one is still
        // recognised.
        ++i;
    }
    return out;
}

std::string fromLenientUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i + 3 < text.size() && static_cast<unsigned char>(text[i]) == 0xF4 &&
            static_cast<unsigned char>(text[i + 1]) == 0x8F) {
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            const auto b3 = static_cast<unsigned char>(text[i + 3]);
            if ((b2 == 0xBE || b2 == 0xBF) && (b3 & 0xC0) == 0x80) {
                // BE carries the bytes 0x80..0xBF and BF carries 0xC0..0xFF. For BF A3 the bits
                // join to 0xFE3, and the mask leaves 0xE3.
                out.push_back(static_cast<char>(((b2 & 0x3F) << 6 | (b3 & 0x3F)) & 0xFF));
                i += 3;
                continue;
            }
        }
        // Other bytes pass through one at a time, including those of ordinary multi-byte
        // characters and of an incomplete escape at the end.
        out.push_back(text[i]);
    }
    return out;
}

// ok turns true only at the very end. After a failure the other members hold what was reached so
// far: plaintext is kept when the JSON step fails, and fields may hold the members before a bad
// one.
DecodedRequest decodeRequestBody(const CipherSettings& cipher, std::string_view body) {
    DecodedRequest r;
    constexpr std::string_view kField = "jsonbody=";
    // substr shortens itself to the body's length, so a body shorter than the prefix compares
    // unequal instead of throwing.
    if (body.substr(0, kField.size()) != kField) {
        r.stage = "form";
        r.error = "the body does not start with \"jsonbody=\"";
        return r;
    }
    const std::string_view value = body.substr(kField.size());
    // Searched before percent decoding, so only a literal '&' counts as a separator. An escaped
    // "%26" gets past this and fails as base64.
    if (value.find('&') != std::string_view::npos) {
        r.stage = "form";
        r.error = "the body has more than one form field";
        return r;
    }
    const auto b64 = percentDecode(value);
    if (!b64) {
        r.stage = "percent";
        r.error = "a '%' is not followed by two hexadecimal digits";
        return r;
    }
    const auto data = base64Decode(*b64);
    if (!data) {
        r.stage = "base64";
        r.error = "the value is not padded base64";
        return r;
    }
    // An empty value passes the two steps before and is stopped here by the length check. The
    // error text is written straight into r, so only the stage remains to be set.
    auto plain = aesCbcDecrypt(cipher, *data, &r.error);
    if (!plain) {
        r.stage = "cipher";
        return r;
    }
    r.plaintext = *plain;
    // ordered_json keeps members in written order, which keyOrder needs; plain json would sort
    // them. The last argument turns parse exceptions off, so bad text comes back as a discarded
    // value.
    const auto json = nlohmann::ordered_json::parse(toLenientUtf8(r.plaintext), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        r.stage = "json";
        r.error = json.is_discarded() ? "the text is not JSON" : "the JSON is not an object";
        return r;
    }
    for (const auto& [k, v] : json.items()) {
        if (!v.is_string()) {
            r.stage = "json";
            r.error = "member \"" + fromLenientUtf8(k) + "\" is not a string";
            return r;
        }
        // Names and values are both mapped back from the lenient form, so the caller sees the
        // bytes that were sent.
        r.fields[fromLenientUtf8(k)] = fromLenientUtf8(v.get<std::string>());
        r.keyOrder.push_back(fromLenientUtf8(k));
    }
    r.ok = true;
    return r;
}

// The whole text must be one number in range: "12a" leaves a rest and "2147483648" overflows, and
// both give nullopt. Leading spaces fail too, as from_chars skips none.
std::optional<std::int32_t> parseInt32(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+') return std::nullopt;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

std::string hexEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Unsigned, so that the shift gives an index 0..15: 0xAF becomes "af". A negative char
        // would index outside the table.
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// Accepts both letter cases, though hexEncode writes lower case. Empty input gives an empty
// string; an odd length or a bad digit gives nullopt.
std::optional<std::string> hexDecode(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]);
        const int lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

}  // namespace devserver
