#include "lobby/TitleView.h"

TitleView* TitleView::createView() {
    auto* v = new TitleView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

void TitleView::setData() {
}
