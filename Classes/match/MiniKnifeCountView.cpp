#include "match/MiniKnifeCountView.h"

MiniKnifeCountView* MiniKnifeCountView::createView() {
    auto* v = new MiniKnifeCountView();
    return engine::autoreleasedOrNull(v, v->init());
}

void MiniKnifeCountView::setData() {}

void MiniKnifeCountView::setKnikeMax(int) {}

void MiniKnifeCountView::setKnifeCount(int) {}
