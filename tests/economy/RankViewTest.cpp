// The rankings screen on the real scene: the cuts of a ranking row's fixed fields, the rows the
// screen draws (flag, place, score, nickname), the own block, and the two tabs, tapped through the
// real touch dispatch.
#include <string>

#include "RankTestSupport.h"

using namespace ranktest;

namespace {

// Checks the rankings screen from its data up: first how RankInfo::setSongData fits texts into
// fixed fields, then what RankView draws from the lists and own places in GS. The view tests parse
// no reply. They fill GS->rankNational, GS->rankWorld and the own values, call open(), and read
// the nodes back with rowsOf, read and nicknamesOf. Data and flag files have to be in place before
// open(), because the screen is built from what it finds at that moment.
TEST(RankInfoTest, TextsAreCutToTheirFieldsOnACharacterBoundary) {
    engine::AutoreleasePool pool;      // the rows go with it
    const std::string e = "\xc3\xa9";  // a two-byte character
    struct Case {
        std::string nickname, country;
        std::string storedNickname, storedCountry;
    } cases[] = {
        {std::string(100, 'n'), "ABCDEFGHIJ", std::string(79, 'n'), "ABCDEFG"},
        {std::string(79, 'n'), "ABCDEFG", std::string(79, 'n'), "ABCDEFG"},
        {std::string(78, 'n') + e, "ABCDEF" + e, std::string(78, 'n'), "ABCDEF"},  // no half character
        {std::string(77, 'n') + e, "ABCD" + e, std::string(77, 'n') + e, "ABCD" + e},
        {std::string(1 << 20, 'x'), "", std::string(79, 'x'), ""},  // a megabyte from the server
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedNickname.size());
        RankInfo* info = RankInfo::create();
        ASSERT_NE(info, nullptr);
        info->setSongData(7, c.nickname.c_str(), -3, c.country.c_str(), 4000000000u);
        // The nickname field keeps 79 bytes. With 78 letters and a two-byte character the text has
        // 80, and a plain cut would keep the first half of that character, so 78 bytes are stored.
        // With 77 letters the character ends exactly at byte 79 and stays.
        EXPECT_EQ(std::string(info->nickname), c.storedNickname);
        // The same rule with room for seven bytes: "ABCDEF" and a two-byte character make eight,
        // so the whole character is dropped and six bytes remain.
        EXPECT_EQ(std::string(info->country), c.storedCountry);
        EXPECT_EQ(info->rank, 7);
        EXPECT_EQ(info->valueD, -3);
        // 4000000000 does not fit a signed 32-bit int, so this fails if the score passes through
        // one on its way.
        EXPECT_EQ(info->score, 4000000000u);
    }
    RankInfo* empty = RankInfo::create();
    // Null texts are accepted and stored as empty ones.
    empty->setSongData(1, nullptr, 0, nullptr, 0);
    EXPECT_STREQ(empty->nickname, "");
    EXPECT_STREQ(empty->country, "");
}

class RankViewTest : public EconomyTest {
  protected:
    // The pictures are registered before a test builds the screen. Their sizes matter: the row's
    // position and the points tapped on the tabs are worked out from them.
    void SetUp() override {
        EconomyTest::SetUp();
        registerFrame("Ranking_user_slot.png", 688, 60);
        for (const char* f :
             {"btn_national.png", "btn_national_selected.png", "btn_world.png", "btn_world_selected.png"})
            registerFrame(f, 341, 100);
    }
    // What the ranking reply opens, on the lists as they are.
    RankView* open() {
        // The view belongs to the lobby. Going back or opening again ends it, so a test must use
        // the pointer returned by its latest open().
        main->createRankView();
        return main->rankView;
    }
};

TEST_F(RankViewTest, RowsShowFlagPlaceScoreAndNicknameButNeverTheFurtherValue) {
    // Just this one flag exists at first. "JP" is a proper code without a picture until the file
    // is written near the end of the test.
    flagFiles({"kr"});
    struct Case {
        int rank;
        const char* country;
        unsigned score;
        const char* flag;  // the image drawn, "" for none
        // Commas start at four digits, so place 1000 reads "1,000" and score 999 stays "999". A
        // negative place gives an empty text, while a score of 0 is drawn as "0".
        const char* place;
        const char* scoreText;
    } cases[] = {
        {1, "KR", 1234567, "country/kr.png", "1", "1,234,567"},  // capitals: the lower-case file
        {1000, "kr", 999, "country/kr.png", "1,000", "999"},
        {2, "JP", 0, "", "2", "0"},     // a code without a picture: the row without a flag
        {3, "../kr", 5, "", "3", "5"},  // not a code: no path is made from it
        {4, "k1", 5, "", "4", "5"},
        {5, "KRKR", 5, "", "5", "5"},
        {6, "", 5, "", "6", "5"},
        {-1, "KR", 4294967295u, "country/kr.png", "", "2,147,483,647"},  // no place; the most the digits show
        {7, "jp", 5, "", "7", "5"},  // countries met again in the list: the same answer
        {8, "Kr", 5, "country/kr.png", "8", "5"},
    };
    // 987654 is the further value of every row. Its leading digits 987 occur in none of the
    // expected places or scores, so finding them in a drawn number would mean that this value had
    // reached the screen.
    for (const Case& c : cases) GS->rankNational.pushBack(row(c.rank, "player", c.country, c.score, 987654));
    RankView* view = open();
    ASSERT_NE(view, nullptr);
    std::vector<RankItem*> rows = rowsOf(view);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.country);
        RankItem* r = rows[i];
        EXPECT_EQ(r->getSpriteFrameName(), "Ranking_user_slot.png");
        // Centres the row in its slot: (720 - 688) / 2 = 16 across and (72 - 60) / 2 = 6 up.
        EXPECT_EQ(r->getPosition(), Vec2(16, 6));
        EXPECT_EQ(r->getParent()->getContentSize(), engine::Size(720, 72));
        Drawn d = read(r);
        EXPECT_EQ(d.flag, c.flag);
        EXPECT_EQ(d.place, c.place);
        EXPECT_EQ(d.score, c.scoreText);
        EXPECT_EQ(d.nickname, "player");
        for (Node* n : r->getChildren()) {
            // The file name tells the flag from the row's other sprites, which have none.
            if (auto* flag = dynamic_cast<Sprite*>(n); flag && !flag->getFileName().empty()) {
                EXPECT_EQ(flag->getPosition(), Vec2(12, 8));
                EXPECT_FLOAT_EQ(flag->getScale(), 0.78125f);
                EXPECT_EQ(flag->getAnchorPoint(), Vec2::ZERO);
            }
            if (auto* n2 = dynamic_cast<NumberSprite*>(n)) {
                EXPECT_EQ(n2->style, NumberRanking);
                EXPECT_TRUE(n2->commas);
                // The two numbers differ in their anchor: the place is anchored on its left and
                // grows to the right from x 72, the score is anchored on its right.
                if (n2->getAnchorPoint().x == 0) {
                    EXPECT_EQ(n2->getPosition(), Vec2(72, 23));
                } else {
                    // The edge is checked instead of the position, because it must be the same for
                    // "5" and for "1,234,567" if the scores are to line up.
                    EXPECT_FLOAT_EQ(n2->getBoundingBox().getMaxX(), 674) << "right edge";
                    EXPECT_FLOAT_EQ(n2->getPosition().y, 23);
                }
                // Searches for three digits because a comma would split the full number into
                // "987,654".
                EXPECT_EQ(shown(n2).find("987"), std::string::npos) << "the further value is not drawn";
            }
            if (auto* label = dynamic_cast<engine::Label*>(n)) {
                EXPECT_EQ(label->getPosition(), Vec2(261, 19));
                EXPECT_FLOAT_EQ(label->getSystemFontSize(), 24);
                EXPECT_FLOAT_EQ(label->getDimensions().width, 214);
                EXPECT_EQ(label->getHorizontalAlignment(), engine::TextHAlignment::Left);
            }
        }
    }

    // A list built later looks again: a flag that has come since shows on every row of its country.
    const unsigned char png[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                   'I',  'H', 'D', 'R', 0,    0,    0,    64,   0, 0, 0, 48};
    webtest::writeFile(engine::FileUtils::getInstance()->getResourceRoot() + "country/jp.png", png,
                       sizeof png);
    // Going to the other tab and back builds the national list anew. The finding that "JP" has no
    // picture may last for one build of the list, but not beyond it.
    view->menuWorldCallback(nullptr);
    view->menuNationalCallback(nullptr);
    // The rows read before belonged to the list that has been swapped out, so they have to be
    // fetched again.
    rows = rowsOf(view);
    ASSERT_EQ(rows.size(), std::size(cases));
    EXPECT_EQ(read(rows[2]).flag, "country/jp.png");
    // Row 8 holds "jp" and row 2 "JP": both spellings have to lead to the new file.
    EXPECT_EQ(read(rows[8]).flag, "country/jp.png");
    EXPECT_EQ(read(rows[0]).flag, "country/kr.png");
}

TEST_F(RankViewTest, ListRowsAreTheRowsMadeAloneWithOrWithoutTheirPictures) {
    flagFiles({"kr"});
    // "KR" comes twice, so one row repeats a country already met in this list. "JP" and "US" have
    // no picture.
    for (const char* country : {"KR", "JP", "KR", "US"})
        GS->rankNational.pushBack(row(3, "p", country, 1234));
    auto compare = [&] {
        RankView* view = open();
        ASSERT_NE(view, nullptr);
        std::vector<RankItem*> rows = rowsOf(view);
        ASSERT_EQ(rows.size(), GS->rankNational.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            RankItem* alone = RankItem::createSprite(GS->rankNational.at(i));
            ASSERT_NE(alone, nullptr);
            // The list puts its rows at this anchor and position. Without the same two calls the
            // trees would differ in placement, whatever the rows contain.
            alone->setAnchorPoint(Vec2::ZERO);
            alone->setPosition(16, 6);
            // Compares the whole tree below the row, so a difference in a node that this test does
            // not name shows up too.
            EXPECT_EQ(engine::dumpTreeJson(rows[i]), engine::dumpTreeJson(alone));
        }
        // Closes the screen so that the second comparison starts from the lobby and builds its
        // rows with the pictures then present.
        back();
    };
    compare();
    // Sheets that lack the avatar pictures: each row still has its two empty sprites.
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->removeSpriteFrames();
    frames->setPermissiveSize(std::nullopt);
    // Clearing the cache took the row's own background with it, so that one is registered again.
    // The avatar pictures stay away.
    registerFrame("Ranking_user_slot.png", 688, 60);
    compare();
}

TEST_F(RankViewTest, OwnBlockShowsThePlayersPlacesAndNothingForANegativeOne) {
    flagFiles({"kr"});
    struct Case {
        int national, world;
        const char* country;
        // Drawn is reused with another meaning: in the own block, place holds the national place
        // and score the world place.
        Drawn drawn;
    } cases[] = {
        {3, 1200, "KR", {"country/kr.png", "3", "1,200", "Guest0042"}},
        {-1, -1, "ZZ", {"", "", "", "Guest0042"}},  // not ranked: no digits at all, no minus
        {0, 7, "", {"", "0", "7", "Guest0042"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.national);
        // Set before open(), which builds the own block from these values.
        GS->myRankNational = c.national;
        GS->myRankWorld = c.world;
        GS->countryCode = c.country;
        RankView* view = open();
        Drawn d = read(view);
        EXPECT_EQ(d.flag, c.drawn.flag);
        // Negative places alone are left out: 0 is drawn as "0", and -1 gives an empty text
        // instead of a minus or a 1.
        EXPECT_EQ(d.place, c.drawn.place);
        EXPECT_EQ(d.score, c.drawn.score);
        EXPECT_EQ(d.nickname, c.drawn.nickname);
        for (Node* n : view->getChildren()) {
            if (auto* s = dynamic_cast<Sprite*>(n); s && !s->getFileName().empty()) {
                // The own block uses the columns of the rows, moved by the 16 at which a row sits
                // in its slot: flag 12 + 16 = 28, place 72 + 16 = 88, right edge 674 + 16 = 690.
                EXPECT_EQ(s->getPosition(), Vec2(28, 948));
            }
            if (auto* num = dynamic_cast<NumberSprite*>(n)) {
                if (num->getAnchorPoint().x == 0) {
                    EXPECT_EQ(num->getPosition(), Vec2(88, 964));
                } else {
                    EXPECT_FLOAT_EQ(num->getBoundingBox().getMaxX(), 690);
                }
            }
        }
        back();
    }
}

TEST_F(RankViewTest, TabsSwapTheListAndTheirPicturesWithoutARequest) {
    // The lists differ in length and in names, so rows left over from the other tab would be
    // noticed.
    for (const char* name : {"n1", "n2", "n3"}) GS->rankNational.pushBack(row(1, name, "KR", 10));
    for (const char* name : {"w1", "w2"}) GS->rankWorld.pushBack(row(1, name, "US", 10));
    RankView* view = open();
    ASSERT_NE(view, nullptr);
    size_t requests = env.http.count();
    // Gives four picture names: normal and pressed for the national tab, then the same for the
    // world tab.
    auto looks = [&] {
        return frameOf(view->nationalTab) + "/" + frameOf(view->nationalTab->getSelectedImage()) + " " +
               frameOf(view->worldTab) + "/" + frameOf(view->worldTab->getSelectedImage());
    };
    // The chosen tab wears its pictures the other way round: the selected one at rest and the
    // plain one while pressed.
    const std::string nationalLook =
        "btn_national_selected.png/btn_national.png btn_world.png/btn_world_selected.png";
    const std::string worldLook =
        "btn_national.png/btn_national_selected.png btn_world_selected.png/btn_world.png";
    EXPECT_EQ(view->rankTab, RankView::kNational);
    EXPECT_EQ(looks(), nationalLook);
    EXPECT_EQ(nicknamesOf(view), (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_EQ(view->nationalTab->getPosition(), Vec2(13, 823));
    EXPECT_EQ(view->worldTab->getPosition(), Vec2(366, 823));

    // Near the middle of the tab's 341 by 100 picture: its corner is at (366, 823), so the touch
    // lands at (536, 873).
    env.tap(366 + 170, 823 + 50);  // the world tab
    EXPECT_EQ(view->rankTab, RankView::kWorld);
    EXPECT_EQ(looks(), worldLook);
    EXPECT_EQ(nicknamesOf(view), (std::vector<std::string>{"w1", "w2"}));
    // Code that merely exchanged the pictures on every tap would pass the first tap and show the
    // wrong ones after this one.
    env.tap(366 + 170, 823 + 50);  // again: the same list, the same looks
    EXPECT_EQ(nicknamesOf(view), (std::vector<std::string>{"w1", "w2"}));
    EXPECT_EQ(looks(), worldLook);

    env.tap(13 + 170, 823 + 50);  // back to the national tab
    EXPECT_EQ(view->rankTab, RankView::kNational);
    EXPECT_EQ(looks(), nationalLook);
    EXPECT_EQ(nicknamesOf(view), (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_EQ(env.http.count(), requests) << "the tabs draw what is stored";

    // Empty lists: the screen with an empty list on both tabs.
    GS->rankNational.clear();
    GS->rankWorld.clear();
    // Opened while the earlier screen is still up. The stack checked at the end holds ScreenRank
    // once, so the second opening added no further entry.
    view = open();
    EXPECT_TRUE(rowsOf(view).empty());
    view->menuWorldCallback(nullptr);
    EXPECT_TRUE(rowsOf(view).empty());
    EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenRank}));
}

}  // namespace
