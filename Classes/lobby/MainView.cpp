#include "lobby/MainView.h"

MainView* MainView::createView() {
    auto* v = new MainView();
    return engine::autoreleasedOrNull(v, v->init());
}

void MainView::setData() {}

void MainView::menuHomeCallback(engine::Ref*) {}

void MainView::menuBackCallback(engine::Ref*) {}

void MainView::menuShopCallback(engine::Ref*) {}

void MainView::menuRankCallback(engine::Ref*) {}

void MainView::menuSnsCallback(engine::Ref*) {}

void MainView::menuEnergyCallback(engine::Ref*) {}

void MainView::menuCoinCallback(engine::Ref*) {}

void MainView::menuGemCallback(engine::Ref*) {}

void MainView::createShopSubView(int) {}

void MainView::createRankView() {}

void MainView::createMoreGamesView() {}

void MainView::createOptionView() {}

void MainView::createMyInfoView() {}

void MainView::createQuestView() {}

void MainView::createDateCheckView() {}

void MainView::valueUpdate() {}

void MainView::setHomeBtn(int) {}

void MainView::showMenu() {}

void MainView::hideMenu() {}
