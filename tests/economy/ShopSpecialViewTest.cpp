// The special offers on the real scene, opened as the offers reply opens them: one row per offer
// in the reply's order, rebuilt whole at each opening; the tiles by reward type, uses and won
// price; the touch rule through the real dispatch; and offers from the server naming knives the
// catalogue does not have.
#include <climits>

#include "ShopTest.h"
#include "economy/ShopSpecialItem.h"

using namespace shoptest;
using engine::Size;

namespace {

const Vec2 kCorner = Vec2::ZERO;

specialItem offer(int index, int type1 = 1, int value1 = 100, int type2 = 2, int value2 = 5000, int knife = 1,
                  int uses = 20, int price = 12000) {
    specialItem o;
    o.index = index;
    o.item1Type = type1;
    o.item1Value = value1;
    o.item2Type = type2;
    o.item2Value = value2;
    o.item3Type = knife;
    o.item3Value = uses;
    o.totalPrice = price;
    o.salePer = 30;
    return o;
}

class ShopSpecialViewTest : public ShopTest {
  public:
    ShopSpecialView* offers() const { return main->shopSpecialView; }
    // What an accepted offers reply leaves: the offers stored, and the screen opened over the hub.
    void replyWith(const std::vector<specialItem>& list, int count = -1) {
        for (size_t i = 0; i < list.size() && i < 10; ++i) GS->specialItems[i] = list[i];
        GS->specialCount = count >= 0 ? count : static_cast<int>(list.size());
        main->createShopSubView(ScreenSpecial);
    }
    std::vector<engine::ui::Widget*> rows() const { return offers()->listView->getItems(); }
    CustomButton* buttonOf(size_t row) const {
        auto buttons = engine::testing::findAllOf<CustomButton>(rows().at(row));
        return buttons.size() == 1 ? buttons.front() : nullptr;
    }
    ShopSpecialItem* tileOf(size_t row) const {
        auto tiles = engine::testing::findAllOf<ShopSpecialItem>(rows().at(row));
        return tiles.size() == 1 ? tiles.front() : nullptr;
    }
    std::vector<int> tags() const {
        std::vector<int> out;
        for (size_t r = 0; r < rows().size(); ++r)
            if (CustomButton* b = buttonOf(r)) out.push_back(b->getTag());
        return out;
    }
};

TEST_F(ShopSpecialViewTest, OneRowPerOfferInReplyOrderAndARebuildKeepsNothingOfTheLastReply) {
    tapShopTab();
    replyWith({offer(7), offer(3), offer(9)});
    EXPECT_EQ(stack(), (std::vector<int>{1, 2, 26}));
    EXPECT_EQ(screens(), "offers");
    EXPECT_EQ(shownAt(offers(), Vec2(0, 1090), kCorner), "Section_bg.png+special_text_special.png");
    engine::ui::ListView* list = offers()->listView;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getPosition(), Vec2(0, 126));
    EXPECT_EQ(list->getContentSize(), Size(720, 964));
    EXPECT_TRUE(list->isClippingEnabled());
    EXPECT_TRUE(list->isBounceEnabled());

    EXPECT_EQ(tags(), (std::vector<int>{7, 3, 9}));
    for (size_t r = 0; r < rows().size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows()[r]->getContentSize(), Size(720, 295));
        CustomButton* button = buttonOf(r);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getNormalImage().name, "special_mask.png");
        EXPECT_EQ(button->getPressedImage().name, "special_mask.png");
        EXPECT_TRUE(button->getDisabledImage().empty());
        // The corner given is the bottom left of the 682 x 280 mask; invisible, and it does not zoom.
        EXPECT_EQ(button->getPosition(), Vec2(19 + 341, 140));
        EXPECT_EQ(button->getOpacity(), 0);
        EXPECT_FALSE(button->isPressedActionEnabled());
        ShopSpecialItem* tile = tileOf(r);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->getParent(), button);
        EXPECT_EQ(tile->getSpriteFrameName(), "special_bg.png");
        EXPECT_EQ(tile->getPosition(), Vec2::ZERO);
        EXPECT_EQ(tile->getAnchorPoint(), kCorner);
    }

    // The next reply: its offers alone.
    back();
    replyWith({offer(4), offer(5)});
    EXPECT_EQ(tags(), (std::vector<int>{4, 5}));
    EXPECT_EQ(offers()->getChildrenCount(), 3u) << "two header pictures and one list";
    EXPECT_EQ(stack(), (std::vector<int>{1, 2, 26}));

    // None: the header, the title and an empty list.
    replyWith({}, 0);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(shownAt(offers(), Vec2(0, 1090), kCorner), "Section_bg.png+special_text_special.png");

    // A count the table cannot hold shows what it holds, and a negative one nothing.
    std::vector<specialItem> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(offer(100 + i));
    replyWith(ten, 12);
    EXPECT_EQ(rows().size(), 10u);
    EXPECT_EQ(tags().back(), 109);
    replyWith({}, -3);
    EXPECT_TRUE(rows().empty());
}

TEST_F(ShopSpecialViewTest, TilesShowRewardsByTypeTheKnifeItsUsesAndAWonPrice) {
    struct Reward {
        int type;
        const char* icon;
        int style;
    } rewards[] = {{1, "special_icon_energy.png", 11}, {2, "special_icon_coin.png", 12},
                   {0, "special_icon_gem.png", 13},    {3, "special_icon_gem.png", 13},
                   {5, "special_icon_gem.png", 13},    {-1, "special_icon_gem.png", 13}};
    for (const Reward& first : rewards) {
        const Reward& second = rewards[(&first - rewards + 1) % std::size(rewards)];
        SCOPED_TRACE(std::to_string(first.type) + " and " + std::to_string(second.type));
        replyWith({offer(1, first.type, 1500, second.type, 250000)});
        ShopSpecialItem* tile = tileOf(0);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(shownAt(tile, Vec2(66, 57), kCorner), first.icon);
        EXPECT_EQ(shownAt(tile, Vec2(153, 208), Vec2(0.5f, 0)), std::to_string(first.style) + ":1,500");
        EXPECT_EQ(shownAt(tile, Vec2(254, 57), kCorner), second.icon);
        EXPECT_EQ(shownAt(tile, Vec2(341, 208), Vec2(0.5f, 0)), std::to_string(second.style) + ":250,000");
    }

    // The knife, its speed and the pictures around them.
    replyWith({offer(1, 1, 10, 2, 10, 4)});
    ShopSpecialItem* tile = tileOf(0);
    ASSERT_NE(tile, nullptr);
    auto* knife = childAt<Sprite>(tile, Vec2(555, 135), Vec2(0.5f, 0.5f));
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->getSpriteFrameName(), "Ice.png");
    EXPECT_FLOAT_EQ(knife->getRotation(), 60);
    EXPECT_EQ(shownAt(tile, Vec2(387, 111), kCorner), "Speed_blue.png");
    EXPECT_EQ(shownAt(tile, Vec2(585, 191), kCorner), "Number_blue_plus.png");
    EXPECT_EQ(shownAt(tile, Vec2(599, 191), kCorner), "14:6");
    EXPECT_EQ(shownAt(tile, Vec2(230, 137), kCorner), "special_icon_plus.png");
    EXPECT_EQ(shownAt(tile, Vec2(419, 137), kCorner), "special_icon_plus.png");
    EXPECT_EQ(shownAt(tile, Vec2::ZERO, kCorner), "special_value2.png");

    // Uses: 999 is unlimited, anything else the number of matches.
    struct Uses {
        int value;
        const char* corner;
        const char* shown;
    } uses[] = {{999, "special_text_unlimited.png+special_value2.png", "Number_orange_unlimited.png"},
                {998, "special_value2.png", "19:998"},
                {1234, "special_value2.png", "19:1,234"}};
    for (const Uses& u : uses) {
        SCOPED_TRACE(u.value);
        replyWith({offer(1, 1, 10, 2, 10, 4, u.value)});
        EXPECT_EQ(shownAt(tileOf(0), Vec2::ZERO, kCorner), u.corner);
        EXPECT_EQ(shownAt(tileOf(0), Vec2(636, 80), Vec2(1, 0)), u.shown);
        if (auto* n = childAt<NumberSprite>(tileOf(0), Vec2(636, 80), Vec2(1, 0))) {
            EXPECT_EQ(iconOf(n), "Number_orange_x.png");
        }
    }

    // The price is in won whatever the language.
    for (int language = 1; language <= 8; ++language) {
        SCOPED_TRACE(language);
        GS->saveBlock.language = language;
        replyWith({offer(1, 1, 10, 2, 10, 4, 20, 49000)});
        auto* price = childAt<NumberSprite2>(tileOf(0), Vec2(341, 12), Vec2(0.5f, 0));
        ASSERT_NE(price, nullptr);
        EXPECT_EQ(digits(price), "49,000");
        EXPECT_EQ(iconOf(price), "Shop_Number_won.png");
    }
}

TEST_F(ShopSpecialViewTest, AnEndedTouchSelectsTheOffersIndexAndAsksToBuyIt) {
    tapShopTab();
    replyWith({offer(5), offer(5), offer(8)});
    offers()->selectedIndex = -1;

    // Held, or moved a little: nothing yet.
    Node* first = buttonOf(0);
    Vec2 at = first->convertToWorldSpace(Vec2(341, 140));
    env.touchBegin(at.x, at.y);
    env.touchMove(at.x + 3, at.y + 2);
    EXPECT_TRUE(popupCodes().empty());
    EXPECT_EQ(offers()->selectedIndex, -1);
    // Released off the tile: nothing at all.
    env.touchEnd(at.x, 60);
    EXPECT_TRUE(popupCodes().empty());
    EXPECT_EQ(offers()->selectedIndex, -1);

    // Two offers with one index both select it; each ended touch opens one popup.
    const int want[] = {5, 5, 8};
    for (size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        tapOn(buttonOf(r));
        EXPECT_EQ(offers()->selectedIndex, want[r]);
        EXPECT_EQ(popupCodes(), std::vector<int>{PopupBuyItem});
        EXPECT_EQ(stack(), (std::vector<int>{1, 2, 26, 5}));
        back();
    }
}

TEST_F(ShopSpecialViewTest, AnOfferNamingNoKnifeOfTheCatalogueIsDrawnWithoutOne) {
    // Past the eleven knives the catalogue's table has blank entries; one is given a picture here,
    // so that reading it would show.
    GS->knifeItems[11].image = "outside_the_catalogue.png";
    GS->knifeItems[11].speed = 77;
    for (int knife : {11, 40, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(knife);
        replyWith({offer(2, 1, 10, 2, 20, knife, 30, 5000)});
        ShopSpecialItem* tile = tileOf(0);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(engine::testing::findByFrameName(tile, "outside_the_catalogue.png"), nullptr);
        EXPECT_EQ(shownAt(tile, Vec2(555, 135), Vec2(0.5f, 0.5f)), "");
        EXPECT_EQ(shownAt(tile, Vec2(599, 191), kCorner), "");
        // The rest of the offer is there to be bought.
        EXPECT_EQ(shownAt(tile, Vec2(153, 208), Vec2(0.5f, 0)), "11:10");
        EXPECT_EQ(shownAt(tile, Vec2(636, 80), Vec2(1, 0)), "19:30");
        EXPECT_EQ(digits(childAt<NumberSprite2>(tile, Vec2(341, 12), Vec2(0.5f, 0))), "5,000");
    }
    // The last knife of the catalogue is one.
    replyWith({offer(2, 1, 10, 2, 20, 10)});
    EXPECT_EQ(shownAt(tileOf(0), Vec2(555, 135), Vec2(0.5f, 0.5f)), "Effe.png");
    EXPECT_EQ(shownAt(tileOf(0), Vec2(599, 191), kCorner), "14:10");
}

}  // namespace
