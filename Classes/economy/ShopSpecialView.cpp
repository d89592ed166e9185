#include "economy/ShopSpecialView.h"

ShopSpecialView* ShopSpecialView::createView() {
    auto* v = new ShopSpecialView();
    return engine::autoreleasedOrNull(v, v->init());
}
