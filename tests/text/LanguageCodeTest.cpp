// The language a new player starts in, from the device's language.
#include <gtest/gtest.h>

#include "text/LanguageCode.h"

TEST(LanguageCode, DeviceLanguageMapping) {
    using engine::LanguageType;
    struct Case {
        LanguageType device;
        int code;
    };
    // The platform reports Chinese in simplified and traditional script alike as Chinese, and has no
    // Indonesian: an Indonesian device reports Other.
    const Case cases[] = {
        {LanguageType::English, 1}, {LanguageType::Korean, 2},     {LanguageType::Japanese, 3},
        {LanguageType::Chinese, 4}, {LanguageType::Portuguese, 6}, {LanguageType::Russian, 7},
        {LanguageType::Spanish, 8}, {LanguageType::French, 1},     {LanguageType::German, 1},
        {LanguageType::Italian, 1}, {LanguageType::Other, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(languageCodeFromDevice(c.device), c.code) << static_cast<int>(c.device);
    }
    // Indonesian is picked on the options screen only.
    for (int d = 0; d <= static_cast<int>(LanguageType::Other); ++d) {
        EXPECT_NE(languageCodeFromDevice(static_cast<LanguageType>(d)), LangIndonesian) << d;
    }
}
