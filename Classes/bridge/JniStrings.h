// Text between the game (UTF-8) and Java (UTF-16). Java's own "UTF" form is modified UTF-8: it
// writes characters outside the Basic Multilingual Plane (emoji) as two three-byte halves and
// rejects invalid bytes, so the bridge converts through UTF-16 itself.
#pragma once

#include <string>
#include <string_view>

namespace jnistrings {

// Invalid bytes and sequences become U+FFFD, one per bad byte.
std::u16string utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace jnistrings
