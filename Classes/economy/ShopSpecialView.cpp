/*
 * Builds the scrolling list of special offers and turns a touch on one into a purchase question.
 * setData throws away the old children and makes one row per offer held by the game scene; in each
 * row an invisible button tagged with the offer's index carries the visible tile. A finished touch
 * copies that tag into selectedIndex and only then opens the popup, so the choice is in place
 * before the question appears.
 */
#include "economy/ShopSpecialView.h"

#include <algorithm>

#include "economy/ShopSpecialItem.h"
#include "engine/Sprite.h"
#include "engine/ui/Layout.h"
#include "scene/GameScene.h"
#include "ui/CustomButton.h"
#include "ui/PopupView.h"
#include "ui/UiKit.h"

using namespace engine;

ShopSpecialView* ShopSpecialView::createView() {
    auto* v = new ShopSpecialView();
    return engine::autoreleasedOrNull(v, v->init());
}

ShopSpecialView::~ShopSpecialView() = default;

void ShopSpecialView::setData() {
    removeAllChildrenWithCleanup(true);
    // The old list was one of the children just removed, so the pointer must not outlive it.
    listView = nullptr;
    setContentSize(Size(720, 1280));

    for (const char* frame : {"Section_bg.png", "special_text_special.png"}) {
        Sprite* header = uikit::frameSprite(frame);
        header->setAnchorPoint(Vec2::ZERO);
        header->setPosition(0, 1090);
        addChild(header);
    }

    listView = uikit::verticalList(Vec2(0, 126), Size(720, 964));
    addChild(listView);

    // A count of 12 draws offers 0 to 9 and a count of -1 draws none, which keeps the loop inside
    // specialItems.
    int count = std::clamp(GS->specialCount, 0, kMaxOffers);
    for (int i = 0; i < count; ++i) {
        const specialItem& offer = GS->specialItems[i];
        ui::Layout* row = ui::Layout::create();
        row->setAnchorPoint(Vec2::ZERO);
        row->setPosition(0, 0);
        row->setContentSize(Size(720, 295));
        listView->pushBackCustomItem(row);

        // The mask is invisible; it only takes the touches for the tile it carries.
        CustomButton* button = CustomButton::createButton("special_mask.png", "special_mask.png", "",
                                                          ui::Widget::TextureResType::PLIST);
        // The row is already in the list, so a failed button leaves an empty row 295 high.
        if (!button) continue;
        button->setAnchorPoint(Vec2::ZERO);
        button->setPositionM(Vec2(19, 0));
        button->setOpacity(0);
        button->addTouchEventListener(
            [this](Ref* sender, ui::Widget::TouchEventType type) { touchEvent(sender, type); });
        button->setPressedActionEnabled(false);
        // The tag is the offer's own index, not the loop counter i, so the two may differ.
        button->setTag(offer.index);

        if (ShopSpecialItem* tile = ShopSpecialItem::createSprite()) {
            tile->setDate(offer);
            tile->setAnchorPoint(Vec2::ZERO);
            tile->setPosition(0, 0);
            button->addChild(tile);
        }
        row->addChild(button);
    }
}

void ShopSpecialView::touchEvent(Ref* sender, ui::Widget::TouchEventType type) {
    if (type != ui::Widget::TouchEventType::ENDED) return;
    auto* tile = dynamic_cast<Node*>(sender);
    if (!tile) return;
    selectedIndex = tile->getTag();
    GS->setPopup(PopupBuyItem);
}
