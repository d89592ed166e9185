// The more-games list on the real scene: three fixed entries in order, icons that do nothing, and
// the screen's place on the stack above home or above the channel pages.
#include "LobbyScreenTest.h"
#include "lobby/MoreGamesView.h"
#include "ui/CustomButton.h"

using namespace engine;
using namespace lobbytest;

namespace {

// Opens the more-games list through the fixture's open(), which writes the stack, builds the view
// and stores it in the shell's pointer, and then inspects it from outside. One test checks the
// layout against exact numbers, one taps the icons and looks for side effects, and one follows the
// list onto the stack and off again. SetUp registers the pictures' sizes before a list is built,
// because the expected positions rest on entries 330 high and icons 240 high.
class MoreGamesViewTest : public LobbyScreenTest {
  protected:
    void SetUp() override {
        LobbyScreenTest::SetUp();
        for (const char* icon : {"more_icon_brindo.png", "more_icon_velmar.png", "more_icon_ostrek.png"})
            registerFrame(icon, 240, 240);
        for (const char* title : {"More_text_brindo.png", "More_text_velmar.png", "More_text_ostrek.png"})
            registerFrame(title, 720, 330);
    }
    // The last argument selects setSlotScreen instead of a plain push, the rule that lets one tab
    // screen replace another. The shell's pointer is passed by reference, so open() fills it in
    // and the back key's test can watch it become null.
    MoreGamesView* openList() { return open(GS->mainView->moreGamesView, ScreenMoreGames, true); }
};

TEST_F(MoreGamesViewTest, ThreeEntriesInOrderFitTheListUnderTheHeader) {
    MoreGamesView* v = openList();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getContentSize(), Size(720, 1280));
    const char* header[] = {"Section_bg.png", "More_text_MoreGame.png"};
    for (int i = 0; i < 2; ++i) {
        auto* s = dynamic_cast<Sprite*>(v->getChildren().at(i));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getSpriteFrameName(), header[i]);
        EXPECT_EQ(s->getAnchorPoint(), Vec2::ZERO);
        // The header starts where the list ends: the list stands at 126, the height of the tabs,
        // and 126 + 1007 = 1133.
        EXPECT_EQ(s->getPosition(), Vec2(0, 1133));
    }
    // Not modal: the two header images and the list, no dimming layer.
    EXPECT_EQ(v->getChildrenCount(), 3u);

    ui::ListView* list = v->listView;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getParent(), v);
    EXPECT_EQ(list->getDirection(), ui::ScrollView::Direction::VERTICAL);
    EXPECT_TRUE(list->isClippingEnabled());
    EXPECT_TRUE(list->isBounceEnabled());
    EXPECT_TRUE(list->isScrollBarEnabled());
    EXPECT_TRUE(list->isScrollBarAutoHideEnabled());
    EXPECT_EQ(list->getAnchorPoint(), Vec2::ZERO);
    EXPECT_EQ(list->getPosition(), Vec2(0, 126));
    EXPECT_EQ(list->getContentSize(), Size(720, 1007));
    // 990 of the list's 1,007 pixels: nothing to scroll, the first entry at the top.
    EXPECT_EQ(list->getInnerContainer()->getContentSize(), Size(720, 1007));

    // Entries are stacked down from the list's top edge, in a container whose y grows upwards:
    // 1007 - 330 = 677, then 347, then 17. The last 17 pixels are the unused rest of 1007 - 990.
    struct Entry {
        const char* title;
        const char* icon;
        int tag;
        float y;
    } entries[] = {
        {"More_text_brindo.png", "more_icon_brindo.png", 30, 677},
        {"More_text_velmar.png", "more_icon_velmar.png", 20, 347},
        {"More_text_ostrek.png", "more_icon_ostrek.png", 10, 17},
    };
    // Stops the test here on a wrong count, since the loop below indexes three items.
    ASSERT_EQ(list->getItems().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(entries[i].title);
        ui::Widget* item = list->getItems()[i];
        EXPECT_EQ(item->getContentSize(), Size(720, 330));
        EXPECT_EQ(item->getPosition(), Vec2(0, entries[i].y));
        ASSERT_EQ(item->getChildrenCount(), 2u);
        // The title is the first child and the icon the second, so the icon draws over the title
        // picture.
        auto* title = dynamic_cast<Sprite*>(item->getChildren()[0]);
        auto* icon = dynamic_cast<CustomButton*>(item->getChildren()[1]);
        ASSERT_TRUE(title && icon);
        EXPECT_EQ(title->getSpriteFrameName(), entries[i].title);
        EXPECT_EQ(title->getAnchorPoint(), Vec2::ZERO);
        EXPECT_EQ(title->getPosition(), Vec2::ZERO);
        EXPECT_EQ(icon->getNormalImage().name, entries[i].icon);
        // Both states use the same picture, so a press is made visible by the pressed action
        // checked below, not by a change of image.
        EXPECT_EQ(icon->getPressedImage().name, entries[i].icon);
        EXPECT_EQ(icon->getTag(), entries[i].tag);
        EXPECT_TRUE(icon->isPressedActionEnabled());
        // Centred on x = 360, standing on the entry's bottom edge.
        EXPECT_EQ(icon->getPosition(), Vec2(360, 120));
        EXPECT_EQ(icon->getAnchorPoint(), Vec2(0.5f, 0.5f));
    }
}

TEST_F(MoreGamesViewTest, TappingAnIconChangesNothing) {
    MoreGamesView* v = openList();
    // Building the lobby may already have called the host, so the count is taken after opening and
    // compared at the end. The HTTP count is instead expected to be zero for the whole test.
    size_t hostCalls = host.calls.size();
    for (ui::Widget* item : v->listView->getItems()) {
        // The cast is unchecked and relies on the icon being the second child, which the layout
        // test verifies.
        auto* icon = static_cast<CustomButton*>(item->getChildren()[1]);
        SCOPED_TRACE(icon->getTag());
        tapOn(icon);
        // Checked after each tap, inside the trace, so a failure names the icon that caused it.
        EXPECT_EQ(stack(), (std::vector<int>{ScreenHome, ScreenMoreGames}));
        EXPECT_EQ(GS->mainView->moreGamesView, v);
        EXPECT_TRUE(v->isVisible());
        EXPECT_EQ(v->getParent(), GS->mainView);
    }
    EXPECT_EQ(env.http.count(), 0u);
    EXPECT_TRUE(env.platform.openedURLs.empty());
    EXPECT_TRUE(GS->openPopups.empty());
    EXPECT_EQ(host.calls.size(), hostCalls);
}

TEST_F(MoreGamesViewTest, OpensAboveHomeOrTheChannelPagesAndTheBackKeyRemovesIt) {
    struct Case {
        std::vector<int> below, open;
    } cases[] = {
        {{ScreenHome}, {ScreenHome, ScreenMoreGames}},
        {{ScreenHome, ScreenChannels}, {ScreenHome, ScreenChannels, ScreenMoreGames}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.below.size());
        // Depth 0 leaves just home on the stack. The loop therefore starts at index 1, as the
        // first element of below is already there.
        GS->screenDepth = 0;
        for (size_t i = 1; i < c.below.size(); ++i) GS->pushScreen(c.below[i]);
        MoreGamesView* v = openList();
        // Holds a reference across the back key. Without it the removed view could be freed before
        // its parent is read below.
        RefPtr<MoreGamesView> keep(v);
        EXPECT_EQ(stack(), c.open);
        env.pressBack();
        // The expected stack is the opened one without its last entry, so going back must uncover
        // whatever lay below, home or the channels.
        EXPECT_EQ(stack(), std::vector<int>(c.open.begin(), c.open.end() - 1));
        EXPECT_EQ(v->getParent(), nullptr);
        EXPECT_EQ(GS->mainView->moreGamesView, nullptr);
    }
}

}  // namespace
