// The lobby shell: the top bar with the balances (each a shortcut into its shop page) and the
// options button, the bottom tab menu (Home or Back, Shop, Ranking, more games), and the lobby's
// screens, which it owns. Five are made once by setData and switched by showing and hiding (home,
// shop hub, shop pages, wheel, offers); the others are made when they open and added last, above
// the bars. Built once on the title tap as a child of the background; lives for the whole run.
//
// Which screen is current is what the scene's screen stack says; the tabs' look is only visual.
// A pointer to an on-demand screen is null whenever that screen is not a child of the lobby: the
// lobby forgets a screen the moment it is removed, whoever removes it.
#pragma once

#include "engine/Menu.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/Widget.h"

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
class NumberSprite;
class CustomButton;
class ScreenClosers;

class MainView : public engine::Node {
  public:
    static MainView* createView();
    const char* getDescription() const override { return "MainView"; }
    // The close steps of the tab screens (shop hub, rankings, more games), the on-demand screens
    // (profile, daily bonus, options, quests) and the shop pages.
    static void registerScreens(ScreenClosers& closers);

    // Builds the lobby: the five screens (hidden), the top bar, the tab bar, then the Home tab,
    // and ScreenHome in place of the top of the screen stack.
    void setData();
    void menuHomeCallback(engine::Ref* sender);
    void menuBackCallback(engine::Ref* sender);
    void menuShopCallback(engine::Ref* sender);
    void menuRankCallback(engine::Ref* sender);
    void menuSnsCallback(engine::Ref* sender);
    void menuEnergyCallback(engine::Ref* sender);
    void menuCoinCallback(engine::Ref* sender);
    void menuGemCallback(engine::Ref* sender);
    // The options button (tag 1), on touch-ended only.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    // Opens shop page id: 21..24 the packs and knives, 25 the wheel, 26 the offers; other ids
    // do nothing.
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
    // The bars slide back in, or out of the screen, in 0.2 s; a move started while another
    // runs replaces it, and each ends exactly at its place.
    void showMenu();
    void hideMenu();
    // Every tab gets its own look back, then the marked tab shows its selected picture for good.
    void markTab(engine::MenuItemSprite* tab);

    // After a match or matchmaking: the channel pages again, no matchmaking screen, the bars back.
    void returnToChannels();
    // The home panel's nickname label shows name.
    void showNickname(const char* name);

    // A removed screen is forgotten at once (see the header comment).
    void removeChild(engine::Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    engine::Sprite* topBar = nullptr;
    engine::Sprite* bottomBar = nullptr;
    engine::MenuItemSprite* energyItem = nullptr;
    engine::MenuItemSprite* coinItem = nullptr;
    engine::MenuItemSprite* gemItem = nullptr;
    NumberSprite* energyNumber = nullptr;
    NumberSprite* coinNumber = nullptr;
    NumberSprite* gemNumber = nullptr;
    CustomButton* optionButton = nullptr;
    engine::MenuItemSprite* homeTabItem = nullptr;
    engine::MenuItemSprite* backTabItem = nullptr;
    engine::MenuItemSprite* shopTabItem = nullptr;
    engine::MenuItemSprite* rankTabItem = nullptr;
    engine::MenuItemSprite* anotherTabItem = nullptr;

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
    void buildTopBar();
    void buildBottomBar();
    // The energy, coin and gem counters: a ranking or more-games screen on top is closed first
    // (removed and popped), then the shop page opens.
    void openShopPageFromCounter(int page);
    // Hides the five screens made up front.
    void hideScreens();
    // Clears every screen pointer that names child.
    void forget(engine::Node* child);
    void slideBars(const engine::Vec2& top, const engine::Vec2& bottom);
};
