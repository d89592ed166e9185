/*
 * Shows one shop page at a time, either a grid of currency packs or the scrolling knife list,
 * rebuilt from the game scene's catalogues. setData clears the old page, records the new one with
 * the scene, draws the header and hands over to buildPackPage or buildKnifePage. Touches lead to
 * selectedIndex, which is set before a popup opens: packs go through their callbacks and
 * choosePack, knives through touchEvent. The tile and cell pointers are valid only for the page on
 * show, so they are cleared together with the children.
 */
#include "economy/ShopSubView.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "economy/ShopItem.h"
#include "engine/ui/Layout.h"
#include "scene/GameScene.h"
#include "ui/CustomButton.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

// setData maps the screen ids to these: page 21 becomes KindEnergy, and so on up to page 24, which
// becomes KindKnife.
enum PageKind { KindEnergy = 0, KindCoin = 1, KindGem = 2, KindKnife = 3 };

// Bottom-left corners of the pack tiles, two to a row from the top; energy uses the first four.
const Vec2 kPackCorners[] = {Vec2(19, 814),  Vec2(365, 814), Vec2(19, 538),
                             Vec2(365, 538), Vec2(19, 262),  Vec2(365, 262)};

using PackCallback = void (ShopSubView::*)(Ref*);
// buildPackPage pairs entry i with goods[i] and corner i, so entry i must be the callback that
// selects pack i + 1. The table needs as many entries as energyTiles has slots.
constexpr PackCallback kEnergyCallbacks[] = {
    &ShopSubView::menuEnergy1Callback, &ShopSubView::menuEnergy2Callback, &ShopSubView::menuEnergy3Callback,
    &ShopSubView::menuEnergy4Callback};
// Same rule as for energy, with one entry for each slot of coinTiles.
constexpr PackCallback kCoinCallbacks[] = {&ShopSubView::menuCoin1Callback, &ShopSubView::menuCoin2Callback,
                                           &ShopSubView::menuCoin3Callback, &ShopSubView::menuCoin4Callback,
                                           &ShopSubView::menuCoin5Callback, &ShopSubView::menuCoin6Callback};
// Same rule again, with one entry for each slot of gemTiles.
constexpr PackCallback kGemCallbacks[] = {&ShopSubView::menuGem1Callback, &ShopSubView::menuGem2Callback,
                                          &ShopSubView::menuGem3Callback, &ShopSubView::menuGem4Callback,
                                          &ShopSubView::menuGem5Callback, &ShopSubView::menuGem6Callback};

// The knife list fills the page between the tab bar and the header; a row holds two cells.
constexpr float kListBottom = 126;
// The list reaches up to 126 + 964 = 1090, exactly where setData places the header.
const Size kListSize(720, 964);
const Size kRowSize(720, 276);
constexpr float kLeftCell = 19;
constexpr float kRightCell = 365;

}  // namespace

ShopSubView* ShopSubView::createView() {
    auto* v = new ShopSubView();
    return engine::autoreleasedOrNull(v, v->init());
}

ShopSubView::~ShopSubView() = default;

// This only forgets the pointers and removes no node. It belongs right beside the removal of the
// children in setData, because otherwise the arrays would keep pointing at tiles of the previous
// page.
void ShopSubView::clearPieces() {
    std::fill(std::begin(energyTiles), std::end(energyTiles), nullptr);
    std::fill(std::begin(coinTiles), std::end(coinTiles), nullptr);
    std::fill(std::begin(gemTiles), std::end(gemTiles), nullptr);
    std::fill(std::begin(knifeCells), std::end(knifeCells), nullptr);
    knifeList = nullptr;
}

// Order matters here: the old children and their pointers go first, and the page is recorded with
// the scene before anything is drawn. An unknown page is recorded too, but it returns with the
// header background alone and leaves pageKind as it was.
void ShopSubView::setData(int newPage) {
    removeAllChildrenWithCleanup(true);
    clearPieces();
    setContentSize(Size(720, 1280));
    page = newPage;
    GS->setShopScreen(page);

    uikit::placedFrame(this, "Section_bg.png", Vec2::ZERO, Vec2(0, 1090));
    const char* title = nullptr;
    switch (page) {
        case ScreenShopEnergy:
            pageKind = KindEnergy;
            title = "Section_Text_Energy.png";
            break;
        case ScreenShopCoin:
            pageKind = KindCoin;
            title = "Section_Text_Coin.png";
            break;
        case ScreenShopGem:
            pageKind = KindGem;
            title = "Section_Text_Gem.png";
            break;
        case ScreenShopKnife:
            pageKind = KindKnife;
            title = "Section_Text_knife.png";
            break;
        default:
            return;
    }
    uikit::placedFrame(this, title, Vec2::ZERO, Vec2(0, 1090));
    if (pageKind == KindKnife)
        buildKnifePage();
    else
        buildPackPage(pageKind);
}

// ============================================================================================
// Pack pages
// ============================================================================================

void ShopSubView::buildPackPage(int kind) {
    // Energy is the starting choice, and the coin and gem branches replace all four values
    // together. A new kind needs its own branch, or it would show the energy packs.
    const shopItem* goods = GS->energyGoods;
    MenuItemSprite** tiles = energyTiles;
    const PackCallback* callbacks = kEnergyCallbacks;
    int count = static_cast<int>(std::size(energyTiles));
    if (kind == KindCoin) {
        goods = GS->coinGoods;
        tiles = coinTiles;
        callbacks = kCoinCallbacks;
        count = static_cast<int>(std::size(coinTiles));
    } else if (kind == KindGem) {
        goods = GS->gemGoods;
        tiles = gemTiles;
        callbacks = kGemCallbacks;
        count = static_cast<int>(std::size(gemTiles));
    }

    std::vector<MenuItem*> items;
    for (int i = 0; i < count; ++i) {
        // Normal and selected look alike: the tile does not change while it is held.
        ShopItem* normal = ShopItem::createSprite(goods[i]);
        ShopItem* selected = ShopItem::createSprite(goods[i]);
        // If either picture is missing, this pack is skipped and its tiles entry stays null. The
        // others keep their places, since the corner is chosen by i and not by how many items were
        // made.
        if (!normal || !selected) continue;
        // Copied to a local so that the lambda holds the member pointer by value, still valid when
        // the tile is touched long after the loop has ended.
        PackCallback callback = callbacks[i];
        MenuItemSprite* item = MenuItemSprite::create(
            normal, selected, [this, callback](Ref* sender) { (this->*callback)(sender); });
        item->setAnchorPoint(Vec2::ZERO);
        item->setPosition(kPackCorners[i]);
        tiles[i] = item;
        items.push_back(item);
    }
    Menu* menu = Menu::createWithArray(items);
    menu->setAnchorPoint(Vec2::ZERO);
    menu->setPosition(0, 0);
    // The z-order of 100 keeps the menu above the header pieces, which are added without one.
    addChild(menu, 100);
}

// Packs are counted from 1 in the callbacks and from 0 in selectedIndex: the third coin tile calls
// choosePack(3, PopupBuyCoin), which stores 2. The index is stored first, so it is ready when the
// popup opens.
void ShopSubView::choosePack(int k, int popupCode) {
    selectedIndex = k - 1;
    GS->setPopup(popupCode);
}

void ShopSubView::menuEnergy1Callback(Ref*) {
    choosePack(1, PopupBuyEnergy);
}
void ShopSubView::menuEnergy2Callback(Ref*) {
    choosePack(2, PopupBuyEnergy);
}
void ShopSubView::menuEnergy3Callback(Ref*) {
    choosePack(3, PopupBuyEnergy);
}
void ShopSubView::menuEnergy4Callback(Ref*) {
    choosePack(4, PopupBuyEnergy);
}
void ShopSubView::menuCoin1Callback(Ref*) {
    choosePack(1, PopupBuyCoin);
}
void ShopSubView::menuCoin2Callback(Ref*) {
    choosePack(2, PopupBuyCoin);
}
void ShopSubView::menuCoin3Callback(Ref*) {
    choosePack(3, PopupBuyCoin);
}
void ShopSubView::menuCoin4Callback(Ref*) {
    choosePack(4, PopupBuyCoin);
}
void ShopSubView::menuCoin5Callback(Ref*) {
    choosePack(5, PopupBuyCoin);
}
void ShopSubView::menuCoin6Callback(Ref*) {
    choosePack(6, PopupBuyCoin);
}
void ShopSubView::menuGem1Callback(Ref*) {
    choosePack(1, PopupBuyGem);
}
void ShopSubView::menuGem2Callback(Ref*) {
    choosePack(2, PopupBuyGem);
}
void ShopSubView::menuGem3Callback(Ref*) {
    choosePack(3, PopupBuyGem);
}
void ShopSubView::menuGem4Callback(Ref*) {
    choosePack(4, PopupBuyGem);
}
void ShopSubView::menuGem5Callback(Ref*) {
    choosePack(5, PopupBuyGem);
}
void ShopSubView::menuGem6Callback(Ref*) {
    choosePack(6, PopupBuyGem);
}

// ============================================================================================
// The knife page
// ============================================================================================

void ShopSubView::buildKnifePage() {
    // The list is added before its rows are built; each row then goes in through
    // pushBackCustomItem, which stacks them from the top.
    knifeList = uikit::verticalList(Vec2(0, kListBottom), kListSize);
    addChild(knifeList);

    // Knives 0 and 1 in the first row, and so on; the last knife sits alone on the left.
    for (int first = 0; first < kKnifeCells; first += 2) {
        ui::Layout* row = ui::Layout::create();
        row->setAnchorPoint(Vec2::ZERO);
        row->setPosition(0, 0);
        row->setContentSize(kRowSize);
        knifeList->pushBackCustomItem(row);
        addKnifeCell(row, first, kLeftCell);
        // With 11 cells, first runs 0, 2, 4, 6, 8, 10 and gives six rows. In the last one first +
        // 1 is 11, so the right side stays empty and knifeItems is not read past the cells.
        if (first + 1 < kKnifeCells) addKnifeCell(row, first + 1, kRightCell);
    }
}

// Builds one cell in layers: the touch mask, the knife's tile on it, then the equipped mark or the
// lock on top. The touch listener comes last, so that a locked knife can leave before getting one.
void ShopSubView::addKnifeCell(Node* row, int i, float x) {
    const shopItem& knife = GS->knifeItems[i];
    // The mask is invisible; it only takes the touches for the tile it carries.
    CustomButton* cell = CustomButton::createButton("Shop_slot_mask.png", "Shop_slot_mask.png", "",
                                                    ui::Widget::TextureResType::PLIST);
    // Without a button this half of the row stays blank and knifeCells[i] remains null.
    if (!cell) return;
    cell->setAnchorPoint(Vec2::ZERO);
    cell->setPositionM(Vec2(x, 0));
    cell->setOpacity(0);
    row->addChild(cell);
    // Stored before the lock test, so locked knives are found in knifeCells too.
    knifeCells[i] = cell;

    ShopItem* tile = ShopItem::createSprite(knife);
    if (tile) {
        tile->setAnchorPoint(Vec2::ZERO);
        tile->setPosition(0, 0);
        cell->addChild(tile);
    }
    // The marks go on the tile when there is one, and directly on the cell otherwise, so the
    // equipped and lock signs do not depend on the tile's picture.
    Node* on = tile ? static_cast<Node*>(tile) : cell;

    // The equipped mark only while the knife can still be used.
    if (GS->saveBlock.knifeIndex == i && knife.usesLeft > 0) {
        uikit::placedFrame(on, "Shop_slot_equip.png", Vec2::ZERO, Vec2::ZERO);
        uikit::placedFrame(on, "text_equip.png", Vec2::ZERO, Vec2::ZERO);
    }

    // Locked: the player's level is too low to buy it, and there are no uses left to play it.
    // A locked cell answers no touch.
    if (GS->userLevel < knife.levelNeeded && knife.usesLeft < 1) {
        uikit::placedFrame(on, "shop_lock_bg.png", Vec2::ZERO, Vec2::ZERO);
        uikit::placedFrame(on, "channel_level_text.png", Vec2::ZERO, Vec2(19, 65))->setScale(0.7f);
        if (NumberSprite* level = NumberSprite::createSprite()) {
            level->setScale(0.5f);
            level->setAnchorPoint(Vec2(0.5f, 0));
            level->setPosition(48, 80);
            level->setData(NumberChannelReward, 2, static_cast<uint32_t>(knife.levelNeeded), true);
            on->addChild(level);
        }
        return;
    }
    cell->addTouchEventListener(
        [this](Ref* sender, ui::Widget::TouchEventType type) { touchEvent(sender, type); });
    cell->setPressedActionEnabled(true);
    // touchEvent reads the knife back from this tag, so it must be the index into knifeItems.
    cell->setTag(i);
}

void ShopSubView::touchEvent(Ref* sender, ui::Widget::TouchEventType type) {
    if (type != ui::Widget::TouchEventType::ENDED) return;
    auto* cell = dynamic_cast<Node*>(sender);
    if (!cell) return;
    int i = cell->getTag();
    // The tag is about to index knifeItems, so a sender whose tag is not a cell number is ignored.
    if (i < 0 || i >= kKnifeCells) return;
    selectedIndex = i;
    // A price other than 0 means the knife has to be bought first; price 0 is what marks it as
    // owned here.
    if (GS->knifeItems[i].price != 0) {
        GS->setPopup(PopupBuyKnife);  // its OK buys the knife, and the reply equips it
        return;
    }
    // Owned: equipped and saved at once, and the page closes.
    GS->setKnife(1, i);
    // The index must be in saveBlock before saveData runs, or the previous knife would be the one
    // saved.
    GS->saveBlock.knifeIndex = i;
    GS->saveData();
    // The page closes through the back-key handler, so the screen stack entry made in setData is
    // taken off the same way as by a real key press.
    GS->onKeyReleased(KeyCode::Back, nullptr);
}
