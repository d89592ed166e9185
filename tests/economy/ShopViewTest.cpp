// The shop hub and its pages on the real scene: the hub's doors through the real touch dispatch,
// the pages' places on the screen stack, the pack pages and their tiles, the knife page with its
// locks, equipped mark and touch rule, and the tiles as the player reads them.
#include <cstring>
#include <functional>

#include "ShopTest.h"
#include "WebTestSupport.h"

using namespace shoptest;
using engine::Size;

namespace {

// Used as an anchor, this means the bottom left: a picture so anchored has its position at its
// lower left corner. As a position, it is the parent's own corner.
const Vec2 kCorner = Vec2::ZERO;
// Anchor at the middle of the bottom edge, so a number of whatever length stays centred on its x.
// A tile's contents, uses and price are looked up with it.
const Vec2 kLowMiddle(0.5f, 0);

// Short ways to reach the hub, its doors and the pages for the tests below. The accessors read
// main at the call, so no test keeps its own copy of a view pointer.
class ShopViewTest : public ShopTest {
  public:
    ShopMainView* hub() const { return main->shopMainView; }
    ShopSubView* pages() const { return main->shopSubView; }
    // Null both when no node under the hub has the tag and when the one found is not a
    // CustomButton, since dynamic_cast passes a null through. Check it before use.
    CustomButton* door(int tag) const {
        return dynamic_cast<CustomButton*>(engine::testing::findByTag(hub()->hubNode, tag));
    }
    void openHub() { tapShopTab(); }
    void tapDoor(int tag) { tapOn(door(tag)); }
    // Goes through the hub, so the stack ends as 1, 2, 24 and one back returns to the hub.
    void openKnifePage() {
        openHub();
        tapDoor(ShopMainView::DoorKnives);
    }
    // Gives the first tile found below the holder and does not complain about a second. That
    // matters for a pack's menu item, which has one tile as its normal picture and another as its
    // selected one.
    ShopItem* tileOf(Node* holder) const {
        auto tiles = engine::testing::findAllOf<ShopItem>(holder);
        return tiles.empty() ? nullptr : tiles.front();
    }
    // screenDepth is the index of the top entry, so 0 means that only the home entry is left. From
    // 1, 2, 24, 5 the depth is 3 and three backs are made. The loop relies on back() lowering the
    // depth.
    void closeAll() {
        while (GS->screenDepth > 0) back();
        env.step();
    }
};

TEST_F(ShopViewTest, TheHubShowsItsSevenDoorsWhereTheyStand) {
    openHub();
    ASSERT_TRUE(hub()->isVisible());
    Node* node = hub()->hubNode;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParent(), hub());
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getContentSize(), Size(720, 1280));
    EXPECT_EQ(node->getPosition(), Vec2::ZERO);

    // Corners of the 226 x 196 pictures, in rows of two, three and two. In the middle row 9 + 226
    // = 235, which leaves 12 before the next door at 247.
    struct Door {
        int tag;
        const char* frame;
        Vec2 corner;
    } doors[] = {{10, "Shop_btn_special.png", Vec2(128, 744)}, {20, "Shop_btn_knife.png", Vec2(366, 744)},
                 {30, "Shop_btn_energy.png", Vec2(9, 539)},    {40, "Shop_btn_coin.png", Vec2(247, 539)},
                 {50, "Shop_btn_gem.png", Vec2(485, 539)},     {60, "Shop_btn_freecoin.png", Vec2(128, 333)},
                 {70, "Shop_btn_lucky.png", Vec2(366, 333)}};
    // The loop looks doors up by tag and would miss a child with an unlisted tag, so the count is
    // compared as well.
    EXPECT_EQ(node->getChildrenCount(), std::size(doors));
    for (const Door& d : doors) {
        SCOPED_TRACE(d.tag);
        CustomButton* b = door(d.tag);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getParent(), node);
        EXPECT_EQ(b->getNormalImage().name, d.frame);
        EXPECT_EQ(b->getPressedImage().name, d.frame);
        // The corner given is the bottom left of the 226 x 196 picture.
        EXPECT_EQ(b->getPosition(), d.corner + Vec2(113, 98));
        EXPECT_TRUE(b->isPressedActionEnabled());
    }
}

TEST_F(ShopViewTest, EachDoorOpensItsPageOverTheHubOrItsPopup) {
    // One door and what a tap on it leaves: the whole screen stack from home to the top, the
    // screen in view and the popups open. Code 5 on the stack is a popup, which is why the hub is
    // still the screen in view for door 60.
    struct Row {
        int tag;
        std::vector<int> stack;
        std::string screens;
        std::vector<int> popups;
    } rows[] = {
        {20, {1, 2, 24}, "page", {}},
        {30, {1, 2, 21}, "page", {}},
        {40, {1, 2, 22}, "page", {}},
        {50, {1, 2, 23}, "page", {}},
        {70, {1, 2, 25}, "wheel", {}},
        {60, {1, 2, 5}, "hub", {PopupFreeCharge}},
        // The offers open only when their reply has come; the hub stays until then.
        {10, {1, 2}, "hub", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tag);
        openHub();
        tapDoor(r.tag);
        EXPECT_EQ(stack(), r.stack);
        EXPECT_EQ(screens(), r.screens);
        EXPECT_EQ(popupCodes(), r.popups);
        EXPECT_FALSE(main->homeTabItem->isVisible()) << "the Back tab stands in the first place";
        // Only the pack and knife pages share the sub view, so only for them is its page compared
        // with the top of the stack. For door 20 both are 24.
        if (r.screens == "page") {
            EXPECT_EQ(pages()->page, r.stack.back());
        }
        // Back to home before the next row, because the expected stacks begin at 1 and openHub()
        // taps the tab from there.
        closeAll();
    }
}

TEST_F(ShopViewTest, PagesReplaceEachOtherOnTheStackAndTheBackKeyLeavesThemAll) {
    struct Row {
        const char* name;
        // The steps get the fixture as an argument, so the lambdas in the table capture nothing
        // and run only when their row is reached.
        std::function<void(ShopViewTest&)> act;
        // A page opened over a page takes its entry: the energy page gives 1, 2, 21 and the coin
        // counter turns that into 1, 2, 22. Likewise the hub opened from 1, 11, 22 takes the
        // page's place and leaves 1, 11, 2, so the channels stay below.
        std::vector<int> stack;
        std::string screens;
    } rows[] = {
        {"CoinCounterOverAPageOverTheHub",
         [](ShopViewTest& t) {
             t.openHub();
             t.tapDoor(ShopMainView::DoorEnergy);
             t.tapCoinCounter();
         },
         {1, 2, 22},
         "page"},
        {"BackFromThatPageShowsTheHub",
         [](ShopViewTest& t) {
             t.openHub();
             t.tapDoor(ShopMainView::DoorEnergy);
             t.tapCoinCounter();
             t.pressBack();
         },
         {1, 2},
         "hub"},
        {"ShopTabOverAPageAboveTheChannels",
         [](ShopViewTest& t) {
             t.openChannels();
             t.tapCoinCounter();
             t.tapShopTab();
         },
         {1, 11, 2},
         "hub"},
        {"BackFromAPageOverHomeShowsTheHomePanel",
         [](ShopViewTest& t) {
             t.tapCoinCounter();
             t.pressBack();
         },
         {1},
         "home"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.act(*this);
        EXPECT_EQ(stack(), r.stack);
        EXPECT_EQ(screens(), r.screens);
        if (r.screens == "home") {
            EXPECT_TRUE(home->homePanel->isVisible());
        }
        closeAll();
    }

    // A page opened on a full stack takes the top place and the stack keeps its ten entries.
    for (int i = 0; i < 9; ++i) GS->pushScreen(ScreenPopup);
    // closeAll() left the depth at 0 and the nine pushes filled entries 1 to 9. The page is opened
    // by a direct call, since what is under test is the stack and not a door.
    main->createShopSubView(ScreenShopKnife);
    // The depth is an index, so 9 means ten entries. Entry 8 is still a popup, which shows that
    // the page overwrote the last entry alone and nothing moved down.
    EXPECT_EQ(GS->screenDepth, 9);
    EXPECT_EQ(GS->topScreen(), ScreenShopKnife);
    EXPECT_EQ(GS->screenStack[8], ScreenPopup);
}

// ============================================================================================
// Tiles
// ============================================================================================

// What a tile shows at each of its places.
struct TileLook {
    std::string corner;    // the pictures anchored at the tile's corner, in drawing order
    std::string contents;  // a pack's contents, "<style>:<digits>"
    // Spacing factor of the contents number. It stays at 1 when the tile has no such number, so
    // the knife rows expect 1 too.
    float advance = 1.0f;
    std::string uses;  // a knife's uses: "19:<digits>" (with the "x" icon) or the unlimited picture
    // "6:200" when the price is a NumberSprite, with its style in front, or "price:109.99" when it
    // is a NumberSprite2, as for gem packs sold for money.
    std::string price;
    std::string priceIcon;
};

// Reads a tile by the fixed places of its children, so it works on a tile that is in no scene.
// Moving a child in the tile makes its field come back empty here, and the places must then be
// changed too.
TileLook look(ShopItem* tile) {
    TileLook l;
    l.corner = shownAt(tile, Vec2::ZERO, kCorner);
    l.contents = shownAt(tile, Vec2(248, 119), kLowMiddle);
    // shownAt() gives only style and digits, so the spacing is taken from the number itself.
    if (auto* n = childAt<NumberSprite>(tile, Vec2(248, 119), kLowMiddle)) l.advance = n->advance;
    l.uses = shownAt(tile, Vec2(168, 180), kLowMiddle);
    // The unlimited picture is a plain sprite and is not found by this cast, so the icon check
    // applies to counted uses only. It runs on each call of look(), also in tests that compare
    // other fields.
    if (auto* n = childAt<NumberSprite>(tile, Vec2(168, 180), kLowMiddle)) {
        EXPECT_EQ(iconOf(n), "Number_orange_x.png");
    }
    l.price = shownAt(tile, Vec2(168, 8), kLowMiddle);
    // The two number types are unrelated to these casts, so for a single price at most one of the
    // two lines sets the icon. With no price, or with the icon hidden, it stays empty.
    if (auto* n = childAt<NumberSprite>(tile, Vec2(168, 8), kLowMiddle)) l.priceIcon = iconOf(n);
    if (auto* n = childAt<NumberSprite2>(tile, Vec2(168, 8), kLowMiddle)) l.priceIcon = iconOf(n);
    return l;
}

TEST_F(ShopViewTest, TilesShowContentsUsesAndPriceByKindAndLanguage) {
    // Works on a copy of the catalogue's record, so a row's change reaches neither the catalogue
    // nor the other rows.
    auto knife = [](int i, std::function<void(shopItem&)> change = nullptr) {
        shopItem r = GS->knifeItems[i];
        if (change) change(r);
        return r;
    };
    // The record comes in by value, so a new amount can be tried without touching the catalogue.
    // With it the tighter spacing is pinned at its edge: 1,000,000 is drawn at 0.8 and 900,000 at
    // 1.
    auto pack = [](shopItem r, int32_t amount) {
        r.amount = amount;
        return r;
    };
    // Names are joined in the order the pictures were added. The rows append "+text_owned.png"
    // because that picture comes after the others.
    const std::string knifeCorner1 = "Name_stick.png+Knife_shadow.png+Speed_blue.png";
    const std::string basicCorner = "Name_basic.png+Knife_shadow.png+Speed_blue.png";
    struct Row {
        const char* name;
        // The record decides what is drawn. A price of 0 means the knife is owned: knife 1 shows
        // 20 uses while on sale, but its 7 uses left, the owned mark and no price once the price
        // is 0. Knife 0 is unlimited in both cases; knife 6 is when it has 999 uses left.
        shopItem record;
        int language;
        // Filled by position from the braces: corner, contents, advance, uses, price, price icon.
        // Most are strings, so swapping two fields in TileLook would still compile and compare the
        // wrong things.
        TileLook want;
    } rows[] = {
        {"CoinPackOfTwoMillionTighter",
         GS->coinGoods[0],
         LangEnglish,
         {"Coin_goods_6.png", "12:2,000,000", 0.8f, "", "6:200", "Icon_Gem_Small.png"}},
        {"CoinPackOfExactlyAMillionTighter",  // the biggest pack at a coin rate of 5000
         pack(GS->coinGoods[0], 1000000),
         LangEnglish,
         {"Coin_goods_6.png", "12:1,000,000", 0.8f, "", "6:200", "Icon_Gem_Small.png"}},
        {"CoinPackOf900000",
         GS->coinGoods[1],
         LangEnglish,
         {"Coin_goods_5.png", "12:900,000", 1.0f, "", "6:100", "Icon_Gem_Small.png"}},
        {"EnergyPack",
         GS->energyGoods[0],
         LangEnglish,
         {"Energy_goods_4.png", "11:100", 1.0f, "", "6:5", "Icon_Gem_Small.png"}},
        {"GemPackInWon",
         GS->gemGoods[0],
         LangKorean,
         {"Gem_goods_6.png", "13:1,500", 1.0f, "", "price:100,000", "Shop_Number_won.png"}},
        {"GemPackInYen",
         GS->gemGoods[0],
         LangJapanese,
         {"Gem_goods_6.png", "13:1,500", 1.0f, "", "price:10,000", "Shop_Number_yen.png"}},
        {"GemPackInDollars",
         GS->gemGoods[0],
         LangEnglish,
         {"Gem_goods_6.png", "13:1,500", 1.0f, "", "price:109.99", "Shop_Number_dollar.png"}},
        {"GemPackInDollarsForIndonesian",
         GS->gemGoods[0],
         LangIndonesian,
         {"Gem_goods_6.png", "13:1,500", 1.0f, "", "price:109.99", "Shop_Number_dollar.png"}},
        {"SmallGemPackInDollarsForSpanish",
         GS->gemGoods[5],
         LangSpanish,
         {"Gem_goods_1.png", "13:10", 1.0f, "", "price:1.09", "Shop_Number_dollar.png"}},
        {"KnifeOnSaleForCoinsShowsUsesPerPurchase",
         knife(1),
         LangEnglish,
         {knifeCorner1, "", 1.0f, "19:20", "7:10,000", "Icon_Coin_Small.png"}},
        {"KnifeOwnedShowsUsesLeft",
         knife(1, [](shopItem& r) { r.price = 0, r.usesLeft = 7; }),
         LangEnglish,
         {knifeCorner1 + "+text_owned.png", "", 1.0f, "19:7", "", ""}},
        {"KnifeOnSaleForGems",
         knife(6),
         LangEnglish,
         {"Name_chinese.png+Knife_shadow.png+Speed_blue.png", "", 1.0f, "19:100", "6:20",
          "Icon_Gem_Small.png"}},
        {"BasicKnifeOwnedIsUnlimited",
         knife(0),
         LangEnglish,
         {basicCorner + "+text_owned.png", "", 1.0f, "Number_orange_unlimited.png", "", ""}},
        {"BasicKnifeOnSaleIsUnlimited",
         knife(0, [](shopItem& r) { r.price = 500, r.usesLeft = 0; }),
         LangEnglish,
         {basicCorner, "", 1.0f, "Number_orange_unlimited.png", "7:500", "Icon_Coin_Small.png"}},
        {"OwnedKnifeWithUnlimitedUsesLeft",
         knife(6, [](shopItem& r) { r.price = 0, r.usesLeft = 999; }),
         LangEnglish,
         {"Name_chinese.png+Knife_shadow.png+Speed_blue.png+text_owned.png", "", 1.0f,
          "Number_orange_unlimited.png", "", ""}},
        {"IdAbove100ShowsOnlyItsPrice",
         knife(1, [](shopItem& r) { r.id = 150, r.price = 3; }),
         LangEnglish,
         {"", "", 1.0f, "", "7:3", "Icon_Coin_Small.png"}},
        {"UnknownCurrencyShowsNoPrice",
         knife(1, [](shopItem& r) { r.currency = 9; }),
         LangEnglish,
         {knifeCorner1, "", 1.0f, "19:20", "", ""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Set before the tile is made, because createSprite() gets only the record and the
        // currency of a gem pack follows the language: won for Korean, yen for Japanese, dollars
        // for the other three tried.
        GS->saveBlock.language = r.language;
        ShopItem* tile = ShopItem::createSprite(r.record);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->getSpriteFrameName(), "Shop_slot.png");
        TileLook got = look(tile);
        EXPECT_EQ(got.corner, r.want.corner);
        EXPECT_EQ(got.contents, r.want.contents);
        EXPECT_FLOAT_EQ(got.advance, r.want.advance);
        EXPECT_EQ(got.uses, r.want.uses);
        EXPECT_EQ(got.price, r.want.price);
        EXPECT_EQ(got.priceIcon, r.want.priceIcon);
    }
}

TEST_F(ShopViewTest, AKnifeTileShowsItsPictureTurnedAndItsSpeed) {
    ShopItem* tile = ShopItem::createSprite(GS->knifeItems[4]);
    ASSERT_NE(tile, nullptr);
    auto* picture = childAt<Sprite>(tile, Vec2(168, 144), Vec2(0.5f, 0.5f));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getSpriteFrameName(), "Ice.png");
    // A quarter turn here, whereas the same picture on a special offer is turned by 60 degrees.
    EXPECT_FLOAT_EQ(picture->getRotation(), 90);
    EXPECT_EQ(shownAt(tile, Vec2(198, 80), kCorner), "Number_blue_plus.png");
    // Style 14 with the digit 6. The plus sign is a picture of its own, 14 to the left of the
    // number.
    EXPECT_EQ(shownAt(tile, Vec2(212, 80), kCorner), "14:6");

    // Without the slot picture there is no tile.
    engine::SpriteFrameCache::getInstance()->setPermissiveSize(std::nullopt);
    // This comes last in the test, since no tile can be made once the slot frame is gone. Code
    // that calls createSprite() has to allow for the null.
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    EXPECT_EQ(ShopItem::createSprite(GS->knifeItems[4]), nullptr);
}

// ============================================================================================
// Pack pages
// ============================================================================================

TEST_F(ShopViewTest, PackPagesListTheirCatalogueAndEachTileAsksToBuyItsOwnPack) {
    // Two columns, filled left to right and then downwards, with rows 276 apart: 814, 538, 262. A
    // slot is 336 x 264, which leaves 10 between columns and 12 between rows. The energy page has
    // four packs and uses the first four places.
    const Vec2 corners[] = {Vec2(19, 814),  Vec2(365, 814), Vec2(19, 538),
                            Vec2(365, 538), Vec2(19, 262),  Vec2(365, 262)};
    // The goods and tiles fields point into the live catalogues and the sub view's own arrays, and
    // are taken before a page is opened. They stay good only because the same sub view object
    // serves all three pages.
    struct Page {
        int door, id;
        const char* title;
        const shopItem* goods;
        int count;
        int popup;
        engine::MenuItemSprite* const* tiles;
    } pageRows[] = {
        {ShopMainView::DoorEnergy, 21, "Section_Text_Energy.png", GS->energyGoods, 4, PopupBuyEnergy,
         pages()->energyTiles},
        {ShopMainView::DoorCoins, 22, "Section_Text_Coin.png", GS->coinGoods, 6, PopupBuyCoin,
         pages()->coinTiles},
        {ShopMainView::DoorGems, 23, "Section_Text_Gem.png", GS->gemGoods, 6, PopupBuyGem, pages()->gemTiles},
    };
    for (const Page& p : pageRows) {
        SCOPED_TRACE(p.id);
        openHub();
        tapDoor(p.door);
        ASSERT_EQ(pages()->page, p.id);
        EXPECT_EQ(shownAt(pages(), Vec2(0, 1090), kCorner), std::string("Section_bg.png+") + p.title);

        // Exactly one menu: if opening a page left the former one in place, the second and third
        // rows would find more.
        auto menus = engine::testing::findAllOf<engine::Menu>(pages());
        ASSERT_EQ(menus.size(), 1u);
        EXPECT_EQ(menus[0]->getLocalZOrder(), 100);
        EXPECT_EQ(menus[0]->getPosition(), Vec2::ZERO);
        ASSERT_EQ(menus[0]->getChildrenCount(), static_cast<size_t>(p.count));
        for (int k = 1; k <= p.count; ++k) {
            SCOPED_TRACE(k);
            // Children are taken in the order they were added, which has to be the catalogue's
            // order: pack k is child k - 1, tile k - 1 and goods k - 1.
            auto* item = dynamic_cast<engine::MenuItemSprite*>(menus[0]->getChildren()[k - 1]);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(p.tiles[k - 1], item);
            // A menu item is anchored at its corner, so the corner itself is its position. The
            // hub's doors and the knife cells stand at their middle instead.
            EXPECT_EQ(item->getPosition(), corners[k - 1]);
            EXPECT_EQ(item->getAnchorPoint(), Vec2::ZERO);
            // Normal and selected pictures are both the tile of pack k.
            for (Node* picture : {item->getNormalImage(), item->getSelectedImage()}) {
                auto* tile = dynamic_cast<ShopItem*>(picture);
                ASSERT_NE(tile, nullptr);
                // Compared with a tile made afresh from the same record. The amount drawn tells
                // one pack from another, as 2,000,000 and 900,000 do for the first two coin packs.
                EXPECT_EQ(look(tile).contents, look(ShopItem::createSprite(p.goods[k - 1])).contents);
            }
            tapOn(item);
            EXPECT_EQ(pages()->selectedIndex, k - 1);
            EXPECT_EQ(popupCodes(), std::vector<int>{p.popup});
            EXPECT_EQ(GS->topScreen(), ScreenPopup);
            // The popup lies on top and the page directly below it: for energy the stack is 1, 2,
            // 21, 5, the depth 3 and entry 2 is 21.
            EXPECT_EQ(GS->screenStack[GS->screenDepth - 1], p.id);
            // Closes the popup alone. The next turn of the loop goes on using the menu found
            // above, so the page must not be rebuilt in between.
            back();
        }
        closeAll();
    }
}

TEST_F(ShopViewTest, APageIsRebuiltFromTheCataloguesAtEachOpening) {
    openHub();
    tapDoor(ShopMainView::DoorEnergy);
    // The amount before the change, so that the later 200 can only come from a second reading of
    // the catalogue.
    EXPECT_EQ(look(tileOf(pages()->energyTiles[0])).contents, "11:100");
    closeAll();

    // Registration's rates changed the amounts, and a knife was bought meanwhile.
    GS->energyGoods[0].amount = 200;
    // A price of 0 is what makes the knife owned; the uses left are then what its tile shows.
    GS->knifeItems[1].price = 0;
    GS->knifeItems[1].usesLeft = 20;
    openHub();
    tapDoor(ShopMainView::DoorEnergy);
    EXPECT_EQ(look(tileOf(pages()->energyTiles[0])).contents, "11:200");

    // The knife page after the energy page: nothing of the packs is left.
    tapCoinCounter();
    main->createShopSubView(ScreenShopKnife);
    EXPECT_TRUE(engine::testing::findAllOf<engine::Menu>(pages()).empty());
    // The arrays are set to null when another page is built, so they do not go on pointing at
    // items that were removed with their menu.
    for (auto* tile : pages()->energyTiles) EXPECT_EQ(tile, nullptr);
    for (auto* tile : pages()->coinTiles) EXPECT_EQ(tile, nullptr);
    EXPECT_EQ(engine::testing::findAllOf<engine::ui::ListView>(pages()).size(), 1u);
    EXPECT_EQ(look(tileOf(pages()->knifeCells[1])).uses, "19:20");
    // The uses alone would not prove the purchase was seen, because knife 1 also shows 20 while it
    // is on sale. The owned mark tells the two apart.
    EXPECT_NE(look(tileOf(pages()->knifeCells[1])).corner.find("text_owned.png"), std::string::npos);
    EXPECT_EQ(stack(), (std::vector<int>{1, 2, 24}));
}

// ============================================================================================
// The knife page
// ============================================================================================

TEST_F(ShopViewTest, TheKnifePageListsElevenKnivesTwoToARow) {
    openKnifePage();
    EXPECT_EQ(shownAt(pages(), Vec2(0, 1090), kCorner), "Section_bg.png+Section_Text_knife.png");
    engine::ui::ListView* list = pages()->knifeList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getPosition(), Vec2(0, 126));
    EXPECT_EQ(list->getAnchorPoint(), Vec2::ZERO);
    // The list runs from 126 up to 1090, where the header begins. Six rows of 276 make 1656, more
    // than its 964, so the lower knives are reached by scrolling.
    EXPECT_EQ(list->getContentSize(), Size(720, 964));
    EXPECT_EQ(list->getDirection(), engine::ui::ScrollView::Direction::VERTICAL);
    EXPECT_TRUE(list->isClippingEnabled());
    EXPECT_TRUE(list->isBounceEnabled());

    const auto& rows = list->getItems();
    ASSERT_EQ(rows.size(), 6u);
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r]->getContentSize(), Size(720, 276));
        // The cells expected in row r are 2r and 2r + 1. The last row starts at 10 and the bound
        // of 11 stops it there, so it holds one cell. Comparing the whole child list also catches
        // an extra child or a swapped pair.
        std::vector<Node*> want;
        for (int i = static_cast<int>(2 * r); i < static_cast<int>(2 * r + 2) && i < 11; ++i)
            want.push_back(pages()->knifeCells[i]);
        EXPECT_EQ(rows[r]->getChildren(), want) << "knives " << 2 * r << " and " << 2 * r + 1;
    }
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        CustomButton* cell = pages()->knifeCells[i];
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->getNormalImage().name, "Shop_slot_mask.png");
        EXPECT_EQ(cell->getOpacity(), 0);
        // The corner given is the bottom left of the 336 x 264 mask.
        EXPECT_EQ(cell->getPosition(), Vec2(i % 2 == 0 ? 19 + 168 : 365 + 168, 132));
        ShopItem* tile = tileOf(cell);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->getParent(), cell);
        EXPECT_EQ(tile->getPosition(), Vec2::ZERO);
        EXPECT_EQ(tile->getAnchorPoint(), Vec2::ZERO);
        // rfind with position 0 matches only at the start, so this asks that the name picture be
        // the first one drawn at the corner.
        EXPECT_EQ(look(tile).corner.rfind(GS->knifeItems[i].nameImage, 0), 0u);
    }
}

// What a knife cell shows and does for the player's level and the knife's uses.
TEST_F(ShopViewTest, AKnifeIsLockedOnlyWhenTheLevelIsShortAndNoUsesAreLeft) {
    // Locked needs both a level below the one needed and no uses left: 5 against 20 with 3 uses is
    // open, and 20 against 20 is open with none. Marked needs the equipped index and uses left, so
    // an equipped knife with 0 uses bears no mark.
    struct Row {
        const char* name;
        int level, needed, usesLeft;
        bool equippedIndex;
        bool locked, marked;
    } rows[] = {
        {"LevelShortNoUses", 5, 20, 0, false, true, false},
        {"LevelShortWithUses", 5, 20, 3, false, false, false},
        {"LevelExactlyEnough", 20, 20, 0, false, false, false},
        {"LevelAbove", 21, 20, 0, false, false, false},
        {"EquippedWithUses", 5, 20, 3, true, false, true},
        {"EquippedUnlimited", 5, 20, 999, true, false, true},
        {"EquippedWithoutUses", 20, 20, 0, true, false, false},
        {"EquippedWithoutUsesLevelShort", 5, 20, 0, true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A reference into the catalogue, so changes last from row to row. For that reason each
        // row sets the needed level, the uses, the player's level and the equipped index anew.
        shopItem& knife = GS->knifeItems[3];  // priced: a touch that reaches it asks to buy it
        knife.levelNeeded = r.needed;
        knife.usesLeft = r.usesLeft;
        GS->userLevel = r.level;
        GS->saveBlock.knifeIndex = r.equippedIndex ? 3 : 2;
        // Opened after the values are set, because the lock, the mark and the cell's tag are
        // settled while the page is built.
        openKnifePage();
        // A value no cell can give, so a locked cell that selected something after all would show.
        pages()->selectedIndex = -1;
        CustomButton* cell = pages()->knifeCells[3];
        ShopItem* tile = tileOf(cell);
        ASSERT_NE(tile, nullptr);
        std::string corner = look(tile).corner;

        EXPECT_EQ(corner.find("shop_lock_bg.png") != std::string::npos, r.locked);
        // The two names are searched for as one string, so the mark counts only when its text is
        // drawn directly after its frame.
        EXPECT_EQ(corner.find("Shop_slot_equip.png+text_equip.png") != std::string::npos, r.marked);
        auto* level = childAt<NumberSprite>(tile, Vec2(48, 80), kLowMiddle);
        auto* levelText = childAt<Sprite>(tile, Vec2(19, 65), kCorner);
        EXPECT_EQ(level != nullptr, r.locked);
        EXPECT_EQ(levelText != nullptr, r.locked);
        // In the unlocked rows both are rightly null, so their looks are read only when they
        // exist.
        if (level && levelText) {
            // Style 2, and the level the knife needs, not the player's 5.
            EXPECT_EQ(shownAt(tile, Vec2(48, 80), kLowMiddle), "2:20");
            EXPECT_FLOAT_EQ(level->getScale(), 0.5f);
            EXPECT_EQ(levelText->getSpriteFrameName(), "channel_level_text.png");
            EXPECT_FLOAT_EQ(levelText->getScale(), 0.7f);
        }
        // Compares two truths: an open cell has the knife's index as its tag, and a locked one
        // must have some other tag. The touch must not take a locked cell for knife 3.
        EXPECT_EQ(cell->getTag() == 3, !r.locked);
        EXPECT_EQ(cell->isPressedActionEnabled(), !r.locked);

        tapOn(cell);
        EXPECT_EQ(popupCodes(), r.locked ? std::vector<int>{} : std::vector<int>{PopupBuyKnife});
        EXPECT_EQ(pages()->selectedIndex, r.locked ? -1 : 3);
        // An open cell left its popup over the page and a locked one did not, so the number of
        // backs differs between rows. closeAll() handles both by going down to depth 0.
        closeAll();
    }
}

TEST_F(ShopViewTest, APricedKnifeAsksToBuyAndAnOwnedOneIsEquippedSavedAndLeft) {
    GS->knifeItems[2].price = 0;  // owned, with uses left
    GS->knifeItems[2].usesLeft = 5;
    GS->userLevel = 10;
    GS->saveBlock.knifeIndex = 0;
    openKnifePage();

    // A touch that ends off the cell does nothing.
    touchAndSlideOff(pages()->knifeCells[1], Vec2(360, 1200));
    EXPECT_TRUE(popupCodes().empty());
    EXPECT_EQ(pages()->selectedIndex, 0);

    // Priced: the purchase popup for it, nothing equipped.
    tapOn(pages()->knifeCells[1]);
    EXPECT_EQ(popupCodes(), std::vector<int>{PopupBuyKnife});
    EXPECT_EQ(pages()->selectedIndex, 1);
    EXPECT_EQ(GS->saveBlock.knifeIndex, 0);
    EXPECT_EQ(GS->knifeImage, "basic.png");
    EXPECT_EQ(stack(), (std::vector<int>{1, 2, 24, 5}));
    // Closes the popup so that the knife page is on top again for the next tap.
    back();

    // Owned: equipped, saved, and the page closes to the hub.
    tapOn(pages()->knifeCells[2]);
    // With a price of 0 the same touch takes the other path: the knife is equipped at once and no
    // popup asks.
    EXPECT_TRUE(popupCodes().empty());
    EXPECT_EQ(pages()->selectedIndex, 2);
    EXPECT_EQ(GS->saveBlock.knifeIndex, 2);
    // Equipping has to reach three places: the saved index, the current knife picture's name and
    // the picture on the home panel.
    EXPECT_EQ(GS->knifeImage, "Ninja.png");
    EXPECT_EQ(home->knifePicture->getSpriteFrameName(), "Ninja.png");
    std::vector<char> saved = webtest::readFile(savePath("game4.dat"));
    // Must stop the test on a short file, since the copy below reads at a fixed offset into these
    // bytes.
    ASSERT_EQ(saved.size(), sizeof(SaveBlock));
    int32_t savedKnife = 0;
    // Reads the index from the file's bytes and not from memory, which proves that the save was
    // written after the change. offsetof follows the field if the block's layout changes, and
    // memcpy does not need the bytes to be aligned.
    std::memcpy(&savedKnife, saved.data() + offsetof(SaveBlock, knifeIndex), sizeof savedKnife);
    EXPECT_EQ(savedKnife, 2);
    // The knife page has taken itself off the stack, with no back from the player.
    EXPECT_EQ(stack(), (std::vector<int>{1, 2}));
    EXPECT_EQ(screens(), "hub");
}

}  // namespace
