// Decoding of the game's request bodies and encoding of the replies.
// Request: "jsonbody=" + percent-encoded base64 of AES-128-CBC (PKCS#7) of a flat JSON object of strings.
// Reply: base64 of the XML document.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

struct CipherSettings {
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint8_t, 16> iv{};

    // key: 16 printable ASCII characters; ivHex: 32 hexadecimal digits. The error text never
    // repeats the values.
    static std::optional<CipherSettings> parse(std::string_view key, std::string_view ivHex,
                                               std::string* error);
};

std::optional<std::string> percentDecode(std::string_view text);
std::string base64Encode(std::string_view bytes);
// Strict RFC 4648 with '=' padding; no whitespace.
std::optional<std::string> base64Decode(std::string_view text);
std::optional<std::string> aesCbcDecrypt(const CipherSettings& cipher, std::string_view data,
                                         std::string* error);
// Only tools and tests of the server itself encrypt; the server never needs to.
std::string aesCbcEncrypt(const CipherSettings& cipher, std::string_view plain);

// Invalid UTF-8 bytes (a nickname cut at 79 bytes may end mid-character) are carried through
// JSON as the private-use code points U+10FF80..U+10FFFF and mapped back afterwards.
std::string toLenientUtf8(std::string_view bytes);
std::string fromLenientUtf8(std::string_view text);

using JsonFields = std::map<std::string, std::string>;

struct DecodedRequest {
    bool ok = false;
    std::string stage;                  // where it failed: "form", "percent", "base64", "cipher", "json"
    std::string error;                  // what failed, for the log
    std::string plaintext;              // the decrypted bytes, when decryption worked
    JsonFields fields;                  // every member, values as sent (bytes preserved)
    std::vector<std::string> keyOrder;  // members in the order they were written
};

// Body "jsonbody=<value>" with no other fields. Members must all be strings.
DecodedRequest decodeRequestBody(const CipherSettings& cipher, std::string_view body);

// Decimal int32 text as the game writes numbers ("3", "-500"); nothing else.
std::optional<std::int32_t> parseInt32(std::string_view text);

std::string hexEncode(std::string_view bytes);
std::optional<std::string> hexDecode(std::string_view hex);

}  // namespace devserver
