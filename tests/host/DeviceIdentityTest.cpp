// The device identity the desktop host keeps in the writable folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>

#include "desktop/DeviceIdentity.h"
#include "engine/testing/Testing.h"

namespace {

using namespace desktop;

TEST(DeviceIdentity, MadeOnceKeptPrivateAndReadBack) {
    engine::testing::EngineFixture fx;
    std::string error, warning;
    auto first = DeviceIdentity::loadOrCreate(fx.writableDir(), error, &warning);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->token.size(), 32u);
    EXPECT_EQ(first->token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_FALSE(first->accountId.empty());
    struct stat st {};
    ASSERT_EQ(stat((fx.writableDir() + DeviceIdentity::kFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto again = DeviceIdentity::loadOrCreate(fx.writableDir(), error, &warning);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->token, first->token);
    EXPECT_EQ(again->accountId, first->accountId);
    EXPECT_TRUE(warning.empty());

    // A file that is not an identity is replaced, and the player is told.
    std::ofstream(fx.writableDir() + DeviceIdentity::kFileName) << "token=abc\n";
    auto replaced = DeviceIdentity::loadOrCreate(fx.writableDir(), error, &warning);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->token, first->token);
    EXPECT_NE(warning.find("could not be read"), std::string::npos);

    EXPECT_FALSE(DeviceIdentity::loadOrCreate("/proc/quillet-no-such-folder", error));
    EXPECT_NE(error.find("cannot keep the device identity"), std::string::npos);
}

}  // namespace
