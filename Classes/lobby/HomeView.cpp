#include "lobby/HomeView.h"

HomeView* HomeView::createView() {
    auto* v = new HomeView();
    return engine::autoreleasedOrNull(v, v->init());
}

void HomeView::setData() {}

void HomeView::checkQuest() {}

void HomeView::setChannel() {}

void HomeView::createMatchView(int, int) {}
