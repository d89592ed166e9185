#include "lobby/MoreGamesView.h"

#include "engine/Sprite.h"
#include "engine/ui/Layout.h"
#include "ui/CustomButton.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

struct Entry {
    const char* title;
    const char* icon;
    int tag;
};

// From the top of the list down.
constexpr Entry kEntries[] = {
    {"More_text_brindo.png", "more_icon_brindo.png", 30},
    {"More_text_velmar.png", "more_icon_velmar.png", 20},
    {"More_text_ostrek.png", "more_icon_ostrek.png", 10},
};

}  // namespace

MoreGamesView* MoreGamesView::createView() {
    auto* v = new MoreGamesView();
    return engine::autoreleasedOrNull(v, v->init());
}

MoreGamesView::~MoreGamesView() = default;

void MoreGamesView::setData() {
    setContentSize(Size(720, 1280));

    for (const char* frame : {"Section_bg.png", "More_text_MoreGame.png"}) {
        Sprite* header = uikit::frameSprite(frame);
        header->setAnchorPoint(Vec2::ZERO);
        header->setPosition(0, 1133);
        addChild(header);
    }

    // From just above the tab bar up to the header; the three entries (990 px) fit without a scroll.
    listView = uikit::verticalList(Vec2(0, 126), Size(720, 1007));
    addChild(listView);

    for (const Entry& e : kEntries) {
        ui::Layout* item = ui::Layout::create();
        item->setContentSize(Size(720, 330));
        item->setAnchorPoint(Vec2::ZERO);
        item->setPosition(0, 0);
        listView->pushBackCustomItem(item);

        Sprite* title = uikit::frameSprite(e.title);
        title->setAnchorPoint(Vec2::ZERO);
        title->setPosition(0, 0);
        item->addChild(title);

        CustomButton::createFrameButton(
            e.icon, Vec2(0.5f, 0), Vec2(360, 0), e.tag,
            [this](Ref* sender, ui::Widget::TouchEventType type) { touchEvent(sender, type); }, item);
    }
}

// The entries only show the other games; nothing opens from here.
void MoreGamesView::touchEvent(Ref*, ui::Widget::TouchEventType) {}
