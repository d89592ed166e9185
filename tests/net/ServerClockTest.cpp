// The server's clock in the registration reply: a date and time that are not real are not applied
// (nothing derived from them is stored), and a later sane reply repairs what an earlier one
// stored.
#include <cstdio>
#include <cstring>

#include "WebTestSupport.h"

using namespace webtest;

namespace {

using ServerClockTest = WebTest;

const int64_t kDeviceNow = 1767225600;  // the recording platform's clock: 2026-01-01 00:00 UTC

int64_t energyTimeIn(const std::vector<char>& profile) {
    int64_t v = 0;
    if (profile.size() == 336) std::memcpy(&v, profile.data() + 328, 8);
    return v;
}

TEST_F(ServerClockTest, ADateOrTimeThatIsNotRealIsNotApplied) {
    struct Case {
        const char* date;
        const char* time;
    } cases[] = {
        {"99999999", "999999"}, {"20250230", "120000"}, {"20251301", "120000"}, {"20250101", "240000"},
        {"20250101", "126000"}, {"2025011", "120000"},  {"20250101", "12000x"}, {"", ""},
        {"19691231", "235959"},
    };
    size_t i = startRegistration();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        std::remove(savePath("game3.dat").c_str());
        std::remove(savePath("game4.dat").c_str());
        reply(i, DeviceReply().set("DATE", c.date).set("TIME", c.time).xml());
        ASSERT_NE(GS->titleView, nullptr) << "the registration itself succeeds";
        EXPECT_TRUE(GS->serverClockBad);
        EXPECT_EQ(GS->serverNow, kDeviceNow) << "the game's clock is the device's";
        EXPECT_TRUE(readFile(savePath("game3.dat")).empty()) << "no offset is measured from it";
        EXPECT_EQ(energyTimeIn(readFile(savePath("game4.dat"))), kDeviceNow);
        GS->doGetDeviceID();  // the next case: the registration once more
        i = env.http.count() - 1;
    }
}

TEST_F(ServerClockTest, ASaneReplyRepairsWhatABadOneStored) {
    // What one reply with DATE 99999999 and TIME 999999 used to leave: an offset cut to 32 bits
    // (about 44 years) and an energy time past the year 10000.
    std::vector<char> daily = dailyFile(2, 100, 1400000000);
    writeFile(savePath("game3.dat"), daily.data(), daily.size());
    std::vector<char> profile = profileFile(host.token, 1, 0, 315000000000);
    writeFile(savePath("game4.dat"), profile.data(), profile.size());

    // The server an hour behind the device.
    size_t i = startRegistration();
    reply(i, DeviceReply().set("DATE", "20251231").set("TIME", "230000").set("F1", "5").xml());
    EXPECT_FALSE(GS->serverClockBad);
    EXPECT_EQ(GS->dailyBlock.clockOffset, 3600) << "measured again";
    EXPECT_EQ(GS->serverNow, kDeviceNow);
    EXPECT_EQ(GS->dailyBlock.day, 2) << "the streak stays";
    EXPECT_EQ(energyTimeIn(readFile(savePath("game4.dat"))), kDeviceNow);

    // Two hours later the game starts again, and the energy earned meanwhile is credited.
    env.platform.clock = double(kDeviceNow + 7300);
    engine::Director::destroyInstance();
    launchGame(host);
    i = startRegistration();
    size_t before = env.http.count();
    reply(i, DeviceReply().set("DATE", "20260101").set("TIME", "010140").set("F1", "5").xml());
    ASSERT_EQ(env.http.count(), before + 1);
    EXPECT_NE(json(before).find(R"("PROC_TYPE":"4","PROC_VALUE":"4")"), std::string::npos) << json(before);
}

}  // namespace
