/*
 * Reads comma-ended numbers until the size, a null character or a full table stops it. A comma is
 * what stores a number, so an empty field stores 0.
 */
#include "net/OnlineCounts.h"

#include <climits>
#include <cstdlib>

OnlineCounts OnlineCounts::read(const char* text, size_t size) {
    OnlineCounts counts;
    char number[kMaxDigits + 1] = {};
    size_t length = 0;
    for (size_t i = 0; i < size && text[i] != '\0' && counts.stored < kEntries; ++i) {
        if (text[i] != ',') {
            // Characters beyond kMaxDigits are dropped, which keeps room for the terminator.
            if (length < kMaxDigits) number[length++] = text[i];
            continue;
        }
        number[length] = '\0';
        long long v = std::strtoll(number, nullptr, 10);  // saturates when it does not fit
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        counts.value[counts.stored++] = static_cast<int32_t>(v);
        length = 0;
    }
    return counts;
}
