// The home panel and the channel pages on the real scene: the start checks through the real
// touch dispatch, the pages read back from the tree, the lock rule, the quest alarm, the knife
// panel and the flag.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "LobbyTest.h"
#include "engine/FileUtils.h"

using namespace lobbytest;
using engine::Vec2;

namespace {

// Drives the home panel and the channel pages by taps and drags, then checks the outcome in the
// node tree, the popup codes and the screen stack. The game state in GS outlives a table row, so
// each row writes the values it depends on, and rows that open screens back out of them before the
// next begins. A page's start button doubles as the lock probe: a locked page has none. Prices and
// counts are compared as drawn text together with their positions, so a right value in the wrong
// place fails too.
class HomeViewTest : public LobbyTest {
  protected:
    // The widgets of a page, read from the tree.
    CustomButton* startButton(ChannelItem* p) const {
        // Looks at direct children only. A null result is an expected answer, as on a battle page
        // whose level is not reached, so callers must check it before use.
        for (Node* c : p->getChildren())
            if (auto* b = dynamic_cast<CustomButton*>(c); b && b->getTag() == 10) return b;
        return nullptr;
    }
    // The page's numbers, in the order they were added, as "where:text".
    std::vector<std::string> numbers(Node* p) const {
        // Each entry reads "x,y:text", and the text may hold commas of its own: a pot of 2000 at
        // (242, 413) becomes "242,413:2,000".
        std::vector<std::string> out;
        for (Node* c : p->getChildren())
            if (auto* n = dynamic_cast<NumberSprite*>(c)) {
                // Two %g values take at most 13 characters each, so with the comma and the
                // terminator 28 bytes are enough.
                char at[32];
                std::snprintf(at, sizeof at, "%g,%g", n->getPositionX(), n->getPositionY());
                out.push_back(std::string(at) + ":" + shown(n));
            }
        return out;
    }
    // Puts the uses on the same slot the saved index selects; writing only one of the two would
    // leave the checks reading another knife. A count of 999 stands for unlimited, 0 for a spent
    // knife.
    void equip(int uses) {
        GS->saveBlock.knifeIndex = 0;
        GS->knifeItems[0].usesLeft = uses;
    }
};

TEST_F(HomeViewTest, BattleAndPracticeWriteTheModeThenCheckTheKnifeThenAskForTheCounts) {
    CustomButton* battle = static_cast<CustomButton*>(engine::testing::findByTag(home->homePanel, 30));
    CustomButton* practice = static_cast<CustomButton*>(engine::testing::findByTag(home->homePanel, 40));
    ASSERT_NE(battle, nullptr);
    ASSERT_NE(practice, nullptr);
    // In each row modeBefore is the opposite of battleMode, so the mode check can only pass if the
    // tap itself wrote it.
    struct Case {
        const char* name;
        CustomButton* button;
        bool modeBefore;
        int uses;
        bool battleMode;
        std::vector<int> popups;
        int jobs;
    } cases[] = {
        {"battle with a spent knife", battle, false, 0, true, {PopupNoKnife}, 0},
        {"practice with a spent knife", practice, true, 0, false, {PopupNoKnife}, 0},
        {"battle", battle, false, 3, true, {}, 1},
        {"practice with the unlimited knife", practice, true, 999, false, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home->battleMode = c.modeBefore;
        equip(c.uses);
        tapOn(c.button);
        EXPECT_EQ(home->battleMode, c.battleMode) << "the mode is written whatever follows";
        EXPECT_EQ(popupCodes(), c.popups);
        // The job is only counted while it waits in the queue. A spent knife stops the tap before
        // anything is queued, which is why those rows expect 0 jobs and no overlay.
        EXPECT_EQ(MThread::sharedTextureCache()->pending(), c.jobs) << "one online-count job";
        EXPECT_EQ(GS->loadingShown, c.jobs == 1) << "the overlay covers the wait";
        // Code 1 is home and 5 a popup above it. A successful tap leaves the stack at home,
        // because the channel list is pushed only once the queued job has run.
        const std::vector<int> atHome{1}, withPopup{1, 5};
        EXPECT_EQ(stack(), c.jobs ? atHome : withPopup) << "the job pushes later";
        // Drops the queued job and its overlay, so that the last row counts its own job and not
        // the third row's as well.
        MThread::sharedTextureCache()->resetForTests();
        GS->hideLoadingView();
        while (GS->screenDepth > 0) pressBack();
        GS->closePopupOnTop();
    }
}

TEST_F(HomeViewTest, ChannelPagesShowTheirValuesAndTheFirstPage) {
    // Distinct counts reveal which slot a page reads: battle channel 4 shows 103 from slot 3,
    // practice channel 1 shows 110 from slot 10.
    for (int i = 0; i < 20; ++i) GS->onlineCount[i] = 100 + i;
    // Four digits, to make the thousands separator show up on channel 2.
    GS->onlineCount[1] = 1234;
    GS->userLevel = 3;

    home->battleMode = true;
    openChannels();
    ASSERT_EQ(home->channelPages->getPages().size(), 10u);
    EXPECT_EQ(home->channelPages->getCurrentPageIndex(), 0);
    EXPECT_FALSE(home->practiceText->isVisible());
    EXPECT_FALSE(home->practiceLight->isVisible());
    for (int ch = 1; ch <= 10; ++ch) {
        SCOPED_TRACE(ch);
        ChannelItem* p = page(ch - 1);
        EXPECT_EQ(p->getContentSize(), engine::Size(484, 1280));
        EXPECT_EQ(p->channelNumber, ch);
        EXPECT_EQ(spritesShowing(p, "channel_" + std::to_string(ch) + ".png").size(), 1u);
    }
    // Channel 2 unlocked: the target is the start button, and the pot, online and fee numbers.
    ChannelItem* two = page(1);
    CustomButton* start = startButton(two);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->getNormalImage().name, "target_2.png");
    EXPECT_EQ(start->getPosition(), Vec2(242, 706));
    EXPECT_EQ(spritesShowing(two, "Ch_Btn_Start.png").at(0)->getPosition(), Vec2(252, 706));
    // The order is pot, players online, entry fee, and the fee is half the pot: 1,000 of 2,000
    // here, 5,000 of 10,000 on channel 4.
    EXPECT_EQ(numbers(two), (std::vector<std::string>{"242,413:2,000", "197,194:1,234", "287,194:1,000"}));
    // Channel 4 locked at level 3: its target is only a picture, under the lock and the level.
    ChannelItem* four = page(3);
    EXPECT_EQ(startButton(four), nullptr);
    EXPECT_EQ(spritesShowing(four, "target_4.png").size(), 1u);
    EXPECT_EQ(spritesShowing(four, "channel_lock_bg.png").size(), 1u);
    EXPECT_EQ(spritesShowing(four, "channel_level_text.png").at(0)->getPosition(), Vec2(225, 728));
    // A locked page draws the level it needs (10) before the usual three numbers.
    EXPECT_EQ(numbers(four),
              (std::vector<std::string>{"266,652:10", "242,413:10,000", "197,194:103", "287,194:5,000"}));
    // The entry fee in its own digits.
    auto* fee = dynamic_cast<NumberSprite*>(four->getChildren().back());
    // The fee is the last child added to the page. It reads 5,000 and cells[0] shows a 0, so the
    // cells do not start at the leading digit.
    ASSERT_NE(fee, nullptr);
    EXPECT_EQ(fee->cells[0]->getSpriteFrameName(), "EntryFee_number_0.png");

    // Practice: every page open, the energy cost instead of pot and fee, half the info caption.
    GS->userLevel = 1;
    // Level 1 would lock channel 3 and up in battle mode, so finding a start button on all ten
    // pages shows that practice ignores the level.
    home->battleMode = false;
    // Moves away from the first page beforehand; otherwise index 0 after setChannel would prove
    // nothing.
    home->channelPages->setCurrentPageIndex(7);
    home->setChannel();
    EXPECT_EQ(home->channelPages->getCurrentPageIndex(), 0) << "the list reopens at channel 1";
    EXPECT_TRUE(home->practiceText->isVisible());
    EXPECT_TRUE(home->practiceLight->isVisible());
    for (int ch = 1; ch <= 10; ++ch) {
        SCOPED_TRACE(ch);
        ChannelItem* p = page(ch - 1);
        EXPECT_NE(startButton(p), nullptr);
        // Practice counts sit ten slots after the battle ones, so the ten pages show 110 to 119.
        // The energy cost is 1 up to channel 5 and 2 from channel 6.
        EXPECT_EQ(numbers(p), (std::vector<std::string>{"197,194:" + std::to_string(110 + ch - 1),
                                                        "356,203:" + std::string(ch <= 5 ? "1" : "2")}));
        EXPECT_TRUE(spritesShowing(p, "Ch_Reward_img.png").empty());
    }
    Sprite* caption = spritesShowing(page(0), "Ch_info_text.png").at(0);
    EXPECT_EQ(caption->getContentSize(), engine::Size(242, 250));
    EXPECT_EQ(caption->getPosition(), Vec2(32, 230));
    EXPECT_EQ(spritesShowing(page(0), "Energy_Number_minus.png").at(0)->getPosition(), Vec2(336, 203));
}

TEST_F(HomeViewTest, ABattleChannelOpensAtItsMinimumLevel) {
    // Indexed by channel minus one. Each channel is tried one level below its minimum, at it and
    // far above: channel 4 is locked at 9 and open at 10 and 99.
    const int minimum[10] = {0, 0, 3, 10, 15, 20, 25, 30, 35, 40};
    home->battleMode = true;
    for (int ch = 1; ch <= 10; ++ch)
        for (int level : {minimum[ch - 1] - 1, minimum[ch - 1], 99}) {
            SCOPED_TRACE("channel " + std::to_string(ch) + " at level " + std::to_string(level));
            // Levels start at 1, so the -1 and 0 tried for channels 1 and 2 both become 1, and
            // those two channels are never locked.
            GS->userLevel = std::max(level, 1);
            // The lock is decided while the pages are built, so they must be built again after
            // each level change.
            home->setChannel();
            bool locked = GS->userLevel < minimum[ch - 1];
            EXPECT_EQ(startButton(page(ch - 1)) == nullptr, locked);
            EXPECT_EQ(spritesShowing(page(ch - 1), "channel_lock_bg.png").size(), locked ? 1u : 0u);
        }
}

TEST_F(HomeViewTest, TheStartButtonChecksUsesThenCoinsOrEnergyAtTheirLimits) {
    // The rows pin both sides of each limit: 2500 coins pay a fee of 2500, 2499 do not. The
    // currency that does not count is plentiful in the short rows, and the spent-knife rows are
    // short of money or energy too, so only the order of the checks picks their popup.
    struct Case {
        const char* name;
        bool battle;
        int channel;  // battle 3: pot 5,000 (fee 2,500); practice 6: 2 energy
        int uses, coin, energy;
        int popup;  // -1: matchmaking opens
    } cases[] = {
        {"battle, coins exactly the fee", true, 3, 5, 2500, 0, -1},
        {"battle, one coin short", true, 3, 5, 2499, 99, PopupNoCoin},
        {"battle, a spent knife first", true, 3, 0, 2499, 99, PopupNoKnife},
        {"practice, energy exactly the cost", false, 6, 999, 0, 2, -1},
        {"practice, one energy short", false, 6, 999, 999999, 1, PopupNoEnergy},
        {"practice, a spent knife first", false, 6, 0, 0, 0, PopupNoKnife},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home->battleMode = c.battle;
        // Above the highest minimum level, 40, so a lock cannot be what stops a battle row.
        GS->userLevel = 50;
        openChannels();
        // Uses, coins and energy are written after the pages were built, so the tap has to read
        // them at the moment of the press.
        equip(c.uses);
        GS->coin = c.coin;
        GS->energy = c.energy;
        home->channelPages->setCurrentPageIndex(c.channel - 1);
        env.tap(360, 706);  // the target of the page in view

        EXPECT_EQ(GS->coin, c.coin) << "nothing is paid here";
        EXPECT_EQ(GS->energy, c.energy);
        if (c.popup >= 0) {
            EXPECT_EQ(popupCodes(), std::vector<int>{c.popup});
            // Code 11 is the channel list, 5 the popup and 12 matchmaking. A refused start leaves
            // the list visible under the popup; an accepted one hides it.
            EXPECT_EQ(stack(), (std::vector<int>{1, 11, 5}));
            EXPECT_EQ(home->matchView, nullptr);
            EXPECT_TRUE(home->channelPanel->isVisible());
        } else {
            EXPECT_TRUE(popupCodes().empty());
            // The stored index counts from zero: channel 3 is kept as 2.
            EXPECT_EQ(GS->channelIndex, c.channel - 1);
            EXPECT_EQ(stack(), (std::vector<int>{1, 11, 12}));
            ASSERT_NE(home->matchView, nullptr);
            EXPECT_EQ(home->matchView->getParent(), home);
            EXPECT_FALSE(home->channelPanel->isVisible());
            env.stepSeconds(0.25);
            EXPECT_EQ(main->topBar->getPosition(), Vec2(0, 80)) << "the bars slide out";
            EXPECT_EQ(main->bottomBar->getPosition(), Vec2(0, -156));
        }
        while (GS->screenDepth > 0) pressBack();
        GS->closePopupOnTop();
        // Gives the way back the same quarter second the bars had to slide out, before the next
        // row opens the list again.
        env.stepSeconds(0.25);
    }
}

TEST_F(HomeViewTest, APersonPagesThroughTheChannelsByDragging) {
    home->battleMode = true;
    openChannels();
    // A drag that starts on the start button pages on and never presses it.
    env.touchBegin(400, 706);
    // Moves 300 points to the left in steps of 20, as a finger would, rather than in one jump.
    for (float x = 380; x >= 100; x -= 20) env.touchMove(x, 706);
    env.touchEnd(100, 706);
    env.stepSeconds(0.5);
    EXPECT_EQ(home->channelPages->getCurrentPageIndex(), 1);
    // A press would have pushed either matchmaking or a popup, so an unchanged stack and no popup
    // code together rule it out.
    EXPECT_EQ(stack(), (std::vector<int>{1, 11}));
    EXPECT_TRUE(popupCodes().empty());
    env.touchBegin(200, 500);
    for (float x = 220; x <= 500; x += 20) env.touchMove(x, 500);
    env.touchEnd(500, 500);
    env.stepSeconds(0.5);
    EXPECT_EQ(home->channelPages->getCurrentPageIndex(), 0);
}

TEST_F(HomeViewTest, TheQuestAlarmRingsForAClaimableStepOnly) {
    // The goals of 7 and 5 below are traps. Shop step 4 would read the battle goal 7 if the index
    // ran over, and battle step -1 would read the shop goal 5; those rows use exactly that
    // progress, so a missing bounds check would ring the alarm.
    GS->questShop[0].goal = 3;
    GS->questBattle[2].goal = 10;
    GS->questBattle[0].goal = 7;  // just past the shop table
    GS->questShop[3].goal = 5;    // just before the battle table
    GS->questLevel[11].goal = 40;
    GS->questAd[0].goal = 1;
    // Shop purchases ring only when progress equals the goal (3 of 3, not 4), while battles also
    // ring beyond it (11 of 10). A step equal to the count means the quest is finished, whatever
    // the progress.
    struct Case {
        const char* name;
        int kind, step, count, progress;
        bool alarm;
    } cases[] = {
        {"shop purchases at their goal", 0, 0, 4, 3, true},
        {"shop purchases past their goal", 0, 0, 4, 4, false},
        {"battles past their goal", 1, 2, 10, 11, true},
        {"battles short of their goal", 1, 2, 10, 9, false},
        {"levels at the last step of the table", 2, 11, 12, 40, true},
        {"all steps done", 3, 4, 4, 999, false},
        {"a step the server says exists past the table", 0, 4, 9, 7, false},
        {"a negative step", 1, -1, 10, 5, false},
        {"views at their goal", 3, 0, 10, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks all four kinds as finished first, so that only the kind under test can ring.
        // Progress is stored one place further on than the step count: kind 0 uses
        // questProgress[1].
        for (int k = 0; k < 4; ++k) {
            GS->questStepCount[k] = 1;
            GS->questProgress[k + 1] = {1, 0};  // done: nothing to claim
        }
        GS->questStepCount[c.kind] = c.count;
        GS->questProgress[c.kind + 1] = {c.step, c.progress};
        home->checkQuest();
        EXPECT_EQ(home->questAlarmIcon->isVisible(), c.alarm);
    }
    // Home back on top runs the check.
    GS->questProgress[1] = {0, 3};
    GS->questStepCount[0] = 4;
    main->createOptionView();
    // Hidden by hand after the option screen opened, so the icon can only be visible again because
    // going back ran the check.
    home->questAlarmIcon->setVisible(false);
    pressBack();
    EXPECT_TRUE(home->questAlarmIcon->isVisible());
}

TEST_F(HomeViewTest, TheKnifePanelShowsTheEquippedKnifeAndItsUses) {
    EXPECT_EQ(home->knifePicture->getRotation(), 60);
    // Indexes outside the table, 42 and -1, fall back to knife 0, so the uses are stored in the
    // slot the panel should show, not the one asked for.
    struct Case {
        int knife;       // what is equipped (the saved index, or what setKnife is given)
        int shownKnife;  // what the panel shows
        int uses;
        const char* usesText;  // "" for the unlimited picture
    } cases[] = {{3, 3, 7, "x7"}, {5, 5, 999, ""}, {42, 0, 12, "x12"}, {-1, 0, 999, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knife);
        GS->knifeItems[c.shownKnife].usesLeft = c.uses;
        const shopItem& k = GS->knifeItems[c.shownKnife];
        GS->saveBlock.knifeIndex = c.knife;
        // As the title tap builds it, and as the shop or a purchase equips it.
        for (bool rebuilt : {true, false}) {
            // The built pass comes first and takes the knife from the saved index; the equipped
            // pass checks that setKnife redraws the home panel already on screen, with no further
            // call from the test.
            SCOPED_TRACE(rebuilt ? "built" : "equipped");
            HomeView* panel = home;
            if (rebuilt) {
                panel = HomeView::createView();
                panel->setData();
            } else {
                GS->setKnife(1, c.knife);
                EXPECT_EQ(home->knifePicture->getSpriteFrameName(), k.image);
                EXPECT_EQ(home->knifeNameSprite->getSpriteFrameName(), k.nameImage);
            }
            EXPECT_EQ(shown(panel->knifeSpeedNumber), std::to_string(k.speed));
            // The unlimited picture and the number exclude each other: 999 shows the picture, any
            // other count the number.
            EXPECT_EQ(panel->knifeUnlimitedSprite->isVisible(), c.uses == 999);
            EXPECT_EQ(panel->knifeUsesNumber->isVisible(), c.uses != 999);
            if (c.uses != 999) {
                EXPECT_EQ(shown(panel->knifeUsesNumber), c.usesText);
            }
        }
    }
    // After an entry fee, the uses are drawn again.
    GS->saveBlock.knifeIndex = 3;
    // The last row left the panel on knife 0 with the number hidden, so "x6" shows that the redraw
    // follows the saved index and not what was drawn before.
    GS->knifeItems[3].usesLeft = 6;
    home->showKnifeUses();
    EXPECT_EQ(shown(home->knifeUsesNumber), "x6");
}

TEST_F(HomeViewTest, AFlagOnlyFromAPlainCountryCodeWhoseFileExists) {
    // A resource root with one flag file: a PNG header is all the engine reads.
    std::filesystem::path root = env.writableDir() + "res";
    std::filesystem::create_directories(root / "country");
    const unsigned char png[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                   'I',  'H', 'D', 'R', 0,    0,    0,    48,   0, 0, 0, 32};
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // panel looks for it. Binary mode keeps the line-end bytes from being translated.
    std::ofstream(root / "country" / "kr.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png), 24);
    // The file utilities are one shared instance, so the old root is kept and put back for the
    // tests that run later.
    const std::string oldRoot = engine::FileUtils::getInstance()->getResourceRoot();
    engine::FileUtils::getInstance()->setResourceRoot(root.string() + "/");

    struct Case {
        const char* code;
        bool flag;
    } cases[] = {{"KR", true}, {"kr", true}, {"JP", false}, {"../../x", false}, {"k1", false}, {"", false}};
    // "KR" and "kr" lead to the same lower-case file. "JP" is well formed but has no file here,
    // while a path, a digit or an empty code gives no flag at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        GS->countryCode = c.code;
        HomeView* panel = HomeView::createView();
        panel->setData();
        std::vector<Sprite*> flags;
        // Only the flag is loaded from a file of its own, so a sprite with a file name is the
        // flag, and the panel's other pictures are left out.
        for (Node* n : panel->homePanel->getChildren())
            if (auto* s = dynamic_cast<Sprite*>(n); s && !s->getFileName().empty()) flags.push_back(s);
        ASSERT_EQ(flags.size(), c.flag ? 1u : 0u);
        if (c.flag) {
            EXPECT_NE(flags[0]->getFileName().find("country/kr.png"), std::string::npos);
            EXPECT_EQ(flags[0]->getPosition(), Vec2(280, 911));
            EXPECT_FLOAT_EQ(flags[0]->getScale(), 0.8333f);
        }
    }
    engine::FileUtils::getInstance()->setResourceRoot(oldRoot);
}

TEST_F(HomeViewTest, TheHomePanelShowsThePlayersCardAndLevel) {
    EXPECT_EQ(home->nicknameText->getString(), "Guest0042");
    EXPECT_EQ(home->nicknameText->getFontSize(), 30);
    for (int tag : {10, 20, 30, 40, 50, 60})
        EXPECT_NE(dynamic_cast<CustomButton*>(engine::testing::findByTag(home->homePanel, tag)), nullptr)
            << tag;
    EXPECT_FALSE(home->questAlarmIcon->isVisible());

    GS->userLevel = 42;
    // The number drops the fraction instead of rounding, 57.9 becoming "57", while the gauge keeps
    // the full value.
    GS->levelPercent = 57.9f;
    home->showLevel();
    EXPECT_EQ(shown(home->levelNumber), "42");
    EXPECT_FLOAT_EQ(home->levelNumber->advance, 0.9f);
    EXPECT_EQ(shown(home->levelPercentNumber), "57");
    EXPECT_FLOAT_EQ(home->levelGauge->getPercentage(), 57.9f);
    // The same level is spaced differently by the two calls: showLevel sets the digits at 0.9 and
    // setUserLevel puts them back to 1.0.
    home->setUserLevel();
    EXPECT_FLOAT_EQ(home->levelNumber->advance, 1.0f);
    // Renaming reaches the panel's text by itself; no redraw is called here.
    GS->setUsetID("Renamed");
    EXPECT_EQ(home->nicknameText->getString(), "Renamed");
}

}  // namespace
