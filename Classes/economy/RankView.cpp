/*
 * Builds the rankings screen from data the scene already holds and refills its list when a tab is
 * touched. setData places the pictures, the player's own block, the two tabs and an empty list,
 * then calls setRankData to fill it. rankTab is the state they share: a tab callback sets it
 * first, because markTabs and setRankData both read it. GS must be set before either setData or
 * setRankData builds anything.
 */
#include "economy/RankView.h"

#include <vector>

#include "economy/RankInfo.h"
#include "economy/RankItem.h"
#include "engine/ui/Layout.h"
#include "scene/GameScene.h"
#include "ui/NumberSprite.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

// The list and its background are added after the tabs with the default order; the higher value
// keeps the tabs drawn above them.
constexpr int kTabsZ = 100;

void place(Node* parent, const char* frame, const Vec2& at) {
    Sprite* s = uikit::frameSprite(frame);
    s->setAnchorPoint(Vec2::ZERO);
    s->setPosition(at);
    parent->addChild(s);
}

}  // namespace

RankView* RankView::createView() {
    auto* v = new RankView();
    return engine::autoreleasedOrNull(v, v->init());
}

RankView::~RankView() = default;

void RankView::setData() {
    rankTab = kNational;
    setContentSize(Size(720, 1280));

    place(this, "Section_bg.png", Vec2(0, 1090));
    place(this, "Selection_text_ranking.png", Vec2(0, 1090));
    place(this, "My_ranking_bg.png", Vec2(0, 0));

    // The player's own block.
    RankItem::addFlag(this, GS->countryCode.c_str(), Vec2(28, 948));
    RankItem::addPlace(this, GS->myRankNational, false, Vec2(88, 964));
    RankItem::addPlace(this, GS->myRankWorld, true, Vec2(690, 964));
    RankItem::addAvatar(this, Vec2(210, 945));
    RankItem::addNickname(this, GS->myNickname, Vec2(275, 961));

    // These starting pictures are the ones markTabs gives for the national tab. setData does not
    // call markTabs, so a change of pictures has to be made in both places.
    nationalTab = MenuItemSprite::create(uikit::frameSprite("btn_national_selected.png"),
                                         uikit::frameSprite("btn_national.png"),
                                         [this](Ref* sender) { menuNationalCallback(sender); });
    nationalTab->setAnchorPoint(Vec2::ZERO);
    nationalTab->setPosition(13, 823);
    worldTab = MenuItemSprite::create(uikit::frameSprite("btn_world.png"),
                                      uikit::frameSprite("btn_world_selected.png"),
                                      [this](Ref* sender) { menuWorldCallback(sender); });
    worldTab->setAnchorPoint(Vec2::ZERO);
    worldTab->setPosition(366, 823);
    Menu* tabs = Menu::create(nationalTab, worldTab);
    tabs->setPosition(0, 0);
    addChild(tabs, kTabsZ);

    place(this, "Ranking_list_bg.png", Vec2(0, 0));
    place(this, "Ranking_text_list.png", Vec2(0, 0));

    rankList = uikit::verticalList(Vec2(0, 126), Size(720, 633));
    addChild(rankList);

    setRankData();
}

void RankView::setRankData() {
    // There is no list until setData has made one, so an earlier call does nothing.
    if (!rankList) return;
    rankList->removeAllItems();
    const Vector<RankInfo>& rows = rankTab == kNational ? GS->rankNational : GS->rankWorld;
    // Up to a thousand rows: handed to the list in one call, so it is laid out once.
    std::vector<ui::Widget*> slots;
    slots.reserve(rows.size());
    RankItem::ListPieces pieces;          // many rows share a country, all the same pictures
    // digits is not passed to anything below, so it can act just by being alive; it has to stay
    // declared ahead of the loop.
    NumberSprite::SharedPictures digits;  // and the same digits
    for (RankInfo* info : rows) {
        RankItem* row = RankItem::createSprite(info, &pieces);
        // Tested before the slot is made, so a row that could not be built leaves no gap in the
        // list.
        if (!row) continue;
        ui::Layout* slot = ui::Layout::create();
        // The list takes widgets and the row is a sprite, so a layout wraps it. Its 720 by 72 area
        // also makes the spacing: the row sits 16 from the left and 6 from the bottom.
        slot->setContentSize(Size(720, 72));
        slot->setPosition(0, 0);
        row->setAnchorPoint(Vec2::ZERO);
        row->setPosition(16, 6);
        slot->addChild(row);
        slots.push_back(slot);
    }
    rankList->pushBackCustomItems(slots);
}

void RankView::markTabs() {
    bool national = rankTab == kNational;
    // The picture shown while a tab is pressed is the opposite of its resting one, so both images
    // change on both tabs.
    nationalTab->setNormalImage(
        uikit::frameSprite(national ? "btn_national_selected.png" : "btn_national.png"));
    nationalTab->setSelectedImage(
        uikit::frameSprite(national ? "btn_national.png" : "btn_national_selected.png"));
    worldTab->setNormalImage(uikit::frameSprite(national ? "btn_world.png" : "btn_world_selected.png"));
    worldTab->setSelectedImage(uikit::frameSprite(national ? "btn_world_selected.png" : "btn_world.png"));
}

void RankView::menuNationalCallback(Ref*) {
    // Touching the tab that is already open is not filtered out; the list is simply rebuilt from
    // the scene's current rows.
    rankTab = kNational;
    if (nationalTab && worldTab) markTabs();
    setRankData();
}

void RankView::menuWorldCallback(Ref*) {
    rankTab = kWorld;
    if (nationalTab && worldTab) markTabs();
    setRankData();
}
