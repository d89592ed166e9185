// Fixture of the lobby tests: the real game scene with the lobby built as the title tap builds it
// (GameScene::createMainView), the pictures that layout depends on at their real sizes, and
// readers that turn the node tree back into what a player sees.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "GameTest.h"
#include "economy/DateCheckView.h"
#include "economy/LuckyView.h"
#include "economy/QuestView.h"
#include "economy/RankView.h"
#include "economy/ShopMainView.h"
#include "economy/ShopSpecialView.h"
#include "economy/ShopSubView.h"
#include "engine/Menu.h"
#include "lobby/ChannelItem.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "lobby/MoreGamesView.h"
#include "lobby/MyInfoView.h"
#include "lobby/OptionView.h"
#include "match/MatchView.h"
#include "net/MThread.h"
#include "scene/GameSettings.h"
#include "ui/CustomButton.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"

namespace lobbytest {

using engine::Node;
using engine::Sprite;
using engine::Vec2;

// What a number widget shows, as text: "1,234,567", "x7" (its icon first).
inline std::string shown(const NumberSprite* n) {
    auto glyph = [](const Sprite* s) {
        std::string name = s->getSpriteFrameName();
        size_t cut = name.rfind('_');
        std::string g = name.substr(cut + 1, name.size() - cut - 1 - 4);  // between '_' and ".png"
        return g == "comma" ? std::string(",") : g == "dot" ? std::string(".") : g;
    };
    std::string text;
    if (n->icon->isVisible()) text += glyph(n->icon);
    for (int i = NumberSprite::kCells - 1; i >= 0; --i)
        if (n->cells[i]->isVisible()) text += glyph(n->cells[i]);
    return text;
}

// The frame a sprite or a menu item's normal picture shows.
inline std::string frameOf(const Node* n) {
    if (auto* item = dynamic_cast<const engine::MenuItemSprite*>(n)) n = item->getNormalImage();
    auto* s = dynamic_cast<const Sprite*>(n);
    return s ? s->getSpriteFrameName() : "";
}

// The direct children of parent showing this frame.
inline std::vector<Sprite*> spritesShowing(Node* parent, const std::string& frame) {
    std::vector<Sprite*> out;
    for (Node* c : parent->getChildren())
        if (auto* s = dynamic_cast<Sprite*>(c); s && s->getSpriteFrameName() == frame) out.push_back(s);
    return out;
}

class LobbyTest : public GameTest {
  public:
    // The stack-table rows act through the fixture.
    using GameFixture::popupCodes;
    using GameFixture::tapOn;

    MainView* main = nullptr;
    HomeView* home = nullptr;

    void SetUp() override {
        GameTest::SetUp();
        // Sizes from the art list, where a position or a tap depends on them.
        registerFrame("Main_Top_bg.png", 720, 1280);
        registerFrame("Main_Bottom_Shadow.png", 720, 156);
        for (const char* f : {"Main_Btn_Home.png", "Main_Btn_Home_Selected.png", "Main_Btn_Back.png",
                              "Main_Btn_Back_push.png", "Main_Btn_Shop.png", "Main_Btn_Shop_Selected.png",
                              "Main_Btn_Ranking.png", "Main_Btn_Ranking_Selected.png", "main_btn_another.png",
                              "main_btn_another_seleted.png"})
            registerFrame(f, 180, 126);
        registerFrame("Main_Top_Energy.png", 188, 60);
        registerFrame("Main_Top_Coin.png", 228, 60);
        registerFrame("Main_Top_Gem.png", 196, 60);
        registerFrame("Btn_Option.png", 70, 58);
        registerFrame("Main_Btn_Battle.png", 386, 130);
        registerFrame("Main_Btn_Practice.png", 306, 110);
        registerFrame("Shop_btn_mask.png", 336, 264);
        registerFrame("Ch_info_text.png", 484, 250);
        for (int ch = 1; ch <= 10; ++ch) registerFrame("target_" + std::to_string(ch) + ".png", 400, 400);
        registerFrame("Popup_bg.png", 646, 460);

        GS->loadingView->setVisible(false);  // up from the first frame until registration ends
        GS->dailyBlock.lastCheckDay = static_cast<int32_t>(GS->todayEnd);  // no daily bonus today
        GS->energy = 8;
        GS->coin = 1234567;
        GS->gem = 20;
        GS->userLevel = 10;
        std::snprintf(GS->myNickname, sizeof GS->myNickname, "%s", "Guest0042");
        // The online-count job, once it is real, finds no server here and ends at once.
        std::string error;
        ASSERT_TRUE(GameSettings::get().setMatchServer("127.0.0.1:1", &error)) << error;
        GS->createMainView();
        main = GS->mainView;
        ASSERT_NE(main, nullptr);
        home = main->homeView;
        ASSERT_NE(home, nullptr);
    }
    void TearDown() override {
        MThread::sharedTextureCache()->resetForTests();
        GameTest::TearDown();
    }
    void pressBack() { back(); }

    // What the online-count completion does once the counts are in: the channel pages of the
    // current mode over home.
    void openChannels() {
        GS->pushScreen(ScreenChannels);
        home->setChannel();
        home->homePanel->setVisible(false);
        home->channelPanel->setVisible(true);
        main->setHomeBtn(0);
    }
    ChannelItem* page(int index) const {
        return static_cast<ChannelItem*>(home->channelPages->getPages().at(static_cast<size_t>(index)));
    }
    // Which tab shows its selected picture as its normal one.
    std::string markedTab() const {
        std::string marked;
        const std::pair<engine::MenuItemSprite*, const char*> tabs[] = {{main->homeTabItem, "home"},
                                                                        {main->backTabItem, "back"},
                                                                        {main->shopTabItem, "shop"},
                                                                        {main->rankTabItem, "ranking"},
                                                                        {main->anotherTabItem, "more"}};
        for (const auto& [tab, name] : tabs)
            if (frameOf(tab->getNormalImage()) == frameOf(tab->getSelectedImage())) marked += name;
        return marked;
    }
    // The lobby's screens a player sees: the five made up front that are shown, then every
    // on-demand screen attached to the lobby, in child order.
    std::string screens() const {
        std::string out;
        auto add = [&](const char* name) { out += (out.empty() ? "" : " ") + std::string(name); };
        const std::pair<Node*, const char*> upFront[] = {{main->homeView, "home"},
                                                         {main->shopMainView, "hub"},
                                                         {main->shopSubView, "page"},
                                                         {main->luckyView, "wheel"},
                                                         {main->shopSpecialView, "offers"}};
        for (const auto& [view, name] : upFront)
            if (view->isVisible()) add(name);
        for (Node* c : main->getChildren()) {
            if (dynamic_cast<RankView*>(c)) add("rank");
            if (dynamic_cast<MoreGamesView*>(c)) add("more");
            if (dynamic_cast<OptionView*>(c)) add("options");
            if (dynamic_cast<MyInfoView*>(c)) add("profile");
            if (dynamic_cast<QuestView*>(c)) add("quests");
            if (dynamic_cast<DateCheckView*>(c)) add("daily");
        }
        return out;
    }
};

}  // namespace lobbytest
