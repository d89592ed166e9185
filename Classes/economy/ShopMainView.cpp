#include "economy/ShopMainView.h"

ShopMainView* ShopMainView::createView() {
    auto* v = new ShopMainView();
    return engine::autoreleasedOrNull(v, v->init());
}
