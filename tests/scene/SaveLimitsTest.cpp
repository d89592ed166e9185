// The save files against damaged and hostile values: a fresh profile changes the file only where
// the profile changes, fields that feed the clock are checked on load, the files are the player's
// own, and a file that cannot be written is said once.
#include <sys/stat.h>

#include <climits>
#include <cstring>

#include "GameTest.h"
#include "WebTestSupport.h"

namespace {

using webtest::dailyFile;
using webtest::profileFile;
using webtest::readFile;
using webtest::writeFile;

class SaveLimitsTest : public GameTest {
  protected:
    void write(const char* name, const std::vector<char>& bytes) {
        writeFile(savePath(name), bytes.data(), bytes.size());
    }
    static int64_t int64At(const std::vector<char>& b, size_t at) {
        int64_t v;
        std::memcpy(&v, b.data() + at, 8);
        return v;
    }
    static int32_t int32At(const std::vector<char>& b, size_t at) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
};

TEST_F(SaveLimitsTest, AFreshProfileKeepsTheBytesItDoesNotSet) {
    // Another device's profile, with bytes the game never writes: the leading byte, the token
    // field past the old token's terminator, and the spare block.
    std::vector<char> old = profileFile("another-device-with-a-long-token", 3, 4, 1234);
    old[0] = 7;
    for (size_t i = 1 + 32 + 1; i < 1 + 263; ++i) old[i] = 'Z';
    for (size_t i = 304; i < 320; ++i) old[i] = char(0xAB);
    write("game4.dat", old);
    GS->deviceToken = "this-device";
    GS->systemLanguage = 2;
    GS->serverNow = 1767225600;
    GS->readData();

    std::vector<char> expected = old;
    std::memcpy(expected.data() + 1, "this-device", 11);
    expected[1 + 11] = '\0';
    std::vector<char> fresh = profileFile("this-device", 2, 0, 1767225600);
    std::memcpy(expected.data() + 264, fresh.data() + 264, 304 - 264);  // switches, language, knife, reserved
    std::memcpy(expected.data() + 320, fresh.data() + 320, 336 - 320);  // rated, reserved2, energy time
    EXPECT_EQ(readFile(savePath("game4.dat")), expected);
}

TEST_F(SaveLimitsTest, ClockFieldsOutOfRangeTakeTheirDefaultAndNothingOverflows) {
    struct Case {
        const char* name;
        int64_t lastEnergyTime;
        bool kept;
    } cases[] = {
        {"the far past", INT64_MIN, false},          {"before the epoch", -1, false},
        {"past the year 9999", 253402300800, false}, {"the far future", INT64_MAX, false},
        {"a sane time", 1767225600 - 7300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GS->deviceToken = "device-token-0001";
        write("game4.dat", profileFile("device-token-0001", 1, 0, c.lastEnergyTime));
        GS->serverNow = 1767225600;
        GS->energy = 5;
        GS->maxEnergy = 10;
        GS->readData();
        EXPECT_EQ(GS->saveBlock.lastEnergyTime, c.kept ? c.lastEnergyTime : GS->serverNow);
        size_t sent = env.http.count();
        GS->restartDuration();
        EXPECT_EQ(env.http.count() - sent, c.kept ? 1u : 0u) << "only a sane time credits energy";
    }
    // The arithmetic holds even for values that never passed the load check.
    for (int64_t last : {INT64_MIN, INT64_MAX}) {
        GS->saveBlock.lastEnergyTime = last;
        GS->energy = INT32_MIN;
        GS->maxEnergy = INT32_MAX;
        GS->restartDuration();
        EXPECT_EQ(GS->saveBlock.lastEnergyTime, last == INT64_MIN ? GS->serverNow : INT64_MAX);
    }
}

TEST_F(SaveLimitsTest, AClockOffsetBeyondBeliefIsMeasuredAgain) {
    // Local clock 1767225600; the server an hour behind.
    GS->serverNow = 1767225600 - 3600;
    GS->todayEnd = GS->serverNow + 100;
    write("game3.dat", dailyFile(3, 5000, 1400000000));  // about 44 years: a damaged file
    GS->readData2();
    EXPECT_EQ(GS->dailyBlock.clockOffset, 3600);
    EXPECT_EQ(GS->serverNow, 1767225600);
    EXPECT_EQ(GS->dailyBlock.day, 3) << "the streak is kept";
    EXPECT_EQ(int32At(readFile(savePath("game3.dat")), 8), 3600) << "and the file repaired";

    // A believable offset (nine years) is the device's, measured at its first run, and stays.
    GS->serverNow = 1767225600 - 3600;
    write("game3.dat", dailyFile(3, 5000, 284000000));
    GS->readData2();
    EXPECT_EQ(GS->dailyBlock.clockOffset, 284000000);
    EXPECT_EQ(GS->serverNow, 1767225600 - 3600 + 284000000);
}

TEST_F(SaveLimitsTest, TheFilesAreTheOwnersAlone) {
    mode_t old = umask(0);
    writeFile(savePath("game4.dat"), "x", 1);
    chmod(savePath("game4.dat").c_str(), 0644);
    GS->deviceToken = "device-token-0001";
    GS->readData();
    GS->serverNow = 1767225600;
    GS->readData2();
    umask(old);
    for (const char* name : {"game4.dat", "game3.dat"}) {
        struct stat st {};
        ASSERT_EQ(stat(savePath(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(SaveLimitsTest, AFileThatCannotBeWrittenIsSaidOnce) {
    engine::FileUtils::getInstance()->setWritablePath("/proc/no-such-folder/");
    GS->saveData();
    GS->saveData();
    GS->saveData2();
    int game4 = 0, game3 = 0;
    for (const std::string& w : env.platform.warnings) {
        game4 += w.find("game4.dat") != std::string::npos;
        game3 += w.find("game3.dat") != std::string::npos;
    }
    EXPECT_EQ(game4, 1);
    EXPECT_EQ(game3, 1);
}

}  // namespace
