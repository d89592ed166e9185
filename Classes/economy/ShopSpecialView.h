// The special offers: one tile per offer of the web API's last accepted reply, in the reply's
// order, in a list under the header. Touching a tile selects its offer and asks whether to buy it
// (the purchase popup's OK sends selectedIndex). Made once by the lobby and rebuilt by setData
// (at the lobby's build and each time the offers reply opens the screen): nothing of an older
// reply stays.
#pragma once

#include "engine/Node.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"

class ShopSpecialView : public engine::Node {
  public:
    // The most offers a reply can hold (GameScene::specialItems).
    static constexpr int kMaxOffers = 10;

    static ShopSpecialView* createView();
    ~ShopSpecialView() override;
    const char* getDescription() const override { return "ShopSpecialView"; }
    // Builds the screen from specialItems and specialCount (a count outside 0..10 is held there).
    void setData();
    // The tiles (tag = the offer's index), on touch-ended only.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    int selectedIndex = 0;  // the index of the offer last touched
    engine::ui::ListView* listView = nullptr;

};
