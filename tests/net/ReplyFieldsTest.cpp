// The readers of the reply values that land in fixed fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/ReplyFields.h"

namespace {

using Pair = ReplyFields::Pair;

std::string show(const std::vector<Pair>& pairs) {
    std::string out;
    for (const Pair& p : pairs) {
        out += p.hasFirst ? std::to_string(p.first) : "_";
        out += ":";
        out += p.hasSecond ? std::to_string(p.second) : "_";
        out += " ";
    }
    return out;
}

TEST(ReplyFieldsTest, PairListsReadAsTheServerWritesThem) {
    struct Case {
        const char* text;
        bool ok;
        const char* pairs;
    } cases[] = {
        {"1:5,2:500,3:5,", true, "1:5 2:500 3:5 "},
        // The last pair without its comma keeps only its first number.
        {"1:5,2:500", true, "1:5 2:_ "},
        {"", true, ""},
        {"x:y,", true, "0:0 "},        // no number: 0
        {"12ab:-3,", true, "12:-3 "},  // the leading part that is a number
        {"7,", true, "_:7 "},          // a comma without a colon ends only a second number
        {"1:2:3,", true, "2:3 "},      // a second colon ends the first number again
        {"5", true, ""},               // nothing ended: nothing read
        {"123456789:999999999,", true, "123456789:999999999 "},
        {"-12345678:1,", true, "-12345678:1 "},
        // Numbers are at most nine characters: a longer one refuses the list.
        {"1:5,1234567890:1,", false, ""},
        {"1:123456789012,", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Pair> pairs{Pair{}};
        EXPECT_EQ(ReplyFields::readPairs(c.text, pairs), c.ok);
        EXPECT_EQ(show(pairs), c.pairs);
    }
    std::vector<Pair> pairs;
    EXPECT_TRUE(ReplyFields::readPairs(nullptr, pairs));
    EXPECT_TRUE(pairs.empty());
}

TEST(ReplyFieldsTest, TextIsCutAtACharacterBoundary) {
    struct Case {
        std::string text;
        size_t expected;
    } cases[] = {
        {"", 0},
        {std::string(79, 'a'), 79},
        {std::string(200, 'a'), 79},
        // 26 three-byte characters fit in 78 bytes; the 27th would end at byte 81.
        {[] {
             std::string s;
             for (int i = 0; i < 70; ++i) s += "\xea\xb0\x80";
             return s;
         }(),
         78},
        // A two-byte character starting at byte 78 does not fit beside the terminator.
        {std::string(78, 'a') + "\xc3\xa9" + "b", 78},
        {std::string(77, 'a') + "\xc3\xa9" + "b", 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        char field[81];
        std::memset(field, 'Z', sizeof field);
        ReplyFields::copyText(field, 80, c.text.c_str());
        EXPECT_EQ(std::strlen(field), c.expected);
        EXPECT_EQ(std::string(field), c.text.substr(0, c.expected));
        EXPECT_EQ(field[79], '\0');
        EXPECT_EQ(field[80], 'Z') << "nothing written past the field";
    }
}

TEST(ReplyFieldsTest, DecimalsReadTheLeadingDigits) {
    EXPECT_EQ(ReplyFields::readDecimal("20170301093000"), 20170301093000LL);
    EXPECT_EQ(ReplyFields::readDecimal("2017x"), 2017);
    EXPECT_EQ(ReplyFields::readDecimal(""), 0);
    EXPECT_EQ(ReplyFields::readDecimal("-5"), 0);
    EXPECT_EQ(ReplyFields::readDecimal(std::string(30, '9')), 0) << "too large for 64 bits";
}

}  // namespace
