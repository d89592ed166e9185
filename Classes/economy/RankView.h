// The rankings screen (ScreenRank): the player's own national and world places above one of two
// lists, the national ranking (the tab it opens on) or the world ranking. The rows come from the
// scene's rankNational and rankWorld, in the order the server sent them; switching tabs rebuilds
// the list from them and asks the server for nothing. Not modal: the lobby's bars stay usable.
//
// Made afresh by the lobby for each ranking reply that asks for it (MainView::createRankView);
// removed by the back key, and without a pop by the Shop and more-games tabs.
#pragma once

#include "engine/Menu.h"
#include "engine/Node.h"
#include "engine/ui/ScrollView.h"

class RankView : public engine::Node {
  public:
    static constexpr int kNational = 1;
    static constexpr int kWorld = 2;

    static RankView* createView();
    ~RankView() override;
    const char* getDescription() const override { return "RankView"; }

    // Builds the screen on the national tab.
    void setData();
    // Rebuilds the list for rankTab.
    void setRankData();
    // The tabs; the sender is ignored.
    void menuNationalCallback(engine::Ref* sender);
    void menuWorldCallback(engine::Ref* sender);

    int rankTab = kNational;
    engine::MenuItemSprite* nationalTab = nullptr;
    engine::MenuItemSprite* worldTab = nullptr;
    engine::ui::ListView* rankList = nullptr;

  private:
    RankView() = default;
    // Gives each tab its look: the current tab shows its selected picture.
    void markTabs();
};
