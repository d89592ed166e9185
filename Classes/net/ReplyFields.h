// Reading the values of the web API's replies that land in fixed fields: the pair lists
// ("first:second," repeated, the last pair included), the nickname field and the joined server
// date and time. Whatever the server sends, nothing here writes past the field it fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ReplyFields {
  public:
    // The longest number a pair list may hold, in characters (sign included).
    static constexpr size_t kMaxNumberLength = 9;

    // One pair as the list gave it. A ':' ends the first number of the current pair and a ','
    // ends the second, which completes the pair. A pair the text ends in after its ':' has only
    // its first number; a pair ended by a ',' without a ':' has only its second.
    struct Pair {
        int32_t first = 0;
        int32_t second = 0;
        bool hasFirst = false;
        bool hasSecond = false;
    };

    // Reads a pair list. Each number is the leading decimal part of its characters (0 when there
    // is none). A number longer than kMaxNumberLength refuses the whole list: false, no pairs.
    static bool readPairs(const char* text, std::vector<Pair>& pairs);

    // Copies text into a field of capacity bytes (terminating zero included), cut at a UTF-8
    // character boundary when it does not fit.
    static void copyText(char* field, size_t capacity, const char* text);

    // The leading decimal digits of text as one number; 0 when there are none or they do not fit
    // in 64 bits.
    static int64_t readDecimal(const std::string& text);
};
