/*
 * Checks three parts of the interface: rows of digit pictures for counts and prices, button
 * placement by anchor, and the message popups. The number tests register frames of known widths,
 * give a value to a widget through setData, then read back the visible cells as text and compare
 * widths worked out by hand. Two helpers do the reading: one lists a row's characters from left to
 * right, the other records the pictures in drawing order with their boxes, so two widgets can be
 * compared exactly. The popup tests open a popup through the game scene, call its touch handler
 * directly, and look at the scene, the fake host and the opened addresses.
 */
#include <string>
#include <vector>

#include "GameTest.h"
#include "text/TextTable.h"
#include "ui/CustomButton.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"

using namespace engine;

namespace {

// Digits 10 x 30 of a style whose sheet lacks the 5.
void registerDigitsBut5(const std::string& prefix) {
    // With the prefix "Number_blue_" this registers Number_blue_0.png to Number_blue_9.png,
    // leaving out Number_blue_5.png.
    for (char c = '0'; c <= '9'; ++c)
        if (c != '5') registerFrame(prefix + c + ".png", 10, 30);
}

// The frame widths differ by kind so that a row's width tells which pictures were counted: "1,000"
// is four digits and a separator, 4 * 10 + 4 = 44, and an icon adds 20.
class InterfaceKitTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // Digits 10 wide, the separator 4, the point 3, icons 20; all 30 high.
        for (const char* prefix : {"Money_Number_", "Shop_Number_", "Number_orange_"}) {
            // The prefix must become a std::string first: adding a char to a const char* would
            // move the pointer instead of appending the digit.
            for (char c = '0'; c <= '9'; ++c) registerFrame(std::string(prefix) + c + ".png", 10, 30);
            registerFrame(std::string(prefix) + "comma.png", 4, 30);
        }
        // The point is registered for the shop digits alone, the set that the price rows with
        // decimals are drawn from.
        registerFrame("Shop_Number_dot.png", 3, 30);
        for (const char* icon : {"Number_orange_x.png", "Shop_Number_dollar.png", "Shop_Number_won.png",
                                 "Shop_Number_yen.png", "Icon_Gem_Small.png"})
            registerFrame(icon, 20, 30);
        // From here on an unknown name is missing, as in the real sheets.
        SpriteFrameCache::getInstance()->setPermissiveSize(std::nullopt);
    }

    // The frames of the used cells, leftmost first, and whether the icon shows.
    template <class W>
    std::string row(W* w) {
        // Cell 0 holds the last character, so the cells run from right to left. Pairing each name
        // with its x and sorting puts them back in reading order.
        std::vector<std::pair<float, std::string>> shown;
        // Each cell is dereferenced without a null check, so call this on widgets whose cells all
        // exist, as createSprite makes them; one with cells on demand may hold null pointers here.
        for (Sprite* cell : w->cells)
            if (cell->isVisible()) shown.emplace_back(cell->getPositionX(), cell->getSpriteFrameName());
        std::sort(shown.begin(), shown.end());
        std::string out;
        for (auto& [x, name] : shown) {
            // Keeps what follows the last underscore and then drops the four characters of ".png":
            // "Money_Number_comma.png" gives "comma.png", then "comma".
            std::string n = name.substr(name.rfind('_') + 1);
            out += n.substr(0, n.size() - 4) + " ";
        }
        return out;
    }
};

TEST_F(InterfaceKitTest, NumberSpriteRows) {
    struct Case {
        int style;
        uint32_t value;
        bool commas;
        std::string cells;
        float width;
        bool icon;
    };
    // Widths add up the pictures shown. 2,000,000 is seven digits and two separators, 70 + 8 = 78;
    // 2,147,483,647 is ten digits and three separators, 100 + 12 = 112; 999 in style 19 is 30 plus
    // the icon's 20.
    const Case cases[] = {
        {1, 0, true, "0 ", 10, false},
        {1, 999, true, "9 9 9 ", 30, false},
        {1, 1000, true, "1 comma 0 0 0 ", 44, false},
        {1, 2000000, true, "2 comma 0 0 0 comma 0 0 0 ", 78, false},
        {1, 2147483647, true, "2 comma 1 4 7 comma 4 8 3 comma 6 4 7 ", 112, false},
        {1, 1234567, false, "1 2 3 4 5 6 7 ", 70, false},
        {19, 999, true, "9 9 9 ", 50, true},
        {8, 123, true, "", 0, false},  // a price style: NumberSprite draws nothing
        {99, 123, true, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.value));
        NumberSprite* n = NumberSprite::createSprite();
        n->setData(c.style, 1, c.value, c.commas);
        EXPECT_EQ(row(n), c.cells);
        EXPECT_FLOAT_EQ(n->getContentSize().width, c.width);
        EXPECT_EQ(n->icon->isVisible(), c.icon);
        // The value is stored even when the style draws nothing, as with styles 8 and 99 here.
        EXPECT_EQ(n->value, c.value);
    }
}

TEST_F(InterfaceKitTest, NumberSpritePacksFromTheRightAndKeepsItsStyle) {
    NumberSprite* n = NumberSprite::createSprite();
    n->setData(19, 2, 42, true);
    // Two digits packed from the right edge (x 40), the icon left of them.
    EXPECT_EQ(n->cells[0]->getPosition(), Vec2(40, 0));
    EXPECT_EQ(n->cells[1]->getPosition(), Vec2(30, 0));
    // The anchor is the bottom right corner, so the x values above are right edges: the "2" fills
    // 30 to 40, the "4" 20 to 30, and the icon 0 to 20.
    EXPECT_EQ(n->cells[0]->getAnchorPoint(), Vec2(1, 0));
    EXPECT_EQ(n->icon->getPosition(), Vec2(20, 0));
    EXPECT_TRUE(n->isCascadeOpacityEnabled());

    // The last argument scales how far each picture moves the row on: two digits at 0.9 take 2 *
    // 10 * 0.9 = 18.
    n->setData(1, 3, 55, false, 0.9f);
    EXPECT_FLOAT_EQ(n->getContentSize().width, 18);
    // Passing the value alone keeps style 1 from the call before, but not its 0.9, so the width is
    // 2 * 10 = 20.
    n->setData(77);  // a redraw takes advance 1.0 again
    EXPECT_FLOAT_EQ(n->advance, 1.0f);
    EXPECT_EQ(n->style, 1);
    EXPECT_FLOAT_EQ(n->getContentSize().width, 20);

    // A missing picture uses its cell without showing it or widening the row.
    n->setData(3, 1, 12, false);  // "Level_Number_" has no frames here
    EXPECT_EQ(row(n), "");
    EXPECT_FLOAT_EQ(n->getContentSize().width, 0);
}

TEST_F(InterfaceKitTest, NumberSpriteKeepsItsRowInsideThirteenCells) {
    // The value is printed as a signed number: from 2^31 on it reads negative, and the sheets have
    // no picture for the minus sign.
    struct Case {
        int style;
        uint32_t value;
        bool commas;
        std::string cells;
        float width;
    };
    // Printed as signed, 2147483648 becomes "-2,147,483,648", 14 characters for 13 cells. Without
    // separators it has 11 characters, so the minus sign gets a cell but adds no width: ten digits
    // make 100, or 120 with the icon. 4294967295 prints as "-1" and shows a single digit.
    const Case cases[] = {
        {1, 1234567890u, true, "1 comma 2 3 4 comma 5 6 7 comma 8 9 0 ", 112},  // all 13 cells
        {1, 2147483648u, true, "2 comma 1 4 7 comma 4 8 3 comma 6 4 8 ", 112},  // the 14th, '-', dropped
        {1, 2147483648u, false, "2 1 4 7 4 8 3 6 4 8 ", 100},                   // '-' in cell 10, not drawn
        {1, 4294967295u, true, "1 ", 10},                                       // "-1"
        {19, 2147483648u, false, "2 1 4 7 4 8 3 6 4 8 ", 120},                  // with the icon
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.commas ? " with separators" : ""));
        NumberSprite* n = NumberSprite::createSprite();
        n->setData(c.style, 1, c.value, c.commas);
        EXPECT_EQ(n->value, c.value);
        EXPECT_EQ(row(n), c.cells);
        EXPECT_FLOAT_EQ(n->getContentSize().width, c.width);
        // createSprite builds its children up front, so the count must stay the same whatever is
        // drawn, even for a value with more characters than cells.
        EXPECT_EQ(n->getChildrenCount(), 14u) << "13 cells and the icon, nothing added";
        // Everything shown lies inside the widget (cells and icon are anchored at their right).
        for (Sprite* s : n->cells) {
            if (!s->isVisible()) continue;
            // With the anchor at the right, x is the right edge and x minus the width is the left
            // edge.
            EXPECT_GE(s->getPositionX() - s->getContentSize().width, 0);
            EXPECT_LE(s->getPositionX(), c.width);
        }
        if (n->icon->isVisible()) {
            // The icon is the leftmost picture, so its left edge must fall exactly on the widget's
            // own.
            EXPECT_FLOAT_EQ(n->icon->getPositionX() - n->icon->getContentSize().width, 0);
        }
    }
}

TEST_F(InterfaceKitTest, NumberSpriteSkipsAMissingPictureButNotItsCell) {
    registerDigitsBut5("Number_blue_");
    NumberSprite* n = NumberSprite::createSprite();
    n->setData(14, 1, 1525, false);
    // "1525" from the right: cell 0 is a '5' (not shown), cell 1 the '2', cell 2 a '5', cell 3 the '1'.
    EXPECT_FALSE(n->cells[0]->isVisible());
    EXPECT_EQ(n->cells[1]->getSpriteFrameName(), "Number_blue_2.png");
    EXPECT_TRUE(n->cells[1]->isVisible());
    EXPECT_FALSE(n->cells[2]->isVisible());
    EXPECT_EQ(n->cells[3]->getSpriteFrameName(), "Number_blue_1.png");
    EXPECT_EQ(row(n), "1 2 ");
    EXPECT_FLOAT_EQ(n->getContentSize().width, 20) << "only the pictures found take width";
    // The missing "5" in cell 0 does not move the row on, so the "2" starts at the full width, 20,
    // and the "1" follows at 10 with no gap for the second "5".
    EXPECT_FLOAT_EQ(n->cells[1]->getPositionX(), 20);
    EXPECT_FLOAT_EQ(n->cells[3]->getPositionX(), 10);
}

TEST_F(InterfaceKitTest, NumberSpriteRedrawWithAMissingPictureDrawsAsAFreshOne) {
    registerDigitsBut5("Number_blue_");
    NumberSprite* fresh = NumberSprite::createSprite();
    fresh->setData(14, 1, 1525, false);
    NumberSprite* reused = NumberSprite::createSprite();
    // This first value shows four cells, "4", "3", "2" and "1" from the right. Drawing 1525 next
    // must hide cells 0 and 2 again, or the old "4" and "2" would stay where the missing "5"
    // belongs.
    reused->setData(14, 1, 1234, false);
    reused->setData(14, 1, 1525, false);
    EXPECT_FLOAT_EQ(reused->getContentSize().width, fresh->getContentSize().width);
    for (int k = 0; k < NumberSprite::kCells; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(reused->cells[k]->isVisible(), fresh->cells[k]->isVisible());
        // Positions are compared for visible cells alone, since where a hidden cell lies does not
        // change the picture.
        if (fresh->cells[k]->isVisible()) {
            EXPECT_FLOAT_EQ(reused->cells[k]->getPositionX(), fresh->cells[k]->getPositionX());
        }
    }
}

// What a number widget draws, in drawing order: each visible picture with its place and size.
std::string drawn(Sprite* n) {
    std::string out = "size " + std::to_string(n->getContentSize().width) + "x" +
                      std::to_string(n->getContentSize().height) + ":";
    // The order of the visit is part of the result: two widgets with the same pictures in the same
    // places still differ if one draws its icon under a digit and the other over it.
    visitInDrawOrder(n, [&](Node* node) {
        auto* s = dynamic_cast<Sprite*>(node);
        // Leaves out the widget itself, nodes that are not sprites, and sprites hidden by their
        // own flag or by a parent's.
        if (node == n || !s || !s->isVisibleInTree()) return;
        Rect box = s->getBoundingBox();
        out += " " + s->getSpriteFrameName() + "@" + std::to_string(box.getMinX()) + "," +
               std::to_string(box.getMinY()) + "+" + std::to_string(box.size.width);
    });
    return out;
}

TEST_F(InterfaceKitTest, NumberSpriteWithCellsOnDemandDrawsAsOneWithAllItsCells) {
    registerDigitsBut5("Number_blue_");
    struct Draw {
        int style;
        uint32_t value;
        bool commas;
        float advance;  // 0: setData(value), the stored style at advance 1.0
    };
    // The steps of a sequence run on the same pair of widgets, so each draw also has to cope with
    // what the previous one left behind, such as one digit after thirteen cells.
    const std::vector<std::vector<Draw>> sequences = {
        // Thirteen cells, one, thirteen again; then an icon, narrowed digits, missing pictures.
        {{1, 1234567890u, true, 1},
         {1, 7, true, 1},
         {1, 2147483647u, true, 1},
         {1, 2147483648u, false, 1},
         {19, 42, true, 1},
         {19, 1234567, true, 0.8f},
         {14, 1525, false, 1},
         {1, 55, false, 0.9f},
         {0, 77, false, 0},
         {3, 12, false, 1},
         {99, 5, true, 1},
         {18, 4963037, true, 1}},
        // The icon made before most cells: it still draws over them where they overlap.
        {{19, 5, true, 0.8f}, {19, 123456789, true, 0.8f}, {1, 3, true, 1}, {19, 1000000, true, 0.8f}},
        // Nothing drawn at first, then a value.
        {{99, 5, true, 1}, {0, 12, true, 0}, {18, 1000, true, 1}},
    };
    for (size_t seq = 0; seq < sequences.size(); ++seq) {
        NumberSprite* all = NumberSprite::createSprite();
        NumberSprite* lean = NumberSprite::createSpriteWithCellsOnDemand();
        ASSERT_NE(lean, nullptr);
        // The two must already agree before any value is set.
        EXPECT_EQ(drawn(lean), drawn(all));
        for (size_t step = 0; step < sequences[seq].size(); ++step) {
            const Draw& d = sequences[seq][step];
            SCOPED_TRACE("sequence " + std::to_string(seq) + " step " + std::to_string(step));
            for (NumberSprite* n : {all, lean}) {
                // An advance of 0 selects the short call, and the step's style and separator flag
                // are then ignored: the 77 in the first sequence is drawn in style 1, left by the
                // 55 before it.
                if (d.advance == 0)
                    n->setData(d.value);
                else
                    n->setData(d.style, 1, d.value, d.commas, d.advance);
            }
            EXPECT_EQ(drawn(lean), drawn(all));
            EXPECT_EQ(lean->style, all->style);
            EXPECT_FLOAT_EQ(lean->advance, all->advance);
            EXPECT_EQ(lean->hasIcon, all->hasIcon);
            EXPECT_EQ(lean->isCascadeOpacityEnabled(), all->isCascadeOpacityEnabled());
            // The cells made are cells 0..n-1, children of the widget, and nothing else is added.
            int made = 0;
            while (made < NumberSprite::kCells && lean->cells[made]) ++made;
            // Cells are made from 0 upwards without gaps, so after the first null pointer the rest
            // must be null too.
            for (int k = made; k < NumberSprite::kCells; ++k) EXPECT_EQ(lean->cells[k], nullptr) << k;
            for (int k = 0; k < made; ++k) EXPECT_EQ(lean->cells[k]->getParent(), lean) << k;
            // The icon is also made on demand and may still be null, which is why the checks above
            // read hasIcon instead of asking the icon.
            EXPECT_EQ(lean->getChildrenCount(), static_cast<size_t>(made) + (lean->icon ? 1 : 0));
        }
    }
}

TEST_F(InterfaceKitTest, NumbersDrawnWhilePicturesAreSharedDrawAsWithout) {
    registerDigitsBut5("Number_blue_");
    struct Draw {
        int style;
        uint32_t value;
        bool commas;
    };
    // Repeated digits and separators, a missing picture, a style with an icon, one with none.
    const Draw draws[] = {{1, 1111111, true},  {14, 1525, false}, {14, 55, true},         {19, 1234567, true},
                          {18, 4963037, true}, {99, 5, true},     {1, 2147483648u, false}};
    const float prices[] = {1.09f, 1000, 1500.75f};
    // Makes new widgets on each call and joins their drawings into one string, so that runs with
    // and without sharing can be compared as a whole.
    auto drawAll = [&] {
        std::string out;
        for (const Draw& d : draws)
            for (NumberSprite* n :
                 {NumberSprite::createSprite(), NumberSprite::createSpriteWithCellsOnDemand()}) {
                n->setData(d.style, 1, d.value, d.commas);
                out += drawn(n) + "\n";
            }
        for (int k = 0; k < 3; ++k) {
            NumberSprite2* p = NumberSprite2::createSprite();
            p->setData(8 + k, 1, prices[k], true);
            out += drawn(p) + "\n";
        }
        return out;
    };
    // The reference has to be drawn before a sharing scope exists.
    const std::string alone = drawAll();
    {
        // Sharing lasts as long as this object lives. The surrounding braces end it before the
        // missing picture is registered below.
        NumberSprite::SharedPictures shared;
        EXPECT_EQ(drawAll(), alone);
        NumberSprite::SharedPictures inner;
        EXPECT_EQ(drawAll(), alone) << "an inner scope shares the outer one's pictures";
    }
    // Once the scope is gone a picture added to the sheets is seen, even one found missing before.
    registerFrame("Number_blue_5.png", 10, 30);
    NumberSprite* n = NumberSprite::createSprite();
    n->setData(14, 1, 1525, false);
    // Had the earlier failed lookup of the "5" outlived the scope, this would still read "1 2 ".
    EXPECT_EQ(row(n), "1 5 2 5 ");
}

TEST_F(InterfaceKitTest, NumberSprite2Prices) {
    struct Case {
        int style;
        float price;
        bool commas;
        std::string cells;
        std::string icon;
    };
    // The dollar style shows two decimals, while won and yen show whole units, cut and not
    // rounded: 1500.75 gives 1500. The float nearest to 12345678901 is 12345678848, hence the
    // digits in that row.
    const Case cases[] = {
        {8, 1.09f, true, "1 dot 0 9 ", "Shop_Number_dollar.png"},
        {8, 109.99f, true, "1 0 9 dot 9 9 ", "Shop_Number_dollar.png"},
        {9, 1000, true, "1 comma 0 0 0 ", "Shop_Number_won.png"},
        {10, 1500.75f, false, "1 5 0 0 ", "Shop_Number_yen.png"},
        // "12345678848.00" is 14 characters: the leftmost is dropped.
        {8, 12345678901.0f, true, "2 3 4 5 6 7 8 8 4 8 dot 0 0 ", "Shop_Number_dollar.png"},
        // Beyond the int range the price is held at its edge; the minus sign has no picture.
        {9, 3e9f, true, "2 comma 1 4 7 comma 4 8 3 comma 6 4 7 ", "Shop_Number_won.png"},
        {9, -5, true, "5 ", "Shop_Number_won.png"},
    };
    // One widget serves all the cases, so a short row such as "5" also proves that the thirteen
    // cells of the row before it were cleared.
    NumberSprite2* n = NumberSprite2::createSprite();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        n->setData(c.style, 1, c.price, c.commas);
        EXPECT_EQ(row(n), c.cells);
        EXPECT_EQ(n->icon->getSpriteFrameName(), c.icon);
        EXPECT_TRUE(n->icon->isVisible());
    }
}

TEST_F(InterfaceKitTest, SetPositionMTakesAnchorsOfExactlyHalfAsTheCentre) {
    // The button takes its pictures from the frame cache (PLIST), so the frame must be registered
    // before make runs. Half its size is 100 x 40, the offset seen in the results below.
    registerFrame("btn200x80.png", 200, 80);
    auto make = [] {
        return CustomButton::createButton("btn200x80.png", "btn200x80.png", "",
                                          ui::Widget::TextureResType::PLIST);
    };
    CustomButton* b = make();
    b->setAnchorPoint(Vec2::ZERO);
    // With the anchor at 0 the point is taken as the lower left corner: 108 + 100 = 208 and 32 +
    // 40 = 72. The call also sets the anchor to the centre, so repeating it with the same point
    // gives another place, (108, 32).
    b->setPositionM(Vec2(108, 32));
    EXPECT_EQ(b->getPosition(), Vec2(208, 72));
    EXPECT_EQ(b->getAnchorPoint(), Vec2(0.5f, 0.5f));
    b->setPositionM(Vec2(108, 32));
    EXPECT_EQ(b->getPosition(), Vec2(108, 32));

    CustomButton* mixed = make();
    mixed->setAnchorPoint(Vec2(0.5f, 0));
    // Each axis is decided by itself: x has an anchor of half and stays 291, y has 0 and becomes
    // 32 + 40 = 72.
    mixed->setPositionM(Vec2(291, 32));
    EXPECT_EQ(mixed->getPosition(), Vec2(291, 72));
    CustomButton* far = make();
    far->setAnchorPoint(Vec2(1, 1));
    far->setPositionM(Vec2(0, 0));
    EXPECT_EQ(far->getPosition(), Vec2(100, 40)) << "an anchor of 1 still adds half the size";
}

class PopupTest : public GameTest {
  protected:
    // Returns a plain pointer to the newest popup. It does not keep the popup alive, so don't use
    // it once the popup has closed.
    PopupView* open(int code) {
        GS->setPopup(code);
        return GS->openPopups.back().get();
    }
    PopupView* openText(const char* text) {
        GS->setPopup(PopupText, text);
        return GS->openPopups.back().get();
    }
    // The names come in this fixed order, wherever the buttons stand on the screen, so the
    // expected strings must follow it too.
    static std::string buttons(PopupView* p) {
        std::string out;
        auto add = [&](CustomButton* b, const char* n) {
            if (b->isVisible()) out += std::string(n) + " ";
        };
        add(p->okPairButton, "ok");
        add(p->cancelButton, "cancel");
        add(p->okSingleButton, "single");
        add(p->coinAdButton, "coinAd");
        add(p->energyAdButton, "energyAd");
        add(p->shopButton, "shop");
        add(p->closeButton, "x");
        return out;
    }
    // Calls the handler directly, without touch dispatch or a check that the button is visible.
    // Pass false for popups that show OK beside Cancel.
    void ok(PopupView* p, bool single = true) {
        p->touchEvent(single ? p->okSingleButton : p->okPairButton, ui::Widget::TouchEventType::ENDED);
    }
};

TEST_F(PopupTest, EveryCodeShowsItsButtons) {
    GS->saveBlock.language = 1;
    for (int code = 0; code <= 33; ++code) {
        SCOPED_TRACE(code);
        PopupView* p = open(code);
        std::string expected = "single ";
        if (code == 1 || code == 6 || code == 15 || code == 16 || code == 17 || code == 19 || code == 20 ||
            code == 22 || code == 25 || code == 28)
            expected = "ok cancel ";
        if (code == 12) expected = "coinAd energyAd x ";
        if (code == 13) expected = "energyAd shop x ";
        if (code == 21) expected = "coinAd shop x ";
        EXPECT_EQ(buttons(p), expected);
        // Language 1 reads row 0 of the message table, so the stored language is one more than the
        // row.
        EXPECT_EQ(p->messageText->getString(), popupMessages[0][code]);
    }
    // The notice's buttons depend on linkYn: a lone OK without a link, OK and Cancel with one.
    GS->linkYn = 0;
    EXPECT_EQ(buttons(open(PopupNotice)), "single ");
    GS->linkYn = 1;
    GS->noticeMessage = "Server notice";
    PopupView* notice = open(PopupNotice);
    EXPECT_EQ(buttons(notice), "ok cancel ");
    EXPECT_EQ(notice->messageText->getString(), "Server notice");
    PopupView* text = openText("+ 300 COIN.");
    EXPECT_EQ(buttons(text), "single ");
    EXPECT_EQ(text->messageText->getString(), "+ 300 COIN.");

    // The two bottom buttons of the "get more" popups are placed again from their left edges.
    PopupView* free = open(PopupFreeCharge);
    Size s = free->coinAdButton->getContentSize();
    // The expected centre uses the button's own size, so the check holds for whatever picture size
    // is registered.
    EXPECT_EQ(free->coinAdButton->getPosition(), Vec2(62 + s.width / 2, 32 + s.height / 2));
}

TEST_F(PopupTest, TheTextFollowsTheLanguageAndTheButtonsDoNot) {
    GS->saveBlock.language = 1;
    PopupView* english = open(PopupNoCoin);
    GS->saveBlock.language = 2;
    PopupView* korean = open(PopupNoCoin);
    EXPECT_EQ(korean->messageText->getString(), popupMessages[1][PopupNoCoin]);
    // The English popup is still open while the language changes, and it must keep the text it was
    // opened with.
    EXPECT_NE(korean->messageText->getString(), english->messageText->getString());
    EXPECT_EQ(buttons(korean), buttons(english));
    GS->saveBlock.language = 77;  // a damaged value reads English rather than past the table
    EXPECT_EQ(open(PopupNoCoin)->messageText->getString(), popupMessages[0][PopupNoCoin]);
}

TEST_F(PopupTest, OkActions) {
    // 2: the store page opens and the popup stays.
    PopupView* update = open(PopupUpdate);
    ok(update);
    ok(update);
    EXPECT_EQ(env.platform.openedURLs.size(), 2u);
    EXPECT_EQ(GS->topScreen(), ScreenPopup);
    back();

    // 6: rated, saved, store page, closed.
    int depth = GS->screenDepth;
    // The depth was noted before opening, so finding it unchanged afterwards means that OK closed
    // this popup and nothing below it.
    ok(open(PopupRate), false);
    EXPECT_EQ(GS->saveBlock.rated, 1);
    EXPECT_TRUE(std::filesystem::exists(savePath("game4.dat")));
    EXPECT_EQ(GS->screenDepth, depth);

    // 100: the link only when it is a web address.
    GS->linkYn = 1;
    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "https://news.example/quillet"}) {
        GS->linkUrl = link;
        ok(open(PopupNotice), false);
    }
    EXPECT_EQ(env.platform.openedURLs.back(), "https://news.example/quillet");
    // Two taps on the update popup, one on the rating popup and the single https link make four;
    // the javascript and file links add none.
    EXPECT_EQ(env.platform.openedURLs.size(), 4u);

    // Touches other than ended do nothing.
    PopupView* p = open(PopupSaved);
    int before = GS->screenDepth;
    for (auto t : {ui::Widget::TouchEventType::BEGAN, ui::Widget::TouchEventType::MOVED,
                   ui::Widget::TouchEventType::CANCELED})
        p->touchEvent(p->okSingleButton, t);
    // Here the depth was taken with the popup open, so it must hold through these touches and drop
    // by one after the real OK.
    EXPECT_EQ(GS->screenDepth, before);
    ok(p);
    EXPECT_EQ(GS->screenDepth, before - 1);
}

TEST_F(PopupTest, AdButtonsAskTheHostForARewardedAd) {
    GS->admobMode = 0;
    PopupView* p = open(PopupFreeCharge);
    p->touchEvent(p->coinAdButton, ui::Widget::TouchEventType::ENDED);
    EXPECT_TRUE(GS->loadingShown);
    EXPECT_EQ(GS->adRewardKind, AdCoin500);
    // This must stop the test on failure, because the next lines read the last host call, which
    // may not exist.
    ASSERT_EQ(host.count("tapjoy"), 1);
    EXPECT_EQ(host.calls.back().a, 31);
    EXPECT_EQ(host.calls.back().b, AdCoin500);

    GS->admobMode = 1;
    // Starts from a value other than 0 so that the reset made by the button can be seen.
    GS->energyAdFlag = 7;
    p = open(PopupNoEnergy);
    p->touchEvent(p->energyAdButton, ui::Widget::TouchEventType::ENDED);
    EXPECT_EQ(host.calls.back().a, 71);
    EXPECT_EQ(host.calls.back().b, AdEnergyOne);
    EXPECT_EQ(GS->energyAdFlag, 0);

    // The double reward asks for today's reward type; days 7 and 8 use the sixth day.
    GS->dailyRewards[5] = DailyReward{2, 900};
    // Day 8 has no entry of its own and falls back to index 5, the sixth day set just above, whose
    // type 2 asks for the coin ad.
    GS->dailyBlock.day = 8;
    ok(open(PopupDoubleReward), false);
    EXPECT_EQ(GS->adRewardKind, AdCoin);
    EXPECT_EQ(host.calls.back().b, AdCoin);
}

}  // namespace
