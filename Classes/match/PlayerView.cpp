#include "match/PlayerView.h"

PlayerView* PlayerView::createView() {
    auto* v = new PlayerView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

void PlayerView::setData() {}

void PlayerView::setWinCount(int, int, float) {}

void PlayerView::setTurn(int) {}
