#include "lobby/MoreGamesView.h"

MoreGamesView* MoreGamesView::createView() {
    auto* v = new MoreGamesView();
    return engine::autoreleasedOrNull(v, v->init());
}
