/*
 * Shows the shop's hub of seven doors and passes each touch on to the scene or the lobby. setData
 * makes one button per entry of kDoorLooks under hubNode, and the entry's tag is what touchEvent
 * switches on. Five doors open a page through openPage, which hides this view; the special and
 * free-charge doors call the scene and leave the hub showing.
 */
#include "economy/ShopMainView.h"

#include "lobby/MainView.h"
#include "scene/GameScene.h"
#include "ui/CustomButton.h"
#include "ui/PopupView.h"

using namespace engine;

namespace {

struct DoorLook {
    int tag;
    const char* frame;
    Vec2 corner;  // bottom-left
};

// The order here is the order of doors[]. Raising kDoors without adding an entry still compiles,
// but leaves a last entry with a null frame name for setData to use.
constexpr DoorLook kDoorLooks[ShopMainView::kDoors] = {
    {ShopMainView::DoorSpecial, "Shop_btn_special.png", Vec2(128, 744)},
    {ShopMainView::DoorKnives, "Shop_btn_knife.png", Vec2(366, 744)},
    {ShopMainView::DoorEnergy, "Shop_btn_energy.png", Vec2(9, 539)},
    {ShopMainView::DoorCoins, "Shop_btn_coin.png", Vec2(247, 539)},
    {ShopMainView::DoorGems, "Shop_btn_gem.png", Vec2(485, 539)},
    {ShopMainView::DoorFreeCharge, "Shop_btn_freecoin.png", Vec2(128, 333)},
    {ShopMainView::DoorLucky, "Shop_btn_lucky.png", Vec2(366, 333)},
};

}  // namespace

ShopMainView* ShopMainView::createView() {
    auto* v = new ShopMainView();
    return engine::autoreleasedOrNull(v, v->init());
}

ShopMainView::~ShopMainView() = default;

void ShopMainView::setData() {
    hubNode = Node::create();
    hubNode->setContentSize(Size(720, 1280));
    hubNode->setAnchorPoint(Vec2::ZERO);
    hubNode->setPosition(0, 0);
    addChild(hubNode);
    for (int i = 0; i < kDoors; ++i) {
        const DoorLook& look = kDoorLooks[i];
        doors[i] = CustomButton::createFrameButton(
            look.frame, Vec2::ZERO, look.corner, look.tag,
            [this](Ref* sender, ui::Widget::TouchEventType type) { touchEvent(sender, type); }, hubNode);
    }
}

void ShopMainView::setShopViewState(int state) {
    GS->setSlotScreen(state);
    // This touches hubNode's own visibility, while openPage hides the whole view. The two are
    // separate: showing hubNode here does not bring back a view that openPage has hidden.
    if (state == ScreenShop && hubNode) hubNode->setVisible(true);
}

void ShopMainView::touchEvent(Ref* sender, ui::Widget::TouchEventType type) {
    if (type != ui::Widget::TouchEventType::ENDED) return;
    auto* door = dynamic_cast<Node*>(sender);
    if (!door) return;
    switch (door->getTag()) {
        case DoorSpecial:
            // No page is opened at this point; the touch just asks the scene for the special list.
            GS->doGetSpecialList();
            break;
        case DoorKnives:
            openPage(ScreenShopKnife);
            break;
        case DoorEnergy:
            openPage(ScreenShopEnergy);
            break;
        case DoorCoins:
            openPage(ScreenShopCoin);
            break;
        case DoorGems:
            openPage(ScreenShopGem);
            break;
        case DoorFreeCharge:
            GS->setPopup(PopupFreeCharge);
            break;
        case DoorLucky:
            openPage(ScreenLucky);
            break;
        default:
            break;
    }
}

void ShopMainView::openPage(int page) {
    MainView* main = GS->mainView;
    // Tested before anything changes, so without a lobby view the hub stays visible and its doors
    // can still be used.
    if (!main) return;
    main->setHomeBtn(0);
    main->createShopSubView(page);
    // Hides the view along with hubNode and all the doors, once the lobby has been told to make
    // the page.
    setVisible(false);
}
