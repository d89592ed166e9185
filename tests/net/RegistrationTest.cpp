// Device registration: the reply's values in the scene, the save files and the energy credit it
// leads to, and replies that try to write outside the tables.
#include <cstring>
#include <ctime>

#include "WebTestSupport.h"
#include "lobby/TitleView.h"

using namespace webtest;

namespace {

using RegistrationTest = WebTest;

// 2017-03-01 09:30:00 and 23:59:59 in UTC.
int64_t utc(int y, int mo, int d, int h, int mi, int s) {
    // The fields of std::tm count years from 1900 and months from 0, hence the two subtractions.
    // timegm reads the fields as UTC, so the expected times do not change with the time zone of
    // the machine running the tests.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return timegm(&t);
}
// These match the default reply's date 20170301 and time 093000, read with no zone offset. The
// second is the last second of that same day, which the scene derives from the date alone and
// keeps as todayEnd.
const int64_t kServerNow = utc(2017, 3, 1, 9, 30, 0);
const int64_t kServerDayEnd = utc(2017, 3, 1, 23, 59, 59);

TEST_F(RegistrationTest, ReplyFillsTheSceneFieldByField) {
    GS->parseDeviceID(DeviceReply().xml().c_str());
    EXPECT_EQ(GS->resultCode, "100");
    EXPECT_EQ(GS->replyA, "0");
    EXPECT_EQ(GS->userToken, "u0042");
    EXPECT_EQ(GS->serverDate, "20170301");
    EXPECT_EQ(GS->serverTime, "093000");
    EXPECT_EQ(GS->appVersion, "7");
    EXPECT_STREQ(GS->myNickname, "Knifer");
    // Level 1 runs from 0 to 5200 experience, so 2600 is exactly half of it and the gauge shows 50
    // percent.
    EXPECT_EQ(GS->userXp, 2600);
    EXPECT_EQ(GS->userLevel, 1);
    EXPECT_FLOAT_EQ(GS->levelPercent, 50.0f);
    EXPECT_EQ(GS->energy, 10);
    EXPECT_EQ(GS->coin, 5000);
    EXPECT_EQ(GS->gem, 20);
    EXPECT_EQ(GS->maxEnergy, 10);
    EXPECT_EQ(GS->replyH + GS->replyI + GS->replyK + GS->replyL + GS->replyN + GS->replyO,
              1 + 2 + 3 + 5 + 6 + 7);
    EXPECT_EQ(GS->replyM, 4321);
    // The number is also kept split into decimal digits, highest first: 4321 becomes 4, 3, 2, 1.
    EXPECT_EQ(std::vector<int>(GS->replyMDigits, GS->replyMDigits + 4), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(GS->linkYn, 1);
    EXPECT_EQ(GS->linkUrl, "https://example.test/notice");
    EXPECT_EQ(GS->noticeTitle, "Title");
    EXPECT_EQ(GS->noticeMessage, "Notice text");
    EXPECT_EQ(GS->energyFullTextKo + GS->energyFullTextEn + GS->energyFullTextJa + GS->energyFullTextCh,
              "ko fullen fullja fullch full");
    EXPECT_EQ(GS->admobMode, 1);
    EXPECT_EQ(GS->questShop[1].goal, 3);
    EXPECT_EQ(GS->questShop[1].rewardType, 2);
    EXPECT_EQ(GS->questShop[1].reward, 1000);
    // One count per quest kind, in the order shop, battle, level, ad. The default reply carries a
    // single shop row, so only the first count is 1.
    EXPECT_EQ(std::vector<int>(GS->questStepCount, GS->questStepCount + 4), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(GS->dailyRewards[1].type, 2);
    EXPECT_EQ(GS->dailyRewards[1].amount, 500);
    EXPECT_EQ(GS->dailyRewards[3].type, 0) << "three pairs fill three days";
    EXPECT_EQ(GS->energyPackRate, 10);
    EXPECT_EQ(GS->coinPackRate, 10000);
    // Energy pack prices 5, 3, 2, 1 gems; coin packs are their gem price x 10,000.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(GS->energyGoods[k].amount, GS->energyGoods[k].price * 10);
    EXPECT_EQ(GS->energyGoods[0].amount, 50);
    EXPECT_EQ(GS->energyGoods[3].amount, 10);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(GS->coinGoods[k].amount, GS->coinGoods[k].price * 10000);
    EXPECT_EQ(GS->gemGoods[0].amount, 1500) << "gem packs keep their amounts";
    EXPECT_EQ(GS->questProgress[1].step, 1);
    EXPECT_EQ(GS->questProgress[1].progress, 2);
    EXPECT_EQ(GS->ownedKnifeCount, 1);
    EXPECT_EQ(GS->serverNow, kServerNow);
    EXPECT_EQ(GS->todayEnd, kServerDayEnd);
}

TEST_F(RegistrationTest, ServerClockIsReadAsLocalTimeInThePinnedZone) {
    // Nine hours east of UTC, 09:30 on the server's clock is 00:30 UTC, so both times come out
    // 32,400 seconds earlier than with a zero offset. The end of the day has to shift with the
    // current time, or the time left until midnight would be wrong.
    env.platform.utcOffsetSeconds = 9 * 3600;
    GS->parseDeviceID(DeviceReply().xml().c_str());
    EXPECT_EQ(GS->serverNow, kServerNow - 9 * 3600);
    EXPECT_EQ(GS->todayEnd, kServerDayEnd - 9 * 3600);
}

TEST_F(RegistrationTest, ExperienceIsCappedAndGivesLevelAndGauge) {
    // Experience is held at 6,000,000, and a negative value lands on that cap rather than on 0,
    // while an empty field gives 0. The gauge is the share of the current level: level 99 runs
    // from 5,940,305 to 6,183,117, so the cap gives 59,695 / 242,812, about 24.58 percent.
    struct Case {
        const char* d;
        int32_t xp;
        int level;
        float percent;
    } cases[] = {
        {"6500000", 6000000, 99, 24.58f}, {"-1", 6000000, 99, 24.58f}, {"0", 0, 1, 0},
        {"5199", 5199, 1, 99.98f},        {"5200", 5200, 2, 0},        {"", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        GS->parseDeviceID(DeviceReply().set("D", c.d).xml().c_str());
        EXPECT_EQ(GS->userXp, c.xp);
        EXPECT_EQ(GS->userLevel, c.level);
        EXPECT_NEAR(GS->levelPercent, c.percent, 0.01);
    }
}

TEST_F(RegistrationTest, LevelCurveBounds) {
    // The first experience of each next level.
    const std::pair<int, int> bounds[] = {{1, 5200},    {2, 10608},    {3, 16232},    {4, 22081},
                                          {9, 55030},   {10, 62431},   {20, 154846},  {30, 291641},
                                          {50, 793868}, {90, 4305512}, {98, 5940305}, {99, 6183117}};
    // Each bound is tried from both sides, since an off-by-one in the curve shows only there: 5199
    // is still level 1 and 5200 is already level 2. The last bound, 6,183,117, lies above the cap
    // that registration puts on experience, so a reply cannot take the player past level 99.
    for (auto [level, bound] : bounds) {
        SCOPED_TRACE(level);
        EXPECT_EQ(GS->setUserLevel(bound - 1), level);
        EXPECT_EQ(GS->setUserLevel(bound), level + 1);
    }
    // Level 100 is the end of the curve: the largest int neither runs past it nor overflows.
    EXPECT_EQ(GS->setUserLevel(INT32_MAX), 100);
}

TEST_F(RegistrationTest, QuestRowsPairListsAndKnives) {
    GS->questShop[3].goal = 77;  // from an earlier reply: the tables are not cleared
    // A marker value: if it is still 123 after the reply, the parser did not write this amount.
    GS->dailyRewards[1].amount = 123;
    auto row = [](int kind, int step, int goal) {
        return "<DATA><QUEST_INDEX>" + std::to_string(kind) + "</QUEST_INDEX><QUEST_LEVEL>" +
               std::to_string(step) + "</QUEST_LEVEL><QUEST_OK>" + std::to_string(goal) +
               "</QUEST_OK><QUEST_REWARD_TYPE>3</QUEST_REWARD_TYPE><QUEST_REWARD>9</QUEST_REWARD></DATA>";
    };
    DeviceReply r;
    // Kind 0 fills questShop and kind 1 questBattle, with the step as the index. Kind 4 has no
    // table, so its row is dropped and adds to no count, which leaves the counts at 2, 1, 0, 0.
    r.set("QUEST_LIST", row(0, 1, 11) + row(0, 2, 12) + row(4, 1, 99) + row(1, 1, 21));
    // A pair's first number is stored at its colon and its second at the comma after it. Without a
    // closing comma the second day gets its type 2 but not its amount 500. The knife list below
    // ends in a comma, so both of its pairs are complete.
    r.set("VALUE", "1:5,2:500");
    r.set("F5", "0:999,3:50,");
    GS->parseDeviceID(r.xml().c_str());
    EXPECT_EQ(std::vector<int>(GS->questStepCount, GS->questStepCount + 4), (std::vector<int>{2, 1, 0, 0}));
    EXPECT_EQ(GS->questShop[1].goal, 11);
    EXPECT_EQ(GS->questShop[2].goal, 12);
    EXPECT_EQ(GS->questBattle[1].goal, 21);
    EXPECT_EQ(GS->questShop[3].goal, 77);
    EXPECT_EQ(GS->dailyRewards[0].type, 1);
    EXPECT_EQ(GS->dailyRewards[0].amount, 5);
    EXPECT_EQ(GS->dailyRewards[1].type, 2);
    EXPECT_EQ(GS->dailyRewards[1].amount, 123) << "a second number without its comma is not stored";
    // The knife list gives pairs of knife and uses left. Each listed knife is added to the owned
    // list in the order sent, and for knife 3 the catalogue price becomes 0 as well.
    EXPECT_EQ(GS->ownedKnifeCount, 2);
    EXPECT_EQ(GS->ownedKnives[0], 0);
    EXPECT_EQ(GS->ownedKnives[1], 3);
    EXPECT_EQ(GS->knifeItems[3].price, 0);
    EXPECT_EQ(GS->knifeItems[3].usesLeft, 50);
    EXPECT_EQ(GS->knifeItems[0].usesLeft, 999);
}

TEST_F(RegistrationTest, HostileReplyWritesNothingOutsideTheTables) {
    // A copy of the catalogue entries past the knife kinds, taken before the reply is parsed so
    // that the loop near the end can tell whether a knife number outside the range reached them.
    std::vector<shopItem> catalogueTail(GS->knifeItems + kKnifeKinds, GS->knifeItems + kKnifeCatalogueSize);
    auto row = [](int kind, int step) {
        return "<DATA><QUEST_INDEX>" + std::to_string(kind) + "</QUEST_INDEX><QUEST_LEVEL>" +
               std::to_string(step) +
               "</QUEST_LEVEL><QUEST_OK>5</QUEST_OK><QUEST_REWARD_TYPE>2</QUEST_REWARD_TYPE>"
               "<QUEST_REWARD>1</QUEST_REWARD></DATA>";
    };
    // Each row misses its table in another way: a step past the end, a negative step, a kind below
    // 0, and a step far enough out to leave the scene's memory altogether. Step 12 of kind 2 would
    // land in a neighbouring table if the tables were indexed without a check.
    std::string rows = row(0, 50) + row(0, 4) + row(0, -1) + row(2, 12) + row(-1, 0) + row(3, 1000000);
    for (int i = 0; i < 20; ++i) rows += row(1, 2);  // one step sent twenty times
    std::string sixty, knives;
    for (int i = 0; i < 60; ++i) sixty += std::to_string(i + 1) + ":" + std::to_string(i + 1) + ",";
    // The numbers 40, -1 and 2 take turns, 20 times each. The first two must be refused. Knife 2
    // is counted every time it is sent, so the owned list ends with 20 equal entries.
    for (int i = 0; i < 60; ++i) knives += std::to_string(i % 3 == 0 ? 40 : (i % 3 == 1 ? -1 : 2)) + ":7,";
    DeviceReply r;
    r.set("QUEST_LIST", rows);
    r.set("VALUE", sixty);
    r.set("F4", sixty);
    r.set("F5", knives);
    // Both pack rates at once, large enough that a price of 3 or more overflows an int when
    // multiplied. The energy pack costing 1 gem still fits, so its amount is the rate itself,
    // while the first coin pack is held at the largest int.
    r.set("V_I", "999999999:999999999,");
    r.set("C", std::string(200, 'n'));
    r.set("LINKURL", "javascript:alert(1)");
    GS->parseDeviceID(r.xml().c_str());

    EXPECT_EQ(GS->resultCode, "100");
    for (const QuestStep& s : GS->questShop)
        EXPECT_EQ(s.goal, 0) << "steps 50, 4 and -1 are outside questShop";
    for (int k = 0; k < 10; ++k) EXPECT_EQ(GS->questBattle[k].goal, k == 2 ? 5 : 0) << k;
    for (const QuestStep& s : GS->questLevel) EXPECT_EQ(s.goal, 0);
    for (const QuestStep& s : GS->questAd) EXPECT_EQ(s.goal, 0) << "step 12 of questLevel is not questAd[0]";
    // Refused rows must not be counted either, or code walking the steps by this count would read
    // entries that were never filled.
    EXPECT_EQ(GS->questStepCount[0], 0);
    EXPECT_EQ(GS->questStepCount[1], 10) << "never more rows than the table has steps";
    EXPECT_EQ(GS->questStepCount[3], 0);
    // Long lists are still read from the front: the sixth pair, 6:6, gives day 5 its amount, and
    // the seventh, 7:7, gives progress entry 6 its value. The pairs beyond the tables are dropped.
    EXPECT_EQ(GS->dailyRewards[5].amount, 6);
    EXPECT_EQ(GS->questProgress[6].progress, 7);
    EXPECT_EQ(GS->ownedKnifeCount, 20) << "only knife 2 is in the catalogue";
    for (int i = 0; i < GS->ownedKnifeCount; ++i) EXPECT_EQ(GS->ownedKnives[i], 2);
    EXPECT_EQ(GS->knifeItems[2].usesLeft, 7);
    // Price and uses left are compared because these are the fields an owned knife overwrites.
    for (int i = kKnifeKinds; i < kKnifeCatalogueSize; ++i) {
        EXPECT_EQ(GS->knifeItems[i].price, catalogueTail[i - kKnifeKinds].price);
        EXPECT_EQ(GS->knifeItems[i].usesLeft, catalogueTail[i - kKnifeKinds].usesLeft);
    }
    // The 200 characters are cut to 79, which leaves room for the terminating zero.
    EXPECT_EQ(std::strlen(GS->myNickname), 79u);
    EXPECT_EQ(GS->coinGoods[0].amount, INT32_MAX) << "a product past the int range is held at its end";
    EXPECT_EQ(GS->energyGoods[3].amount, 999999999);
    // The link is stored as sent; the notice popup opens only web links.
    EXPECT_EQ(GS->linkUrl, "javascript:alert(1)");
}

TEST_F(RegistrationTest, FirstRunWritesBothSaveFilesAndShowsTheTitle) {
    env.platform.clock = double(kServerNow + 3600);  // the device's clock runs an hour ahead
    size_t i = startRegistration();
    reply(i, DeviceReply().xml());

    // The third value is the device's clock minus the server's, 3600 seconds here. It is saved,
    // and it is also added to the server times checked below, so they compare directly with the
    // device's clock.
    EXPECT_EQ(readFile(savePath("game3.dat")), dailyFile(0, 0, 3600));
    // The offset is applied before the profile is made, so its energy time is the shifted now.
    EXPECT_EQ(readFile(savePath("game4.dat")),
              profileFile(host.token, GS->systemLanguage, 0, kServerNow + 3600));
    EXPECT_EQ(GS->serverNow, kServerNow + 3600);
    EXPECT_EQ(GS->todayEnd, kServerDayEnd + 3600);
    ASSERT_NE(GS->titleView, nullptr);
    EXPECT_EQ(GS->titleView->getParent(), GS);
    EXPECT_EQ(GS->titleView->getContentSize(), engine::Size(720, 1280));
    EXPECT_EQ(GS->titleView->getPosition(), engine::Vec2(0, 0));
    EXPECT_EQ(GS->screenDepth, 0);
    EXPECT_EQ(GS->topScreen(), ScreenTitle);
    EXPECT_FALSE(GS->loadingShown);
    EXPECT_EQ(env.http.count(), 1u) << "energy is full: nothing to credit";
    EXPECT_TRUE(env.platform.messageBoxes.empty());
}

TEST_F(RegistrationTest, EnergyEarnedWhileAwayIsCreditedInOneTransaction) {
    // The last credit was 7300 seconds ago. One energy takes 1801 seconds, so 4 are due (7204
    // seconds) and 96 seconds already count towards the next, leaving a countdown of 1705.
    std::vector<char> profile = profileFile(host.token, 3, 0, kServerNow - 7300);
    // A value a fresh profile would not have, so a profile rebuilt from defaults instead of kept
    // would show up in the file comparison.
    put<int32_t>(profile, 280, 5);  // the equipped knife
    writeFile(savePath("game4.dat"), profile.data(), profile.size());
    std::vector<char> daily = dailyFile(2, 100, 0);
    writeFile(savePath("game3.dat"), daily.data(), daily.size());

    size_t i = startRegistration();
    // With 5 of 10 energy there is room for all 4 earned, so the full amount is requested.
    reply(i, DeviceReply().set("F1", "5").xml());
    ASSERT_EQ(env.http.count(), 2u);
    EXPECT_EQ(json(1), R"({"DEVICE_TOKEN":"u0042","PROC_TYPE":"4","PROC_VALUE":"4","PROC_VALUE2":"0",)"
                       R"("PROC_STATE":"2","USER_ID":"Knifer"})");
    EXPECT_EQ(GS->energyCountdown, 1801 - 7300 % 1801);
    // The expected file is the one written above with just its energy time moved to now, so a
    // change to any other byte fails the comparison.
    put<int64_t>(profile, 328, kServerNow);
    EXPECT_EQ(readFile(savePath("game4.dat")), profile) << "the profile is kept; the credit time is now";
    EXPECT_EQ(readFile(savePath("game3.dat")), daily);
    ASSERT_NE(GS->titleView, nullptr);
    EXPECT_TRUE(GS->loadingShown) << "the credit is in flight";

    // The credit's reply while the title is on top: values only, no popup.
    reply(1,
          "<RESPONSE><RESULT_CODE>100</RESULT_CODE><PROC_TYPE>4</PROC_TYPE><PROC_STATE>2</PROC_STATE>"
          "<USER_ENERGY>9</USER_ENERGY><USER_ID>Knifer</USER_ID><USER_GEM>20</USER_GEM><USER_COIN>5000</"
          "USER_COIN>"
          "<USER_LEVEL>2600</USER_LEVEL><USER_ITEM>0:0,</USER_ITEM><USER_KNIFE>0:999,</USER_KNIFE>"
          "<USER_ID>Knifer</USER_ID></RESPONSE>");
    EXPECT_EQ(GS->energy, 9);
    EXPECT_FALSE(GS->loadingShown);
    EXPECT_TRUE(GS->openPopups.empty());
    // The player has 9 of 10 energy after the credit, so exactly one notification is requested,
    // carrying the energy-full text from the registration reply.
    ASSERT_EQ(host.count("notify"), 1);
    EXPECT_EQ(host.calls.back().text, "ja full");
    EXPECT_EQ(host.calls.back().a, 1800);
    EXPECT_EQ(host.calls.back().b, 1);
}

TEST_F(RegistrationTest, TokenThatDoesNotFitTheMatchIdFailsTheRegistration) {
    size_t i = startRegistration();
    // The energy of 3 is there to be refused: had the parser stored fields before checking the
    // token, it would show up in the scene.
    reply(i, DeviceReply().set("USER_TOKEN", std::string(60, 't')).set("F1", "3").xml());
    ASSERT_EQ(env.platform.messageBoxes.size(), 1u);
    EXPECT_EQ(env.platform.messageBoxes[0].text, kNetworkMessage);
    EXPECT_EQ(GS->titleView, nullptr);
    EXPECT_EQ(GS->userToken, "");
    EXPECT_EQ(GS->energy, 0) << "nothing of the refused reply is kept";
    EXPECT_TRUE(readFile(savePath("game4.dat")).empty());
    EXPECT_TRUE(readFile(savePath("game3.dat")).empty());

    // 39 characters fill the id exactly.
    GS->doGetDeviceID();
    // The same scene registers again after the failure, so the refused reply must leave nothing
    // behind that blocks a retry. The new request is the latest one sent, hence the last index.
    // The id field has 40 bytes, so 39 characters and the terminating zero just fit.
    reply(env.http.count() - 1, DeviceReply().set("USER_TOKEN", std::string(39, 't')).xml());
    EXPECT_EQ(GS->userToken, std::string(39, 't'));
    EXPECT_NE(GS->titleView, nullptr);
}

}  // namespace
