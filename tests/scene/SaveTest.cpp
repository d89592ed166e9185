/*
 * Puts the two save files in place, lets the game load or write them, and compares the result byte
 * by byte or field by field: game3.dat holds the 12-byte daily block, game4.dat the 336-byte
 * profile. A test sets the token, language and clock in GS, may write a foreign or damaged file,
 * and then calls readData2 and readData. The order counts where both run, because readData2 moves
 * GS->serverNow by the stored clock offset and readData stamps a fresh profile with that time.
 */
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "GameTest.h"
#include "text/LanguageCode.h"

using namespace engine;

namespace {

// Offsets are read from raw bytes, so a changed file layout fails here even if the game could
// still read back its own files.
class SaveTest : public GameTest {
  protected:
    // A missing file gives an empty vector, so a test has to assert the size before it reads at
    // fixed offsets.
    std::vector<unsigned char> bytes(const char* name) const {
        std::ifstream in(savePath(name), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>());
    }
    void write(const char* name, const void* data, size_t size) const {
        std::ofstream(savePath(name), std::ios::binary)
            .write(static_cast<const char*>(data), static_cast<long>(size));
    }
    // Copies the bytes out because the offset need not be aligned for the type. There is no bounds
    // check.
    int32_t int32At(const std::vector<unsigned char>& b, size_t offset) const {
        int32_t v;
        std::memcpy(&v, b.data() + offset, 4);
        return v;
    }
    int64_t int64At(const std::vector<unsigned char>& b, size_t offset) const {
        int64_t v;
        std::memcpy(&v, b.data() + offset, 8);
        return v;
    }
    // A save block of another run: this token, language 3, knife 4.
    SaveBlock saved(const char* token) const {
        // The zeroed block plus a copy of at most size - 1 characters keeps the token terminated.
        // The switches are 0 and rated is 1, the reverse of a fresh profile, so a reset shows in
        // every one of them that is checked.
        SaveBlock b{};
        std::strncpy(b.ownerToken, token, sizeof b.ownerToken - 1);
        b.optionSwitch3 = 0;
        b.optionSwitch1 = 0;
        b.effectSoundOn = 0;
        b.language = 3;
        b.knifeIndex = 4;
        b.rated = 1;
        b.reserved2 = 9;
        b.lastEnergyTime = 1234;
        return b;
    }
};

TEST_F(SaveTest, FirstRunWritesBothFilesByteForByte) {
    GS->deviceToken = "device-token-abc";
    GS->systemLanguage = LangKorean;
    GS->serverNow = 1767225600 - 3600;  // the server clock is an hour behind the device
    GS->todayEnd = GS->serverNow + 500;
    // The daily block goes first: it turns serverNow from 1767225600 - 3600 into 1767225600, and
    // the profile written next must carry the corrected time.
    GS->readData2();
    GS->readData();

    auto daily = bytes("game3.dat");
    ASSERT_EQ(daily.size(), 12u);
    EXPECT_EQ(int32At(daily, 0), 0);
    EXPECT_EQ(int32At(daily, 4), 0);
    EXPECT_EQ(int32At(daily, 8), 3600) << "local clock minus server clock";
    EXPECT_EQ(GS->serverNow, 1767225600) << "the game's clock is the local one at the first run";

    auto save = bytes("game4.dat");
    ASSERT_EQ(save.size(), 336u);
    EXPECT_EQ(save[0], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&save[1])), "device-token-abc");
    // One leading byte and the 263-byte token field put the first switch at 264. The language and
    // the knife follow the three switches at 276 and 280.
    EXPECT_EQ(int32At(save, 264), 1);
    EXPECT_EQ(int32At(save, 268), 1);
    EXPECT_EQ(int32At(save, 272), 1);
    EXPECT_EQ(int32At(save, 276), LangKorean);
    EXPECT_EQ(int32At(save, 280), 0);
    for (size_t i = 284; i < 328; ++i) EXPECT_EQ(save[i], 0) << "offset " << i;
    EXPECT_EQ(int64At(save, 328), GS->serverNow);
    EXPECT_EQ(GS->energyCountdown, 1801);
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(savePath("game4.dat.tmp")));

    // A later start with the server's time T keeps the first run's offset.
    GS->serverNow = 2000000000;
    // Both times move by the stored 3600, so the 100 seconds between them stay.
    GS->todayEnd = 2000000100;
    GS->readData2();
    EXPECT_EQ(GS->serverNow, 2000000000 + 3600);
    EXPECT_EQ(GS->todayEnd, 2000000100 + 3600);
}

TEST_F(SaveTest, TheProfileCountsOnlyForItsOwnDevice) {
    struct Case {
        const char* name;
        const char* fileToken;
        const char* deviceToken;
        bool kept;
    };
    // Equal tokens are not enough: the last case has the same four characters on both sides and is
    // still refused.
    const Case cases[] = {
        {"same device", "my-device-01", "my-device-01", true},
        {"another device", "other-device", "my-device-01", false},
        {"a four-character token never matches", "abcd", "abcd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveBlock old = saved(c.fileToken);
        write("game4.dat", &old, sizeof old);
        GS->deviceToken = c.deviceToken;
        GS->systemLanguage = LangSpanish;
        GS->serverNow = 555;
        GS->readData();
        if (c.kept) {
            EXPECT_EQ(GS->saveBlock.language, 3);
            EXPECT_EQ(GS->saveBlock.knifeIndex, 4);
            // Even a profile that is kept has this field cleared on load; the file held 9.
            EXPECT_EQ(GS->saveBlock.reserved2, 0);
            EXPECT_EQ(GS->saveBlock.lastEnergyTime, 1234);
        } else {
            EXPECT_EQ(GS->saveBlock.language, LangSpanish);
            // Each value from here on differs from the one in the file: knife 4 becomes 0, the
            // switch 0 becomes 1, rated 1 becomes 0 and the time 1234 becomes 555.
            EXPECT_EQ(GS->saveBlock.knifeIndex, 0);
            EXPECT_EQ(GS->saveBlock.optionSwitch1, 1);
            EXPECT_EQ(GS->saveBlock.rated, 0);
            EXPECT_EQ(GS->saveBlock.lastEnergyTime, 555);
            auto file = bytes("game4.dat");
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[1])), c.deviceToken) << "rewritten";
        }
    }
}

TEST_F(SaveTest, DamagedAndShortFilesAreReadSafely) {
    // Out-of-range fields that index tables take their defaults; the token ends inside its field.
    SaveBlock bad = saved("my-device-01");
    bad.language = 42;
    bad.knifeIndex = 77;
    write("game4.dat", &bad, sizeof bad);
    // The fields are judged one by one: day 99 falls back to 0 while the offset 10 is kept.
    DailyBlock badDaily{99, 7, 10};
    write("game3.dat", &badDaily, sizeof badDaily);
    GS->deviceToken = "my-device-01";
    GS->systemLanguage = LangJapanese;
    GS->readData2();
    GS->readData();
    EXPECT_EQ(GS->saveBlock.language, LangJapanese);
    EXPECT_EQ(GS->saveBlock.knifeIndex, 0);
    EXPECT_EQ(GS->dailyBlock.day, 0);
    EXPECT_EQ(GS->dailyBlock.clockOffset, 10);

    SaveBlock unterminated = saved("x");
    // Fills the whole field and leaves no room for a terminator. The device token has the same 263
    // letters, and the loaded copy must still end inside the field.
    std::memset(unterminated.ownerToken, 'A', sizeof unterminated.ownerToken);
    write("game4.dat", &unterminated, sizeof unterminated);
    GS->deviceToken = std::string(263, 'A');
    GS->readData();
    EXPECT_LT(std::strlen(GS->saveBlock.ownerToken), sizeof GS->saveBlock.ownerToken);

    // A short file: the token part is incomplete, so the owner check fails and it is reset.
    SaveBlock whole = saved("my-device-01");
    // Eight bytes are the leading byte and "my-devi", seven characters of the token.
    write("game4.dat", &whole, 8);
    GS->deviceToken = "my-device-01";
    GS->readData();
    EXPECT_EQ(GS->saveBlock.knifeIndex, 0);
    EXPECT_EQ(bytes("game4.dat").size(), 336u);
}

TEST_F(SaveTest, AFolderThatCannotBeWrittenKeepsTheValuesInMemory) {
    if (geteuid() == 0) {
        // Root writes anywhere: use a path that is not a folder instead.
        FileUtils::getInstance()->setWritablePath(savePath("not-a-folder-file"));
        std::ofstream(savePath("not-a-folder-file")) << "x";
    } else {
        // Read and search rights without write: files in the folder can be looked up but not
        // created.
        chmod(env.writableDir().c_str(), 0500);
    }
    GS->deviceToken = "device-token-abc";
    GS->serverNow = 100;
    GS->readData2();
    GS->readData();
    EXPECT_EQ(GS->saveBlock.optionSwitch1, 1);
    EXPECT_STREQ(GS->saveBlock.ownerToken, "device-token-abc");
    GS->saveBlock.language = 2;
    GS->saveData();
    EXPECT_EQ(GS->saveBlock.language, 2);
    // Gives the folder its write right back, so that its contents can be removed again.
    chmod(env.writableDir().c_str(), 0700);
}

TEST_F(SaveTest, ATokenLongerThanTheFieldIsCut) {
    GS->deviceToken = std::string(400, 't');
    GS->readData();
    // The 263-byte field holds 262 characters and the terminator.
    EXPECT_EQ(std::strlen(GS->saveBlock.ownerToken), 262u);
    // The profile is still this device's at the next start.
    GS->saveBlock.language = 5;
    GS->saveData();
    GS->readData();
    // A failed owner check would have put the system language here, so the 5 shows that the
    // 400-character token still matches its cut copy.
    EXPECT_EQ(GS->saveBlock.language, 5);
}

}  // namespace
