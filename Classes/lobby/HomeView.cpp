#include "lobby/HomeView.h"

HomeView* HomeView::createView() {
    auto* v = new HomeView();
    if (!v->init()) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

void HomeView::setData() {}

void HomeView::checkQuest() {}

void HomeView::setChannel() {}

void HomeView::createMatchView(int, int) {}
