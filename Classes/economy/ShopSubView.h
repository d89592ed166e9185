// The shop pages: energy, coin and gem packs, and the knife list with its locks and uses.
//
// One view, made once by the lobby and rebuilt from the catalogues each time a page opens, so a
// purchase or an equip shows at the next opening. Nothing is bought here: a pack or a priced knife
// opens its confirmation popup, whose OK sends the purchase with selectedIndex. Touching a knife
// the player owns equips it and closes the page. The page is recorded on the screen stack by the
// shop rule: it replaces a shop page (or the wheel, or the offers) on top and is pushed over
// anything else, so moving between pages never stacks them.
#pragma once

#include "engine/Menu.h"
#include "engine/Node.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"

class CustomButton;

class ShopSubView : public engine::Node {
  public:
    static constexpr int kKnifeCells = 11;  // knives 0..10, two to a row

    static ShopSubView* createView();
    ~ShopSubView() override;
    const char* getDescription() const override { return "ShopSubView"; }

    // Shows page 21 (energy), 22 (coins), 23 (gems) or 24 (knives) and records it on the stack.
    // Any other page gets only the header.
    void setData(int page);

    // The pack tiles, in catalogue order (largest pack first): each selects its pack (k - 1) and
    // opens the page's purchase popup.
    void menuEnergy1Callback(engine::Ref* sender);
    void menuEnergy2Callback(engine::Ref* sender);
    void menuEnergy3Callback(engine::Ref* sender);
    void menuEnergy4Callback(engine::Ref* sender);
    void menuCoin1Callback(engine::Ref* sender);
    void menuCoin2Callback(engine::Ref* sender);
    void menuCoin3Callback(engine::Ref* sender);
    void menuCoin4Callback(engine::Ref* sender);
    void menuCoin5Callback(engine::Ref* sender);
    void menuCoin6Callback(engine::Ref* sender);
    void menuGem1Callback(engine::Ref* sender);
    void menuGem2Callback(engine::Ref* sender);
    void menuGem3Callback(engine::Ref* sender);
    void menuGem4Callback(engine::Ref* sender);
    void menuGem5Callback(engine::Ref* sender);
    void menuGem6Callback(engine::Ref* sender);
    // The knife cells (tag = knife index), on touch-ended only.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    int page = 0;      // the ScreenId shown, 21..24
    int pageKind = 0;  // 0 energy, 1 coins, 2 gems, 3 knives
    int selectedIndex = 0;
    // The current page's pieces; null when another page (or none) is shown.
    engine::MenuItemSprite* energyTiles[4] = {};
    engine::MenuItemSprite* coinTiles[6] = {};
    engine::MenuItemSprite* gemTiles[6] = {};
    engine::ui::ListView* knifeList = nullptr;
    CustomButton* knifeCells[kKnifeCells] = {};

  private:
    void clearPieces();
    void buildPackPage(int kind);
    void buildKnifePage();
    void addKnifeCell(engine::Node* row, int knife, float x);
    // Pack k (from 1) of the current page: selected, and its purchase popup opened.
    void choosePack(int k, int popupCode);
};
