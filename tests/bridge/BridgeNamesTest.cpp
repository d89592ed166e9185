// The bridge's JNI names: the exported natives are pasted from the build's mangling of the host
// class, and the game's own mangling must agree with it.
#include <gtest/gtest.h>

#include <string>

#include "bridge/JniNames.h"
#include "quillet/BuildSettings.h"
#include "quillet/HostClass.h"

namespace {

TEST(JniNames, MangleFollowsTheJniShortNameRules) {
    struct Case {
        const char* name;
        const char* mangled;
    } cases[] = {
        {"com/quillet/game/AppActivity", "com_quillet_game_AppActivity"},
        {"com.quillet.game.AppActivity", "com_quillet_game_AppActivity"},
        {"a_b/c_d", "a_1b_c_1d"},
        {"p/Outer$Inner", "p_Outer_00024Inner"},
        {"x;y[z", "x_2y_3z"},
        {"p/\xC3\x9C"
         "ber",
         "p__000dcber"},                           // U+00DC
        {"p/\xED\x95\x9C", "p__0d55c"},            // U+D55C (Hangul)
        {"p/\xF0\x9F\x98\x80", "p__0d83d_0de00"},  // U+1F600: two UTF-16 units
        {"returnDeviceID", "returnDeviceID"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jninames::mangle(c.name), c.mangled) << c.name;
        EXPECT_TRUE(jninames::mangledEquals(c.name, c.mangled)) << c.name;
    }
    EXPECT_FALSE(jninames::mangledEquals("a_b", "a_b"));
    EXPECT_FALSE(jninames::mangledEquals("ab", "ab_"));
}

TEST(JniNames, InvalidUtf8HasNoMangling) {
    for (const char* bad : {"p/\xFF", "p/\xC3", "p/\xC0\xAF", "p/\xED\xA0\x80", "p/\xF4\x90\x80\x80"}) {
        EXPECT_EQ(jninames::mangle(bad), "") << bad;
        EXPECT_FALSE(jninames::mangledEquals(bad, ""));
    }
}

TEST(JniNames, TheBuildsManglingOfTheHostClassIsTheGamesOwn) {
    EXPECT_EQ(jninames::mangle(QUILLET_HOST_CLASS), QUILLET_JNI_STRINGIZE(QUILLET_HOST_CLASS_JNI));
}

}  // namespace
