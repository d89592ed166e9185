// MainView: the screen is built by a later part of the game; this declares what the rest of
// the game already calls.
#pragma once

#include "engine/Node.h"

class HomeView;
class ShopMainView;
class ShopSubView;
class MyInfoView;
class PopupView;
class DateCheckView;
class LuckyView;
class OptionView;
class ShopSpecialView;
class RankView;
class QuestView;
class MoreGamesView;

class MainView : public engine::Node {
  public:
    static MainView* createView();
    void setData();
    void menuHomeCallback(engine::Ref* sender);
    void menuBackCallback(engine::Ref* sender);
    void menuShopCallback(engine::Ref* sender);
    void menuRankCallback(engine::Ref* sender);
    void menuSnsCallback(engine::Ref* sender);
    void menuEnergyCallback(engine::Ref* sender);
    void menuCoinCallback(engine::Ref* sender);
    void menuGemCallback(engine::Ref* sender);
    void createShopSubView(int id);
    void createRankView();
    void createMoreGamesView();
    void createOptionView();
    void createMyInfoView();
    void createQuestView();
    void createDateCheckView();
    void valueUpdate();
    void setHomeBtn(int home);
    void showMenu();
    void hideMenu();

    HomeView* homeView = nullptr;
    ShopMainView* shopMainView = nullptr;
    ShopSubView* shopSubView = nullptr;
    MyInfoView* myInfoView = nullptr;
    PopupView* popupView = nullptr;
    DateCheckView* dateCheckView = nullptr;
    LuckyView* luckyView = nullptr;
    OptionView* optionView = nullptr;
    ShopSpecialView* shopSpecialView = nullptr;
    RankView* rankView = nullptr;
    QuestView* questView = nullptr;
    MoreGamesView* moreGamesView = nullptr;
};
