#include "match/MiniKnifeCountView.h"

#include "scene/NotBuiltYet.h"

MiniKnifeCountView* MiniKnifeCountView::createView() {
    auto* v = new MiniKnifeCountView();
    return engine::autoreleasedOrNull(v, v->init());
}

void MiniKnifeCountView::setData() {
    QUILLET_NOT_BUILT_YET();
}
void MiniKnifeCountView::setKnikeMax(int) {
    QUILLET_NOT_BUILT_YET();
}
void MiniKnifeCountView::setKnifeCount(int) {
    QUILLET_NOT_BUILT_YET();
}
