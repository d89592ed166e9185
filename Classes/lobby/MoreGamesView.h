// The list of further games behind the lobby's fourth tab: a header and a vertical list of three
// fixed entries (title picture and icon). The icons are buttons that do nothing. Not modal: the
// lobby's bars stay usable around it. Opened by the lobby shell (ScreenMoreGames by the slot rule);
// removed by the back key, and without a pop by the Shop tab and the ranking reply.
#pragma once

#include "engine/Node.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"

class MoreGamesView : public engine::Node {
  public:
    static MoreGamesView* createView();
    ~MoreGamesView() override;
    const char* getDescription() const override { return "MoreGamesView"; }

    void setData();
    // Bound to the icons; tapping one changes nothing.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    engine::ui::ListView* listView = nullptr;

  private:
    MoreGamesView() = default;
};
