// The one UTF-8 module: strict decoding, counting and cutting, and the UTF-16 round trip the
// host bridge relies on.
#include <gtest/gtest.h>

#include <string>

#include "engine/Utf8.h"

namespace {

using namespace engine;

// Malformed input must be refused, not repaired: overlong forms, surrogates and values above the
// Unicode range fail even though their bytes look like a sequence.
TEST(Utf8, DecodingIsStrict) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\x9C", true},          // U+00DC
        {"\xED\x95\x9C", true},      // U+D55C (Hangul)
        {"\xF0\x9F\x98\x80", true},  // U+1F600
        {"\xFF", false},
        {"\x80", false},              // a stray continuation byte
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong '/'
        {"\xED\xA0\x80", false},      // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(utf8::isValid(c.text), c.valid) << c.text;
    // Being in a static_assert, these also require decode to work at compile time. A length of 0
    // marks a sequence that cannot be decoded.
    static_assert(utf8::decode("\xED\x95\x9C", 0).codePoint == 0xD55C);
    static_assert(utf8::decode("\xC0\xAF", 0).length == 0);
}

TEST(Utf8, CountingAndCuttingNeverSplitACharacter) {
    // The characters end at bytes 1, 4, 8 and 9, the only places where a cut is allowed.
    const std::string text = "a\xED\x95\x9C\xF0\x9F\x98\x80z";  // a, Hangul, emoji, z: 9 bytes
    EXPECT_EQ(utf8::length(text), 4u);
    EXPECT_EQ(utf8::length("ok\xFF\xFE"), 4u) << "each bad byte counts as one";
    // prefix counts characters, so 2 yields four bytes here, and a count beyond the end yields the
    // whole text.
    EXPECT_EQ(utf8::prefix(text, 2), "a\xED\x95\x9C");
    EXPECT_EQ(utf8::prefix(text, 9), text);
    EXPECT_EQ(utf8::prefix(text, 0), "");
    // Tries each byte budget from 0 to 9, including those that fall inside a character.
    for (size_t max = 0; max <= text.size(); ++max) {
        size_t fit = utf8::fitBytes(text, max);
        EXPECT_LE(fit, max);
        EXPECT_TRUE(utf8::isValid(text.substr(0, fit))) << max;
    }
    EXPECT_EQ(utf8::fitBytes(text, 3), 1u);
    EXPECT_EQ(utf8::fitBytes(text, 4), 4u);
    // The emoji needs bytes 4..7, so a budget of 7 falls back to 4 and only 8 lets it in.
    EXPECT_EQ(utf8::fitBytes(text, 7), 4u);
    EXPECT_EQ(utf8::fitBytes(text, 8), 8u);
}

// Valid text must survive the trip unchanged; broken input becomes U+FFFD in either direction.
TEST(Utf8, Utf16RoundTripAndReplacement) {
    for (const char* text :
         {"", "KR", "에너지가 가득 찼어요!", "Энергия", "日本語のテキスト", "emoji \xF0\x9F\x98\x80 end"})
        EXPECT_EQ(utf8::fromUtf16(utf8::toUtf16(text)), text) << text;
    // 0x1F600 - 0x10000 = 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
    // give DE00.
    EXPECT_EQ(utf8::toUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));

    // Each bad byte gets its own replacement, so a sequence cut after two bytes gives two marks.
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"ok\xFF\xFE", u"ok\xFFFD\xFFFD"},
        {"\xC0\xAF", u"\xFFFD\xFFFD"},
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
        {"a\xE2\x82", u"a\xFFFD\xFFFD"},
        {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8::toUtf16(c.utf8), c.utf16) << c.utf8;
    // The literals are split because "b" is a hex digit and would otherwise join the escape. EF BF
    // BD is U+FFFD in UTF-8.
    EXPECT_EQ(utf8::fromUtf16(u"a\xD800"
                              "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf8::fromUtf16(u"\xDE00"), "\xEF\xBF\xBD");
}

}  // namespace
