// Records as bytes, for tests that check what goes on the wire: hex of any bytes, and the record a
// test expects written out field by field in hex, independently of the game's struct.
#pragma once

#include <cstddef>
#include <string>

namespace matchtest {

inline std::string hexOf(const void* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = static_cast<const unsigned char*>(data)[i];
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The 12 header bytes (proc, value1, value2, little-endian) as hex, the id zero-padded to 40 bytes,
// and the text's bytes as hex zero-padded to 128 bytes: 180 bytes in all. Spaces in the hex are
// only for reading.
inline std::string golden(std::string headHex, const std::string& id, std::string textHex = "") {
    std::erase(headHex, ' ');
    std::erase(textHex, ' ');
    std::string idHex = hexOf(id.data(), id.size());
    return headHex + idHex + std::string(80 - idHex.size(), '0') + textHex +
           std::string(256 - textHex.size(), '0');
}

}  // namespace matchtest
