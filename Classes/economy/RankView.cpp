#include "economy/RankView.h"

RankView* RankView::createView() {
    auto* v = new RankView();
    return engine::autoreleasedOrNull(v, v->init());
}
