// Standard base64 (the RFC 4648 alphabet, '=' padding, no line breaks).
#pragma once

#include <cstddef>
#include <string>

class base64 {
  public:
    // Every three bytes give four characters; a last group of one byte ends in "==", of two in "=".
    static std::string encode2(const unsigned char* data, size_t len);
    static std::string encode(const std::string& text);

    // Reads characters up to the end, the first '=' or the first character outside the alphabet. Each
    // group of four gives three bytes; a last group of 2 or 3 characters gives 1 or 2 bytes, a single
    // last character none.
    static std::string decode2(const std::string& text);
    static std::string decode(const std::string& text);
};
