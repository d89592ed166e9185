#include "economy/ShopSubView.h"

#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

ShopSubView* ShopSubView::createView() {
    auto* v = new ShopSubView();
    return engine::autoreleasedOrNull(v, v->init());
}

void ShopSubView::setData(int page) {
    GS->setShopScreen(page);
    // The page's goods are drawn here once the shop is built.
    QUILLET_NOT_BUILT_YET();
}
