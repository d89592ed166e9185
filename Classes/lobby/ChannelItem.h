// One page of the channel list: a 484 x 1280 layout with the channel's title, its target, and
// either the start button or, on a battle channel above the player's level, the lock with the
// level that opens it. A battle page shows the pot, the players online and the entry fee (half
// the pot); a practice page the players online and the energy one game costs.
//
// The mode (battle or practice) is the lobby home panel's battleMode, read when the page is
// built and again when its start button is touched.
#pragma once

#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"

class ChannelItem : public engine::ui::Layout {
  public:
    static ChannelItem* createView();
    const char* getDescription() const override { return "ChannelItem"; }

    // Builds the page of channel (1..10): potOrCost is the pot in coins (battle) or the energy
    // cost (practice); online is shown only; minimumLevel is read on battle pages only.
    void setData(int channel, int potOrCost, int online, int minimumLevel);
    // The start button (tag 10), on touch-ended only: a knife with no uses left, too few coins
    // for the entry fee (battle) or too little energy (practice) each raise their popup;
    // otherwise matchmaking opens. Nothing is paid here.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    int channelNumber = 0;
    int potOrCost = 0;
    int onlineUsers = 0;

  private:
    ChannelItem() = default;
};
