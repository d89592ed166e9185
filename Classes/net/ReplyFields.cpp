#include "net/ReplyFields.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "engine/Utf8.h"

namespace {

// atoi on the collected characters, which are never longer than nine, so the value fits.
int32_t toNumber(const std::string& digits) {
    return static_cast<int32_t>(std::strtol(digits.c_str(), nullptr, 10));
}

}  // namespace

bool ReplyFields::readPairs(const char* text, std::vector<Pair>& pairs) {
    pairs.clear();
    if (!text) return true;
    std::string number;
    Pair current;
    for (const char* p = text; *p; ++p) {
        if (*p == ':') {
            current.first = toNumber(number);
            current.hasFirst = true;
            number.clear();
        } else if (*p == ',') {
            current.second = toNumber(number);
            current.hasSecond = true;
            pairs.push_back(current);
            current = Pair{};
            number.clear();
        } else {
            if (number.size() == kMaxNumberLength) {
                pairs.clear();
                return false;
            }
            number.push_back(*p);
        }
    }
    // A second number that no comma follows is not stored; the first one is.
    if (current.hasFirst) pairs.push_back(current);
    return true;
}

void ReplyFields::copyText(char* field, size_t capacity, const char* text) {
    if (capacity == 0) return;
    if (!text) text = "";
    // The field keeps its terminating zero and never ends in half a character.
    size_t length = engine::utf8::fitBytes(text, capacity - 1);
    std::memcpy(field, text, length);
    std::memset(field + length, 0, capacity - length);
}

int64_t ReplyFields::readDecimal(const std::string& text) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
    (void)end;
    return error == std::errc() ? value : 0;
}
