#include "economy/RankView.h"

#include "scene/NotBuiltYet.h"

RankView* RankView::createView() {
    auto* v = new RankView();
    return engine::autoreleasedOrNull(v, v->init());
}

void RankView::setData() {
    QUILLET_NOT_BUILT_YET();
}
