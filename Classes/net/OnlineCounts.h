// The players online per channel, as the match server's online-count reply carries them: a text
// of decimal numbers, each ended by a comma ("12,0,5,"), entry i being the i-th number (battle
// channels 1..10 first, then practice channels 1..10).
//
// The text comes from outside and may be anything: it is read up to its zero byte but never past
// the size given, of each number only the first kMaxDigits characters count, and numbers past the
// kEntries-th are ignored, so nothing is ever written outside the table.
#pragma once

#include <cstddef>
#include <cstdint>

struct OnlineCounts {
    static constexpr size_t kEntries = 20;
    static constexpr size_t kMaxDigits = 19;

    int32_t value[kEntries] = {};
    // Entries 0..stored-1 came with the text; a number the text ends in without a comma is not
    // one of them.
    size_t stored = 0;

    // Reads at most size bytes of text. Each number is the leading decimal integer of its
    // characters (as atoi reads it; 0 when there is none), held to the int32 range.
    static OnlineCounts read(const char* text, size_t size);
};
