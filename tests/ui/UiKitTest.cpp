// The interface kit's small helpers: the flag path is made only from a plain country code.
#include <gtest/gtest.h>

#include "ui/UiKit.h"

namespace {

TEST(UiKit, AFlagPathComesOnlyFromTwoOrThreeLetters) {
    struct Case {
        const char* code;
        const char* path;
    } cases[] = {
        {"KR", "country/kr.png"}, {"jp", "country/jp.png"}, {"Usa", "country/usa.png"},
        {"", ""},                 {"K", ""},                {"KORE", ""},
        {"../x", ""},             {"k/", ""},               {"a.", ""},
        {"\xC3\x9C", ""},         {"k\n", ""},              {"1a", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(uikit::flagPath(c.code), c.path) << c.code;
}

}  // namespace
