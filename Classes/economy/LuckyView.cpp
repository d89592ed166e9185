#include "economy/LuckyView.h"

#include "scene/NotBuiltYet.h"

LuckyView* LuckyView::createView() {
    auto* v = new LuckyView();
    return engine::autoreleasedOrNull(v, v->init());
}

void LuckyView::setData() {
    QUILLET_NOT_BUILT_YET();
}

void LuckyView::menuFreeCallback(engine::Ref*) {
    QUILLET_NOT_BUILT_YET();
}

void LuckyView::spinStart() {
    QUILLET_NOT_BUILT_YET();
}
