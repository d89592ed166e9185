// The shop hub: seven big buttons, the doors to the special offers, the knife, energy, coin and
// gem pages, the free-charge popup and the lucky wheel. Made once by the lobby, which shows it
// from the Shop tab; a page opened here hides the hub until the back key shows it again.
#pragma once

#include "engine/Node.h"
#include "engine/ui/Widget.h"

class CustomButton;

class ShopMainView : public engine::Node {
  public:
    // The buttons' tags.
    enum Door {
        DoorSpecial = 10,
        DoorKnives = 20,
        DoorEnergy = 30,
        DoorCoins = 40,
        DoorGems = 50,
        DoorFreeCharge = 60,
        DoorLucky = 70,
    };
    static constexpr int kDoors = 7;

    static ShopMainView* createView();
    ~ShopMainView() override;
    const char* getDescription() const override { return "ShopMainView"; }
    // Builds the hub's buttons (once, by the lobby).
    void setData();
    // Records the shop in the tab slot of the screen stack (above home, or above the channel
    // pages when they are open; whatever stood above goes); state 2 (ScreenShop) also shows the hub.
    void setShopViewState(int state);
    // The hub's buttons, on touch-ended only. The offers door only asks for the offers: their
    // screen opens when the reply has come.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    engine::Node* hubNode = nullptr;
    CustomButton* doors[kDoors] = {};  // in tag order

  private:
    void openPage(int page);
};
