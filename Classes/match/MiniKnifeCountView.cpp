#include "match/MiniKnifeCountView.h"

MiniKnifeCountView* MiniKnifeCountView::createView() {
    auto* v = new MiniKnifeCountView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

void MiniKnifeCountView::setData() {}

void MiniKnifeCountView::setKnikeMax(int) {}

void MiniKnifeCountView::setKnifeCount(int) {}
