// The lobby shell: the top bar with the balances and the options button, the bottom tab menu, and
// the lobby's screens, which it owns (five made once and switched by showing and hiding, the others
// created when they open). Every lobby screen reaches the others through the scene's mainView.
//
// Not built yet: the bars, the tabs and the screens' contents. The bodies that are still empty say
// so in the log; what works is the part the back key and the match rely on (closing the tab, shop
// and on-demand screens, returning from a match).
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
class ScreenClosers;

class MainView : public engine::Node {
  public:
    static MainView* createView();
    const char* getDescription() const override { return "MainView"; }
    // The close steps of the tab screens (shop hub, rankings, more games), the on-demand screens
    // (profile, daily bonus, options, quests) and the shop pages.
    static void registerScreens(ScreenClosers& closers);

    void setData();
    void menuHomeCallback(engine::Ref* sender);
    void menuBackCallback(engine::Ref* sender);
    void menuShopCallback(engine::Ref* sender);
    void menuRankCallback(engine::Ref* sender);
    void menuSnsCallback(engine::Ref* sender);
    void menuEnergyCallback(engine::Ref* sender);
    void menuCoinCallback(engine::Ref* sender);
    void menuGemCallback(engine::Ref* sender);
    // Opens shop page id (21..26).
    void createShopSubView(int id);
    void createRankView();
    void createMoreGamesView();
    void createOptionView();
    void createMyInfoView();
    void createQuestView();
    void createDateCheckView();
    // Redraws the three balances.
    void valueUpdate();
    // 1 shows the Home tab and hides Back; any other value the other way round.
    void setHomeBtn(int home);
    void showMenu();
    void hideMenu();

    // After a match or matchmaking: the channel pages again, no matchmaking screen, the bars back.
    void returnToChannels();
    // The home panel's nickname label shows name.
    void showNickname(const char* name);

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

  private:
    MainView() = default;
};
