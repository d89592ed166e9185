// The opponent's and the bot's profiles on the real scene with the fake HTTP transport: what each
// reply does for player 1 and player 2, in battle and practice, on the matchmaking screen or not
// (the fee, the delayed start, the knives, the overlay), what the parsers keep of a hostile reply,
// the bot's knife and difficulty, and replies and starts that belong to a matchmaking already left.
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "LoopbackPeer.h"
#include "WebTestSupport.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "net/MThread.h"
#include "net/SessionProbe.h"
#include "scene/KnifeSprite.h"

using namespace webtest;

namespace {

std::string profileReply(const std::string& code, const std::string& nick = "Rival",
                         const std::string& xp = "10608", const std::string& country = "JP") {
    return "<RESPONSE><RESULT_CODE>" + code + "</RESULT_CODE><USER_ID>" + nick + "</USER_ID><USER_LEVEL>" +
           xp + "</USER_LEVEL><USER_COUNTRYCODE>" + country + "</USER_COUNTRYCODE></RESPONSE>";
}

// The fee a transaction request asks for: type, value, second value, state.
struct Fee {
    std::string type, value, value2, state;
    bool operator==(const Fee&) const = default;
};

class ProfileReplyTest : public WebTest {
  protected:
    HomeView* home = nullptr;
    std::vector<std::string> starts;  // the delayed starts that fired

    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;
        MThread::sharedTextureCache()->resetForTests();
        // Matchmaking queues a session; here it finds no server and ends at once.
        ASSERT_TRUE(GameSettings::get().setMatchServer(
            "127.0.0.1:" + std::to_string(matchtest::LoopbackPeer::refusedPort()), nullptr));
        GS->userToken = "u0042";
        std::strcpy(GS->myNickname, "Knifer");
        GS->saveBlock.knifeIndex = 4;
        GS->createMainView();
        home = GS->mainView->homeView;
        if (!home) {
            home = HomeView::createView();
            GS->mainView->homeView = home;
            GS->mainView->addChild(home);
        }
        sessionprobe::setObserver([this](const char* call, const Relay*) {
            std::string c = call;
            if (c == "sendPlayer2Start" || c == "gameReady") starts.push_back(c);
        });
    }
    void TearDown() override {
        sessionprobe::setObserver({});
        MThread::sharedTextureCache()->resetForTests();
        WebTest::TearDown();
    }

    // Matchmaking from the channel page, on channel 3.
    void startMatchmaking(bool battle, int stake) {
        GS->screenDepth = 1;
        GS->screenStack[0] = ScreenHome;
        GS->screenStack[1] = ScreenChannels;
        home->battleMode = battle;
        GS->channel = 3;
        GS->stake = stake;
        home->createMatchView(3, stake);
        ASSERT_EQ(GS->topScreen(), ScreenMatching);
    }
    // The server paired the player (or gave up): the main thread's reaction, and the index of the
    // profile request it sent.
    size_t paired(int player) {
        message m{};
        m.proc = ReplyMatched;
        m.value1 = player;
        m.value2 = 7;
        std::strcpy(m.id, "u0077");
        GS->applyServerRecord(m, GS->currentMatchGeneration());
        return env.http.count() - 1;
    }
    size_t noOpponent() {
        message m{};
        m.proc = ReplyNoOpponent;
        GS->applyServerRecord(m, GS->currentMatchGeneration());
        return env.http.count() - 1;
    }
    std::vector<Fee> feesSince(size_t first) const {
        std::vector<Fee> out;
        for (size_t i = first; i < env.http.count(); ++i) {
            if (!env.http.request(i).url.ends_with("/proc.php")) continue;
            auto j = nlohmann::json::parse(json(i));
            out.push_back({j["PROC_TYPE"], j["PROC_VALUE"], j["PROC_VALUE2"], j["PROC_STATE"]});
        }
        return out;
    }
    // Fires what is due within 3.2 s; the delayed starts must wait the whole 3 s.
    void waitPastTheStart() {
        env.stepSeconds(2.9);
        EXPECT_TRUE(starts.empty()) << "not before 3 s";
        env.stepSeconds(0.3);
    }
};

enum Answer { OnTop, NotOnTop, Refused, Failed };

TEST_F(ProfileReplyTest, TheOpponentsProfileChargesPlayerOneAndStartsPlayerTwoLater) {
    // fees: what the reply charges; feesAtStart: what player 2's start charges 3 s later.
    struct Case {
        Answer answer;
        int player;
        bool battle;
        std::vector<Fee> fees;
        bool startsLater;
        std::vector<Fee> feesAtStart;
    } cases[] = {
        {OnTop, 1, true, {{"3", "-500", "4", "3"}}, false, {}},
        {OnTop, 1, false, {{"4", "-3", "4", "3"}}, false, {}},
        {OnTop, 2, true, {}, true, {{"3", "-500", "4", "3"}}},
        {OnTop, 2, false, {}, true, {{"4", "-3", "4", "3"}}},
        {NotOnTop, 1, true, {}, false, {}},
        {NotOnTop, 2, false, {}, false, {}},
        {Refused, 1, true, {}, false, {}},
        {Failed, 2, true, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + " player " + std::to_string(c.player) +
                     (c.battle ? " battle" : " practice"));
        starts.clear();
        env.platform.messageBoxes.clear();
        startMatchmaking(c.battle, c.battle ? 1001 : 3);
        size_t request = paired(c.player);
        ASSERT_TRUE(env.http.request(request).url.ends_with("/get_user_info.php"));
        if (c.answer == NotOnTop) GS->pushScreen(ScreenPopup);
        if (c.answer == Failed) {
            env.http.fail(request, "down");
            env.step();
        } else {
            reply(request, profileReply(c.answer == Refused ? "101" : "100"));
        }

        EXPECT_EQ(feesSince(request + 1), c.fees);
        EXPECT_FALSE(GS->loadingShown) << "hidden after the fee started";
        EXPECT_EQ(env.platform.messageBoxes.size(), size_t(c.answer == Refused || c.answer == Failed));
        if (c.answer == OnTop) {
            // Both sides dressed: slot 0 is player 1's, slot 3 player 2's.
            int own = c.player == 1 ? 0 : 3, opponents = c.player == 1 ? 3 : 0;
            EXPECT_EQ(engine::shownName(GS->knives[own]), GS->knifeItems[4].image);
            EXPECT_EQ(engine::shownName(GS->knives[opponents]), GS->knifeItems[7].image);
        }
        size_t afterReply = env.http.count();
        waitPastTheStart();
        EXPECT_EQ(starts,
                  c.startsLater ? std::vector<std::string>{"sendPlayer2Start"} : std::vector<std::string>{});
        // Player 2 pays when it starts the match (once); player 1 paid with the reply.
        EXPECT_EQ(feesSince(afterReply), c.feesAtStart);
    }
}

TEST_F(ProfileReplyTest, TheBotsProfileSetsUpTheMatchChargesTheFeeAndStartsIn3Seconds) {
    struct Case {
        Answer answer;
        bool battle, botMode;
        std::vector<Fee> fees;
        bool overlay, starts;
        int boxes;
    } cases[] = {
        {OnTop, true, true, {{"3", "-500", "4", "3"}}, true, true, 0},
        {OnTop, false, true, {{"4", "-3", "4", "3"}}, true, true, 0},
        {OnTop, true, false, {}, false, false, 0},
        {NotOnTop, true, true, {}, false, false, 0},
        {Refused, true, true, {}, false, false, 1},
        {Failed, false, true, {}, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + (c.battle ? " battle" : " practice") +
                     (c.botMode ? " bot" : ""));
        starts.clear();
        env.platform.messageBoxes.clear();
        startMatchmaking(c.battle, c.battle ? 1001 : 3);
        size_t request = noOpponent();
        ASSERT_TRUE(env.http.request(request).url.ends_with("/get_bot_info.php"));
        GS->botMode = c.botMode;
        if (c.answer == NotOnTop) GS->pushScreen(ScreenPopup);
        if (c.answer == Failed) {
            env.http.fail(request, "down");
            env.step();
        } else {
            reply(request, profileReply(c.answer == Refused ? "101" : "100"));
        }
        EXPECT_EQ(feesSince(request + 1), c.fees);
        EXPECT_EQ(GS->loadingShown, c.overlay) << "the fee shows the overlay again";
        EXPECT_EQ(env.platform.messageBoxes.size(), size_t(c.boxes));
        if (c.starts) {
            EXPECT_EQ(engine::shownName(GS->knives[3]), GS->knifeItems[GS->opponentKnife].image);
        }
        waitPastTheStart();
        EXPECT_EQ(starts, c.starts ? std::vector<std::string>{"gameReady"} : std::vector<std::string>{});
        GS->hideLoadingView();
    }
}

TEST_F(ProfileReplyTest, TheParsersKeepOnlyWhatTheCardCanShow) {
    struct Case {
        std::string nick, xp, country;
        std::string keptNick;
        int level;
        std::string keptCountry;
    } cases[] = {
        {"Rival", "7000000", "JP", "Rival", 99, "JP"},
        {"Rival", "-5", "kor", "Rival", 1, "kor"},
        {"Rival", "5940304", "../x", "Rival", 98, ""},
        {"Rival", "5940305", "J", "Rival", 99, ""},
        {std::string(200, 'N'), "5199", "", std::string(79, 'N'), 1, ""},
        // 26 characters of 3 bytes: cut after the 26th, not inside the 27th.
        {std::string(27 * 3, 'x')
             .replace(0, 81,
                      [] {
                          std::string s;
                          for (int i = 0; i < 27; ++i) s += "\xea\xb0\x80";
                          return s;
                      }()),
         "5200", "ZZZZ",
         [] {
             std::string s;
             for (int i = 0; i < 26; ++i) s += "\xea\xb0\x80";
             return s;
         }(),
         2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xp + " " + c.country);
        EXPECT_TRUE(GS->parseUserInfo(profileReply("100", c.nick, c.xp, c.country).c_str()));
        EXPECT_EQ(GS->opponentNick, c.keptNick);
        EXPECT_EQ(GS->opponentLevel, c.level);
        EXPECT_EQ(GS->opponentCountry, c.keptCountry);
    }
    EXPECT_FALSE(GS->parseUserInfo("not xml <"));
    EXPECT_FALSE(GS->parseBotInfo("not xml <"));
}

TEST_F(ProfileReplyTest, TheBotsKnifeSuitsItsLevelAndItsDifficultyFollowsTheLevel) {
    struct Case {
        std::string xp;
        int level;
        std::vector<uint32_t> draws;
        int knife;
        float difficulty;
    } cases[] = {
        {"0", 1, {2, 3, 9, 5}, 5, 9.9f},  // knives 2, 3 and 9 need levels 5, 20 and 40
        {"0", 1, {10}, 0, 9.9f},          // 10 % 10: knife 0
        {"793867", 50, {10}, 0, 5.0f},    // up to level 50 only knives 0..9
        {"793868", 51, {10}, 10, 4.9f},   // from 51 knife 10 too
        {"6000000", 99, {9}, 9, 10.0f - 9.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xp);
        for (uint32_t d : c.draws) env.platform.queueRandom({d});
        ASSERT_TRUE(GS->parseBotInfo(profileReply("100", "Bot", c.xp).c_str()));
        EXPECT_EQ(GS->opponentLevel, c.level);
        EXPECT_EQ(GS->opponentKnife, c.knife);
        EXPECT_FLOAT_EQ(GS->botDifficulty, c.difficulty);
        EXPECT_EQ(GS->opponentNick, "Bot");
        EXPECT_EQ(GS->opponentCountry, "JP");
    }
}

TEST_F(ProfileReplyTest, AReplyOrAStartOfAMatchmakingAlreadyLeftDoesNothing) {
    enum Late { Reply, Start };
    struct Case {
        Late late;
        int player;  // 0: the bot
    } cases[] = {{Reply, 1}, {Reply, 0}, {Start, 2}, {Start, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.late) + " player " + std::to_string(c.player));
        starts.clear();
        startMatchmaking(true, 1001);
        size_t request = c.player ? paired(c.player) : noOpponent();
        if (c.late == Start) reply(request, profileReply("100", "Old"));
        // Back to the channels, and a new matchmaking. Once the profile is in, the back key is
        // refused; the opponent leaving is the way out then.
        if (c.late == Start) {
            GS->popScreen();
            GS->leaveMatch(ScreenMatching, GameScene::LeaveBy::OpponentLeft);
        } else {
            GS->onKeyReleased(engine::KeyCode::Back, nullptr);
        }
        ASSERT_EQ(GS->topScreen(), ScreenChannels);
        GS->opponentNick = "New";
        startMatchmaking(true, 1001);
        size_t before = env.http.count();
        if (c.late == Reply) reply(request, profileReply("100", "Old"));

        waitPastTheStart();
        EXPECT_TRUE(starts.empty());
        EXPECT_EQ(env.http.count(), before) << "no fee";
        EXPECT_EQ(GS->opponentNick, "New");
        EXPECT_EQ(GS->topScreen(), ScreenMatching);
        // A late reply takes its own overlay away (the bot's fee request keeps its own).
        if (c.late == Reply) {
            EXPECT_FALSE(GS->loadingShown);
        }
    }
}

// Two matchmakings' profile requests out at once: the older one's reply is not the newer one's
// answer, whichever comes first.
TEST_F(ProfileReplyTest, AnOlderMatchmakingsReplyIsNotTakenForTheNewerOnesAnswer) {
    startMatchmaking(true, 1000);
    size_t older = paired(1);
    GS->onKeyReleased(engine::KeyCode::Back, nullptr);
    ASSERT_EQ(GS->topScreen(), ScreenChannels);
    startMatchmaking(true, 1000);
    size_t newer = paired(1);
    ASSERT_NE(older, newer);

    size_t before = env.http.count();
    reply(older, profileReply("100", "Old"));
    EXPECT_NE(GS->opponentNick, "Old");
    EXPECT_TRUE(feesSince(before).empty()) << "no fee for the matchmaking left";

    reply(newer, profileReply("100", "New"));
    EXPECT_EQ(GS->opponentNick, "New");
    EXPECT_EQ(feesSince(before), (std::vector<Fee>{{"3", "-500", "4", "3"}}));
}

}  // namespace
