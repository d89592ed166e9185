// The quests on the real scene: the row table (text, claim button or progress picture, reward),
// steps and counts from a hostile server, the claims as the request bodies give them, the rebuild
// after a paid claim through the real transaction reply, and closing.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "economy/QuestView.h"
#include "engine/testing/Testing.h"
#include "lobby/MainView.h"
#include "text/LanguageCode.h"
#include "text/TextTable.h"
#include "ui/CustomButton.h"
#include "ui/LoadingView.h"
#include "ui/NumberSprite.h"

using namespace engine;
using namespace webtest;
using engine::testing::findByFrameName;

namespace {

// Fills the quest tables by hand, opens the quest screen and reads back each row's text, control
// and reward, then follows claims into requests and replies back into the screen. A kind's value
// is its row and its index into the step tables and counts, while its progress sits one place
// higher and its claim button carries ten times that higher number as tag. The screen takes its
// rows from GS when it is opened or rebuilt, so the tables have to be set beforehand. A paid claim
// rebuilds the open screen, whereas a reply arriving after closing changes only the state.
enum Kind { Shop = 0, Battle = 1, Level = 2, Ad = 3 };

class QuestViewTest : public WebTest {
  protected:
    MainView* main = nullptr;

    // Frame sizes are registered before the main view is created, because the position and tap
    // checks depend on them. The quest tables are filled last, which is early enough since the
    // quest screen is not built until openQuests.
    void SetUp() override {
        WebTest::SetUp();
        host.answer = false;  // no registration: the test sets the quest tables
        GS->userToken = "u0042";
        GS->saveBlock.language = LangEnglish;
        GS->loadingView->setVisible(false);
        registerFrame("Quest_list_bg.png", 594, 174);
        registerFrame("Quest_btn_complete.png", 190, 76);
        registerFrame("Quest_btn_progress.png", 190, 76);
        registerFrame("Btn_confirm.png", 246, 84);
        GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd);  // no daily bonus today
        GS->createMainView();
        GS->replaceTopScreen(ScreenHome);
        main = GS->mainView;
        ASSERT_NE(main, nullptr);

        // Every step: goal 10 x (step + 1), coins of 100 x (step + 1); every kind fully sent.
        QuestStep* tables[4] = {GS->questShop, GS->questBattle, GS->questLevel, GS->questAd};
        // Lengths of the four step tables in kind order. They bound the writes below and must
        // match the arrays in GS; a larger number would write past the end of one.
        const int sizes[4] = {4, 10, 12, 10};
        for (int k = 0; k < 4; ++k) {
            // The fields are goal, reward type and amount, with type 2 for coins and 3 for gems.
            // Step 3, for example, gets goal 40 and a reward of 400 coins.
            for (int i = 0; i < sizes[k]; ++i) tables[k][i] = QuestStep{10 * (i + 1), 2, 100 * (i + 1)};
            GS->questStepCount[k] = sizes[k];
            // Progress is stored one place after the kind, so Shop uses entry 1 and Ad entry 4.
            // Dropping the + 1 would give a row its neighbour's progress.
            GS->questProgress[k + 1] = QuestProgress{0, 0};
        }
    }

    // The returned pointer is valid until the screen is closed, which sets main->questView back to
    // null. Callers fetch a new one after each closing.
    QuestView* openQuests() {
        main->createQuestView();
        return main->questView;
    }
    // What a row shows right of its texts: "claim", "progress" or nothing; and its reward.
    static std::string control(QuestView* v, int kind) {
        // The description text is there in every state of a row, even a finished one, so its
        // parent is a dependable way to the plate that holds the control and the reward.
        Node* plate = v->descTexts[kind]->getParent();
        bool claim = v->claimButtons[kind] != nullptr;
        bool progress = findByFrameName(plate, "Quest_btn_progress.png") != nullptr;
        if (claim) {
            EXPECT_EQ(v->claimButtons[kind]->getParent(), plate);
        }
        // A row with both controls yields "both", which no expected value matches, so showing the
        // two together fails the test and is not hidden by whichever was looked up first.
        return claim && progress ? "both" : claim ? "claim" : progress ? "progress" : "";
    }
    static std::string reward(QuestView* v, int kind) {
        auto numbers = engine::testing::findAllOf<NumberSprite>(v->descTexts[kind]->getParent());
        if (numbers.empty()) return "";
        if (numbers.size() > 1) return "several";
        const NumberSprite* n = numbers[0];
        EXPECT_EQ(n->getPosition(), Vec2(493, 100));
        // The currency is told by the number's style. An unknown style gives "? ", which makes the
        // comparison fail with a readable value.
        const char* currency = n->style == NumberShopCoin  ? "coins "
                               : n->style == NumberShopGem ? "gems "
                                                           : "? ";
        return currency + std::to_string(n->value);
    }
};

// Each row changes one kind and leaves the other three at step 0. The shop needs its goal met
// exactly, so 3 of 2 still shows progress, while a battle at 12 of 10 can be claimed. A step at or
// past the end of its section reads as completed; a step inside the section but not covered by the
// sent count keeps its text and loses count, control and reward. A negative step falls back to the
// section's first text.
TEST_F(QuestViewTest, RowTable) {
    struct Case {
        const char* name;
        int kind, step, count, progress;
        QuestStep record;  // the table entry at step, when step is inside the table
        std::string text, control, reward;
    } cases[] = {
        {"shop, progress past the goal",
         Shop,
         1,
         4,
         3,
         {2, 2, 300},
         "Buy a Gem in a shop",
         "progress",
         "coins 300"},
        {"shop, goal met exactly", Shop, 0, 4, 1, {1, 3, 5}, "Buy a Knife in a shop", "claim", "gems 5"},
        {"battle, progress past the goal",
         Battle,
         2,
         10,
         12,
         {10, 2, 700},
         "Battle 10 times (12/10)",
         "claim",
         "coins 700"},
        {"battle under way", Battle, 0, 10, 2, {5, 2, 100}, "Battle 3 times (2/5)", "progress", "coins 100"},
        {"level, last step", Level, 11, 12, 1, {99, 3, 50}, "Achieve Level 99 (1/99)", "progress", "gems 50"},
        {"level finished", Level, 12, 12, 99, {}, "You have completed the quest.", "", ""},
        {"ad, reward of another type", Ad, 3, 10, 40, {40, 5, 900}, "View ad 40 times (40/40)", "claim", ""},
        // From a hostile or confused server.
        {"battle step far past the count", Battle, 50, 10, 0, {}, "You have completed the quest.", "", ""},
        {"negative level step", Level, -1, 12, 5, {}, "Achieve Level 5", "", ""},
        {"ad count past its table", Ad, 10, 40, 0, {}, "You have completed the quest.", "", ""},
        {"fewer steps sent than the section has", Shop, 2, 2, 0, {}, "Buy a Coin in a shop", "", ""},
        {"negative count", Battle, 0, -3, 0, {}, "Battle 3 times", "", ""},
    };
    QuestStep* tables[4] = {GS->questShop, GS->questBattle, GS->questLevel, GS->questAd};
    const int sizes[4] = {4, 10, 12, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GS->questProgress[c.kind + 1] = QuestProgress{c.step, c.progress};
        GS->questStepCount[c.kind] = c.count;
        // Steps such as -1 or 50 are there to test the screen, so the test itself must not use
        // them as a subscript when it stores the record.
        if (c.step >= 0 && c.step < sizes[c.kind]) tables[c.kind][c.step] = c.record;
        QuestView* v = openQuests();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->descTexts[c.kind]->getString(), c.text);
        EXPECT_EQ(control(v, c.kind), c.control);
        EXPECT_EQ(reward(v, c.kind), c.reward);
        if (c.kind == Shop) {
            EXPECT_EQ(v->shopRewardNumber != nullptr, !c.reward.empty());
        }
        // Closes the screen so that the next case builds a new one from its own tables. The two
        // lines after it restore the count and progress; the record may stay, as a later case
        // writes its own.
        back();
        GS->questStepCount[c.kind] = sizes[c.kind];
        GS->questProgress[c.kind + 1] = QuestProgress{0, 0};
    }
}

TEST_F(QuestViewTest, TheScreenHasFourRowsWithTitlesInTheLanguageAndAClaimTagPerKind) {
    // Step 0 has goal 10, so 10 meets it exactly. That is needed for the shop row, which would
    // show no claim button with progress above the goal.
    for (int k = 0; k < 4; ++k) GS->questProgress[k + 1] = QuestProgress{0, 10};  // every goal met
    GS->questProgress[1].progress = 10;
    // English, Japanese, and two damaged values that read English.
    for (int language : {1, 3, 0, 42}) {
        SCOPED_TRACE(language);
        GS->saveBlock.language = language;
        QuestView* v = openQuests();
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenQuests}));
        EXPECT_EQ(v->questList->getPosition(), Vec2(63, 416));
        // Four rows of 174 come to 696, more than the 563 the list shows. The fourth starts at
        // least 522 below the top and its claim button is centred 44 lower, at 566, which is just
        // outside.
        EXPECT_EQ(v->questList->getContentSize(), Size(594, 563));
        ASSERT_EQ(v->questList->getItems().size(), 4u);
        int row = textRow(language);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(v->questList->getItems()[k]->getContentSize(), Size(594, 174));
            Node* plate = v->descTexts[k]->getParent();
            EXPECT_EQ(plate->getParent(), v->questList->getItems()[k]);
            auto texts = engine::testing::findAllOf<ui::Text>(plate);
            ASSERT_EQ(texts.size(), 2u);
            ui::Text* title = texts[0];
            EXPECT_EQ(title->getString(), questKindTitles[row][k]);
            EXPECT_EQ(title->getFontSize(), 28);
            EXPECT_EQ(title->getTextColor(), Color4B(17, 232, 179, 255));
            EXPECT_EQ(title->getPosition(), Vec2(12, 130));
            EXPECT_EQ(v->descTexts[k]->getPosition(), Vec2(12, 48));
            EXPECT_EQ(v->descTexts[k]->getFontSize(), 26);
            // The texts of all kinds lie in one array per language, and questSectionStart gives
            // where a kind's section begins. That entry is the text of step 0, the step each row
            // is on here.
            std::string step = questStepTexts[row][questSectionStart[k]];
            EXPECT_EQ(v->descTexts[k]->getString(), k == 0 ? step : step + " (10/10)");
            ASSERT_NE(v->claimButtons[k], nullptr);
            EXPECT_EQ(v->claimButtons[k]->getTag(), 10 * (k + 1));
            // The sums are the lower left corner plus half the button's registered size of 190 by
            // 76, that is, its centre.
            EXPECT_EQ(v->claimButtons[k]->getPosition(), Vec2(396 + 95, 92 + 38));
        }
        back();
    }
}

TEST_F(QuestViewTest, AClaimSendsTheRewardWithTheKindAndOnlyForCoinsOrGems) {
    for (int k = 0; k < 4; ++k) GS->questProgress[k + 1] = QuestProgress{1, 20};  // goal 20: met
    // These three rewards cover coins, gems and a type that is neither. The ad row keeps the SetUp
    // value for step 1, which is 200 coins.
    GS->questLevel[1] = QuestStep{20, 2, 500};
    GS->questBattle[1] = QuestStep{20, 3, 7};
    GS->questShop[1] = QuestStep{20, 5, 900};
    QuestView* v = openQuests();
    size_t mark = env.http.count();

    tapOn(v->claimButtons[Level]);  // tag 30
    // The third field is the claim button's tag divided by ten: tag 30 gives 3 for the level
    // quest, one more than its value in Kind.
    EXPECT_EQ(transactions(mark), (std::vector<Sent>{{ProcCoin, 500, 3, StateQuestReward}}));
    // The claim is left unanswered, so its overlay would still be up and take the next tap. Hiding
    // it by hand stands for the reply.
    GS->hideLoadingView();
    tapOn(v->claimButtons[Battle]);
    EXPECT_EQ(transactions(mark).back(), (Sent{ProcGem, 7, 2, StateQuestReward}));
    GS->hideLoadingView();
    // The ad row lies below the list's edge; its handler is called as a tap would.
    v->touchEvent(v->claimButtons[Ad], ui::Widget::TouchEventType::ENDED);
    EXPECT_EQ(transactions(mark).back(), (Sent{ProcCoin, 200, 4, StateQuestReward}));
    GS->hideLoadingView();
    size_t sent = transactions(mark).size();
    tapOn(v->claimButtons[Shop]);
    // The shop goal is met, so its button exists and can be tapped. The handler has to look at the
    // reward type itself and post nothing for type 5.
    EXPECT_EQ(transactions(mark).size(), sent) << "a reward of another type is not claimed";

    // Only a lift counts; a button whose step has moved out of the table since sends nothing.
    for (auto type : {ui::Widget::TouchEventType::BEGAN, ui::Widget::TouchEventType::MOVED,
                      ui::Widget::TouchEventType::CANCELED})
        v->touchEvent(v->claimButtons[Level], type);
    // Changed while the button is still on screen. The level table has 12 steps, so the handler
    // must check the current step again instead of relying on the one the button was made for.
    GS->questProgress[Level + 1].step = 40;
    v->touchEvent(v->claimButtons[Level], ui::Widget::TouchEventType::ENDED);
    EXPECT_EQ(transactions(mark).size(), sent);
}

TEST_F(QuestViewTest, APaidClaimRebuildsTheOpenScreenAndALateReplyRebuildsNothing) {
    // Step 3 has goal 10 x (3 + 1) = 40, so the quest can be claimed. The 20 in the row's text
    // belongs to the fixed wording of that step and has nothing to do with the goal set here.
    GS->questProgress[Level + 1] = QuestProgress{3, 40};
    QuestView* v = openQuests();
    ASSERT_EQ(control(v, Level), "claim");
    EXPECT_EQ(v->descTexts[Level]->getString(), "Achieve Level 20 (40/40)");
    tapOn(v->claimButtons[Level]);
    ASSERT_EQ(env.http.unanswered().size(), 1u);

    // The server moved the level quest on to step 4 (goal 50) and paid 400 coins.
    const std::string paid =
        "<RESPONSE><RESULT_CODE>100</RESULT_CODE><USER_ENERGY>5</USER_ENERGY><USER_GEM>3</USER_GEM>"
        "<USER_COIN>1400</USER_COIN><USER_LEVEL>100</USER_LEVEL>"
        "<USER_ITEM>0:0,0:0,0:0,4:41,0:0,</USER_ITEM></RESPONSE>";
    // USER_ITEM holds step and progress pairs in the order of questProgress. Its fourth pair,
    // 4:41, therefore lands at index 3, the level quest, and the rebuilt row shows 41 of 50 with a
    // reward of 500 coins.
    reply(env.http.unanswered().front(), paid);
    EXPECT_EQ(main->questView, v) << "the same screen, rebuilt";
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenQuests}));
    EXPECT_EQ(v->descTexts[Level]->getString(), "Achieve Level 30 (41/50)");
    EXPECT_EQ(control(v, Level), "progress");
    EXPECT_EQ(reward(v, Level), "coins 500");
    // A rebuild that added rows without clearing the old ones would give eight here, and one that
    // added a second list would fail the next check.
    EXPECT_EQ(v->questList->getItems().size(), 4u) << "nothing left over from before";
    EXPECT_EQ(engine::testing::findAllOf<ui::ListView>(v).size(), 1u);

    // Closed before the reply (the overlay leaves only the back key): the balances and the quest
    // state change, no screen is rebuilt.
    back();
    GS->questProgress[Level + 1] = QuestProgress{4, 50};
    // The earlier pointer ended with the screen closed above, so the view has to be fetched again.
    // Step 4 with progress 50 meets its goal, which gives the new screen a claim button to tap.
    v = openQuests();
    tapOn(v->claimButtons[Level]);
    env.pressBack();
    EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
    EXPECT_EQ(main->questView, nullptr);
    reply(env.http.unanswered().front(),
          "<RESPONSE><RESULT_CODE>100</RESULT_CODE><USER_COIN>1900</USER_COIN>"
          "<USER_ITEM>0:0,0:0,0:0,5:50,0:0,</USER_ITEM></RESPONSE>");
    EXPECT_EQ(GS->coin, 1900);
    EXPECT_EQ(GS->questProgress[Level + 1].step, 5);
    EXPECT_EQ(main->questView, nullptr);
    // Looks through the whole scene, so a screen built by the late reply would be found even if
    // the main view did not point to it.
    EXPECT_TRUE(engine::testing::findAllOf<QuestView>(GS).empty());
}

TEST_F(QuestViewTest, TheCloseButtonAndTheBackKeyBothCloseIt) {
    for (bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "close button" : "back key");
        QuestView* v = openQuests();
        // A weak pointer does not keep the screen alive, so it can tell afterwards whether closing
        // destroyed the view or merely took it off the stack.
        WeakPtr<QuestView> alive(v);
        auto* close = dynamic_cast<CustomButton*>(engine::testing::findByTag(v, 50));
        ASSERT_NE(close, nullptr);
        // The corner (237, 293) plus half of the 246 by 84 registered for Btn_confirm.png.
        EXPECT_EQ(close->getPosition(), Vec2(237 + 123, 293 + 42));
        v->touchEvent(close, ui::Widget::TouchEventType::CANCELED);
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenQuests}));
        if (byButton)
            tapOn(close);
        else
            env.pressBack();
        EXPECT_EQ(stack(), std::vector<int>{ScreenHome});
        EXPECT_EQ(main->questView, nullptr);
        // One frame passes before the check, since the view may still be held until the end of the
        // frame in which it was closed.
        env.step();
        EXPECT_EQ(alive.get(), nullptr);
    }
}

}  // namespace
