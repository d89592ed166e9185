/*
 * Checks the daily check-in streak and the energy that refills with time, both driven by a game
 * clock that the tests set by hand. A check-in weighs the stored time of the last one against now,
 * then saves the new streak. For energy, the login turns the time away into at most one
 * transaction and a countdown, and the running timer carries on from that countdown second by
 * second. The tests read the results from the scene's fields, the saved file and the decrypted
 * requests.
 */
#include "GameTest.h"
#include "WebTestSupport.h"
#include "scene/GameSettings.h"

using namespace engine;

namespace {

constexpr int64_t kDay = 86400;

class DailyTest : public GameTest {
  protected:
    // A day on the game's clock: now is the middle of the day, todayEnd its last second.
    void setToday(int64_t dayIndex) {
        // For day 10 this gives 1767225600 + 864000 + 86399 = 1768175999, and now is half a day
        // earlier, 1768132799.
        GS->todayEnd = 1767225600 + dayIndex * kDay + kDay - 1;
        GS->serverNow = GS->todayEnd - 43200;
    }
};

// Check-ins are stored as the last second of their day. At midday yesterday's lies 43200 seconds
// back, less than a day, so the streak grows; the one before lies 129600 back and breaks it.
TEST_F(DailyTest, CheckInStreak) {
    struct Case {
        const char* name;
        int dayBefore;
        int64_t lastCheckDay;  // relative: -1 the same day, -2 yesterday, -3 two days ago
        int dayAfter;
        bool opensBonus;
    };
    const Case cases[] = {
        {"first lobby ever", 0, 0, 1, true},
        {"the same day again", 3, -1, 3, false},
        {"the next day", 3, -2, 4, true},
        {"two days later", 5, -3, 1, true},
        {"after day 8 comes day 1", 8, -2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setToday(10);
        GS->dailyBlock.day = c.dayBefore;
        if (c.lastCheckDay == 0) GS->dailyBlock.lastCheckDay = 0;
        if (c.lastCheckDay == -1) GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd);
        if (c.lastCheckDay == -2) GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd - kDay);
        if (c.lastCheckDay == -3) GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd - 2 * kDay);
        // Removed before every case, so that a file found afterwards was written by this very
        // call.
        std::filesystem::remove(savePath("game3.dat"));
        GS->dateCheck();
        EXPECT_EQ(GS->dailyBlock.day, c.dayAfter);
        EXPECT_EQ(GS->dailyBlock.lastCheckDay, static_cast<int32_t>(GS->todayEnd));
        // The opensBonus column is checked only through the file: a second check-in on the same
        // day must not write it.
        EXPECT_EQ(std::filesystem::exists(savePath("game3.dat")), c.opensBonus) << "saved when it changes";
    }

    // A negative last check-in is taken as today, without a streak change.
    GS->dailyBlock.day = 4;
    GS->dailyBlock.lastCheckDay = -5;
    GS->dateCheck();
    EXPECT_EQ(GS->dailyBlock.day, 4);
    EXPECT_EQ(GS->dailyBlock.lastCheckDay, static_cast<int32_t>(GS->todayEnd));
}

// Here the last check-in is a moment counted back from now rather than the end of a day, which
// puts it exactly on the limit of 86400 seconds.
TEST_F(DailyTest, OneDayAfterTheLastCheckInIsTheEdgeOfTheStreak) {
    struct Case {
        int64_t sinceLast;  // now minus the last check-in
        int dayAfter;
    };
    const Case cases[] = {
        {kDay - 1, 4},  // within the day: the streak goes on
        {kDay, 3},      // exactly one day: neither on nor broken
        {kDay + 1, 1},  // past it: broken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sinceLast);
        setToday(10);
        GS->dailyBlock.day = 3;
        GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->serverNow - c.sinceLast);
        std::filesystem::remove(savePath("game3.dat"));
        GS->dateCheck();
        EXPECT_EQ(GS->dailyBlock.day, c.dayAfter);
        EXPECT_EQ(GS->dailyBlock.lastCheckDay, static_cast<int32_t>(GS->todayEnd))
            << "checked in all the same";
        // The file is written even when the streak stays at 3, because the check-in time has
        // moved.
        std::vector<char> saved = webtest::readFile(savePath("game3.dat"));
        ASSERT_EQ(saved.size(), 12u);
        EXPECT_EQ(saved, webtest::dailyFile(c.dayAfter, static_cast<int32_t>(GS->todayEnd),
                                            GS->dailyBlock.clockOffset));
    }
}

// A point takes 1801 seconds. 7300 seconds hold four of them (7204) with 96 left over, so the
// countdown starts at 1801 - 96 = 1705. Ten hours would give 19 points, but only 2 fit below the
// maximum, and the countdown then starts afresh.
TEST_F(DailyTest, EnergyCatchUpAtLogin) {
    // The bodies are decrypted below, so the game has to encrypt them with the tests' own key and
    // IV.
    ASSERT_TRUE(GameSettings::get().setRequestKey(webtest::kKey, nullptr));
    ASSERT_TRUE(GameSettings::get().setRequestIv(webtest::kIvHex, nullptr));
    struct Case {
        const char* name;
        int energy, max;
        int64_t away;
        int countdown;
        bool lastMoved;
        int credited;  // 0: no transaction
    };
    const Case cases[] = {
        {"5 of 10, 7300 s away: 4 points", 5, 10, 7300, 1705, true, 4},
        {"8 of 10, 10 hours away: capped at 2", 8, 10, 36000, 1801, true, 2},
        {"5 of 10, 1000 s away: nothing yet", 5, 10, 1000, 801, false, 0},
        {"5 of 10, 1800 s away: still nothing", 5, 10, 1800, 1, false, 0},
        {"5 of 10, 1801 s away: one point", 5, 10, 1801, 1801, true, 1},
        {"full: the clock restarts from now", 10, 10, 99999, 1801, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GS->serverNow = 2000000000;
        GS->energy = c.energy;
        GS->maxEnergy = c.max;
        GS->saveBlock.lastEnergyTime = GS->serverNow - c.away;
        // Requests of earlier cases stay in the list, so only the growth from here on belongs to
        // this case.
        size_t sent = env.http.count();
        GS->restartDuration();
        ASSERT_EQ(env.http.count() - sent, c.credited ? 1u : 0u);
        if (c.credited) {
            std::string json = webtest::decryptBody(env.http.body(sent));
            EXPECT_NE(json.find("\"PROC_TYPE\":\"4\""), std::string::npos) << json;
            EXPECT_NE(json.find("\"PROC_VALUE\":\"" + std::to_string(c.credited) + "\""), std::string::npos)
                << json;
            EXPECT_NE(json.find("\"PROC_STATE\":\"2\""), std::string::npos) << json;
        }
        EXPECT_EQ(GS->energyCountdown, c.countdown);
        // The stored time moves to now when points are credited or the energy is full. Otherwise
        // it must stay, or the seconds already waited would be lost.
        EXPECT_EQ(GS->saveBlock.lastEnergyTime == GS->serverNow, c.lastMoved);
    }
}

TEST_F(DailyTest, TheLastSecondBeforeACreditIsLeftToTheClock) {
    ASSERT_TRUE(GameSettings::get().setRequestKey(webtest::kKey, nullptr));
    ASSERT_TRUE(GameSettings::get().setRequestIv(webtest::kIvHex, nullptr));
    // The credit is due at last + 1801, which is 2000000001, one second after this login.
    const int64_t last = 2000000000 - 1800;
    GS->serverNow = 2000000000;
    GS->energy = 5;
    GS->maxEnergy = 10;
    GS->saveBlock.lastEnergyTime = last;
    GS->restartDuration();
    EXPECT_EQ(env.http.count(), 0u);
    EXPECT_EQ(GS->saveBlock.lastEnergyTime, last);
    EXPECT_EQ(GS->energyCountdown, 1);

    // One second on, the clock credits the point the login held back.
    GS->startTimer();
    env.stepSeconds(1.0);
    ASSERT_EQ(env.http.count(), 1u);
    std::string json = webtest::decryptBody(env.http.body(0));
    EXPECT_NE(json.find("\"PROC_TYPE\":\"4\",\"PROC_VALUE\":\"1\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"PROC_STATE\":\"2\""), std::string::npos) << json;
    EXPECT_EQ(GS->saveBlock.lastEnergyTime, last + 1801) << "the time of that second";
    EXPECT_EQ(GS->energyCountdown, 1801);
}

// The countdown is set by hand, so each step shows one rule: the text (61 seconds read as 01:01),
// the credit when the last second runs out, and the halt at full energy.
TEST_F(DailyTest, TheEnergyClockTicksDownAndCredits) {
    GS->energy = 3;
    GS->maxEnergy = 10;
    GS->energyCountdown = 62;
    GS->saveBlock.lastEnergyTime = 1000;
    GS->startTimer();
    env.stepSeconds(1.0);
    EXPECT_EQ(GS->energyCountdown, 61);
    EXPECT_STREQ(GS->energyTimeText, " (01:01)");
    GS->energyCountdown = 1;
    env.stepSeconds(1.0);
    EXPECT_EQ(GS->energyCountdown, 1801);
    // A whole period is added to the stored time, 1000 + 1801 = 2801.
    EXPECT_EQ(GS->saveBlock.lastEnergyTime, 1000 + 1801);
    GS->energy = 10;
    env.stepSeconds(1.0);
    EXPECT_EQ(GS->energyCountdown, 1801) << "full energy does not count down";
}

}  // namespace
