#include "economy/ShopMainView.h"

#include "scene/GameScene.h"
#include "scene/NotBuiltYet.h"

ShopMainView* ShopMainView::createView() {
    auto* v = new ShopMainView();
    return engine::autoreleasedOrNull(v, v->init());
}

void ShopMainView::setData() {
    QUILLET_NOT_BUILT_YET();
}

void ShopMainView::setShopViewState(int state) {
    GS->setSlotScreen(state);
    // The hub's own node shows for state 2 once the hub is built.
    QUILLET_NOT_BUILT_YET();
}
