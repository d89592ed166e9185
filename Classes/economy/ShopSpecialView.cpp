#include "economy/ShopSpecialView.h"

#include "scene/NotBuiltYet.h"

ShopSpecialView* ShopSpecialView::createView() {
    auto* v = new ShopSpecialView();
    return engine::autoreleasedOrNull(v, v->init());
}

void ShopSpecialView::setData() {
    QUILLET_NOT_BUILT_YET();
}
