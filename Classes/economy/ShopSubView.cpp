#include "economy/ShopSubView.h"

ShopSubView* ShopSubView::createView() {
    auto* v = new ShopSubView();
    return engine::autoreleasedOrNull(v, v->init());
}
