#include "match/PlayerView.h"

PlayerView* PlayerView::createView() {
    auto* v = new PlayerView();
    return engine::autoreleasedOrNull(v, v->init());
}

void PlayerView::setData() {}

void PlayerView::setWinCount(int, int, float) {}

void PlayerView::setTurn(int) {}
