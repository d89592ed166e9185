// Support of the duel's tests: the real game scene with its lobby, a match set up as the
// matchmaking and profile replies leave it, knife pictures of a known size, the touch that throws,
// and the transactions the game sent (read back from the fake HTTP transport).
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "match/MatchView.h"
#include "match/ResultView.h"
#include "scene/KnifeSprite.h"
#include "ui/LoadingView.h"
#include "ui/PopupView.h"

namespace matchtest {

constexpr float kKnifeW = 56, kKnifeH = 240;  // the basic knife's picture

// One proc.php transaction as the game sent it.
struct Proc {
    int type = 0, value = 0, value2 = 0, state = 0;
    bool operator==(const Proc&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Proc& p) {
    return out << "(" << p.type << ", " << p.value << ", " << p.value2 << ", " << p.state << ")";
}

// Degrees between two angles, the short way round.
inline double angleGap(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

class MatchTest : public webtest::WebTest {
  protected:
    void SetUp() override {
        registerFrame("basic.png", kKnifeW, kKnifeH);
        WebTest::SetUp();
        host.answer = false;
        GS->userToken = "u0042";
        GS->createMainView();
        GS->replaceTopScreen(ScreenHome);
        GS->openPopups.clear();
        GS->loadingView->setVisible(false);
        enterMatchmaking();
        GS->coin = 100000;
        GS->energy = 100;
        GS->userLevel = 7;
        GS->saveBlock.knifeIndex = 0;
    }

    // The lobby as matchmaking leaves it: bars away, both panels hidden, the matchmaking screen
    // over the channel pages.
    void enterMatchmaking() {
        HomeView* home = GS->mainView->homeView;
        GS->mainView->hideMenu();
        if (home->homePanel) home->homePanel->setVisible(false);
        if (home->channelPanel) home->channelPanel->setVisible(false);
        GS->screenStack[1] = ScreenChannels;
        GS->screenDepth = 1;
        home->removeMatchView();
        home->matchView = MatchView::createView();
        home->addChild(home->matchView);
    }
    // A paired match (or a bot match) on channel ch with this pot, as the replies leave it.
    void pair(int player, bool bot, bool battle = true, int stake = 1000, int ch = 1) {
        GS->mainView->homeView->battleMode = battle;
        GS->playerNumber = player;
        GS->botMode = bot;
        GS->channel = ch;
        GS->channelIndex = ch - 1;
        GS->stake = stake;
        GS->opponentKnife = 0;
        GS->botDifficulty = 5;
        GS->resetKnives();  // as matchmaking leaves them
    }
    // The round banner of the round just set up runs its 1.1 s, and its end opens the round
    // (PlayerView::callbackSetPlay).
    void bannerEnds() {
        ASSERT_TRUE(env.stepUntil([] { return GS->gameActive; }, 1.2));
    }
    // The win digit of the round that just ended runs to its end, which moves the match on
    // (GameScene::nextGame): at most 2.0 + 1.1 s.
    void winDigitEnds() {
        ASSERT_TRUE(env.stepUntil([] { return !GS->roundOver; }, 3.2));
    }
    // Round 1 of a match, in play.
    void startMatch() {
        GS->gameInit();
        GS->gameReady(0);
        bannerEnds();
    }

    KnifeSprite* knife(int slot) const { return GS->knives[slot]; }
    double clearance = 10;  // degrees kept free at the bottom for a throw
    // A touch that throws: anywhere on the screen.
    void touch() { env.tap(360, 640); }
    // Runs frames until the slot's knife is stuck; the frames it took, or -1.
    int stepUntilStuck(int slot, int maxFrames = 200, float dt = engine::testing::EngineFixture::kFrame) {
        for (int f = 1; f <= maxFrames; ++f) {
            env.step(1, dt);
            if (knife(slot)->state == KnifeStuck) return f;
        }
        return -1;
    }
    // Both players' knives made 2 px wide, so that many fit on the target without touching.
    void thinKnives() {
        registerFrame("thin.png", 2, kKnifeH);
        GS->knifeItems[0].image = "thin.png";
        GS->knifeItems[0].hitTrim = 36;
        clearance = 4;
        GS->setKnife(1, 0);
        GS->setKnife(2, 0);
    }
    // Runs frames until no stuck knife is near where my knife would meet the target, now or
    // after its flight.
    void waitForClearShot() {
        auto clear = [this] {
            int flight = static_cast<int>(std::ceil(357 / (40 + GS->knifeSpeedBonus)));
            for (KnifeSprite* k : GS->knives) {
                if (k->state != KnifeStuck) continue;
                for (int frame = 0; frame <= flight; ++frame)
                    if (angleGap(k->angle + GS->rotateSpeed * frame, 0) < clearance) return false;
            }
            return true;
        };
        ASSERT_TRUE(env.stepUntil(clear, 30.0));
    }
    // My knife in play is thrown, when the way is clear, and sticks.
    void throwAndStick() {
        waitForClearShot();
        int slot = GS->knifeCount;
        touch();
        ASSERT_GT(stepUntilStuck(slot), 0)
            << "slot " << slot << " state " << knife(slot)->state << " y " << knife(slot)->getPositionY()
            << " active " << GS->gameActive << " my turn " << GS->myTurn << " visible "
            << knife(slot)->isVisible();
    }
    // The online opponent's knife in the slot in play, relayed and landed.
    // By default it lands away from the bottom, where I throw.
    void opponentKnifeLands(float angle = -1) {
        int slot = GS->nextIncomingSlot();
        if (angle < 0) angle = std::fmod(GS->mTargetAngle + 180 + 37 * slot, 360.0f);
        GS->rcvKnifeStuck(slot, angle, GS->thrownThisTurn + 1);
        ASSERT_GT(stepUntilStuck(slot), 0) << "slot " << slot;
    }
    // A knife stuck in the slot at this on-screen angle, turned into place.
    void stickAt(int slot, float angle) {
        KnifeSprite* k = knife(slot);
        k->setData(360, 506, angle);
        k->setVisible(true);
        GS->rotateAroundPoint2(k, 506, engine::Vec2(360, 706), angle);
    }

    // The server accepts every transaction still waiting, with balances that allow a rematch.
    void answerProcs() {
        for (size_t i : env.http.unanswered())
            if (env.http.request(i).url.find("proc.php") != std::string::npos)
                env.http.respond(i, 200,
                                 webtest::base64("<RESPONSE><RESULT_CODE>100</RESULT_CODE><USER_ENERGY>100"
                                                 "</USER_ENERGY><USER_COIN>100000</USER_COIN><USER_GEM>5"
                                                 "</USER_GEM><USER_LEVEL>100</USER_LEVEL></RESPONSE>"));
        env.step();
    }
    std::vector<Proc> procs() const {
        std::vector<Proc> out;
        for (size_t i = 0; i < env.http.count(); ++i) {
            if (env.http.request(i).url.find("proc.php") == std::string::npos) continue;
            auto j = nlohmann::json::parse(json(i), nullptr, false);
            if (j.is_discarded()) continue;
            out.push_back(Proc{std::stoi(j.value("PROC_TYPE", "0")), std::stoi(j.value("PROC_VALUE", "0")),
                               std::stoi(j.value("PROC_VALUE2", "0")),
                               std::stoi(j.value("PROC_STATE", "0"))});
        }
        return out;
    }
};

}  // namespace matchtest
