#include "match/PlayerView.h"

#include "scene/NotBuiltYet.h"

PlayerView* PlayerView::createView() {
    auto* v = new PlayerView();
    return engine::autoreleasedOrNull(v, v->init());
}

void PlayerView::setData() {
    QUILLET_NOT_BUILT_YET();
}
void PlayerView::setWinCount(int, int, float) {
    QUILLET_NOT_BUILT_YET();
}
void PlayerView::setTurn(int) {
    QUILLET_NOT_BUILT_YET();
}
