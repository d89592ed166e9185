/*
 * Builds one channel page of the lobby's pager and decides whether its start button may open
 * matchmaking. setData stores the channel and its amount, then draws the battle or practice layout
 * according to the home panel's battleMode. touchEvent reads the mode again and checks the knife,
 * then coins or energy, before handing the stored channel and amount to the home panel. Because
 * potOrCost means coins in one mode and energy in the other, pages must be rebuilt whenever the
 * mode changes.
 */
#include "lobby/ChannelItem.h"

#include <string>

#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "scene/GameScene.h"
#include "ui/CustomButton.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"
#include "ui/UiKit.h"

using namespace engine;
using uikit::frameSprite;

namespace {

constexpr int kStartButtonTag = 10;
// The page's centre line.
constexpr float kCentre = 242;

// Null while there is no main view or no home panel; both callers check for it.
HomeView* lobbyHome() {
    return GS->mainView ? GS->mainView->homeView : nullptr;
}

// With no home panel to ask, the answer is false, so the page is treated as practice.
bool inBattleMode() {
    HomeView* home = lobbyHome();
    return home && home->battleMode;
}

// For example, numbered("target_", 3) gives "target_3.png".
std::string numbered(const char* prefix, int channel) {
    return prefix + std::to_string(channel) + ".png";
}

// The value is cast to unsigned, so callers must pass zero or more.
void number(Node* parent, int style, int align, int value, Vec2 anchor, Vec2 at) {
    NumberSprite* n = NumberSprite::createSprite();
    n->setData(style, align, static_cast<uint32_t>(value), true);
    n->setAnchorPoint(anchor);
    n->setPosition(at);
    parent->addChild(n);
}

// The left half of a frame (the "online" caption of the info line, without the entry fee's).
// Cut from the frame's area in its texture; a frame stored turned a quarter keeps the picture's
// left half in the top half of that area.
Sprite* leftHalf(const std::string& frameName) {
    Sprite* s = frameSprite(frameName);
    SpriteFrame* frame = s->getSpriteFrame();
    // With no frame there is no area to cut, so the sprite is returned whole.
    if (!frame) return s;
    Rect r = frame->getRect();
    if (frame->isRotated())
        r.size.height /= 2;
    else
        r.size.width /= 2;
    s->setTextureRect(r, frame->isRotated());
    return s;
}

}  // namespace

ChannelItem* ChannelItem::createView() {
    auto* v = new ChannelItem();
    return engine::autoreleasedOrNull(v, v->init());
}

// Adds its pieces without removing earlier ones, so it is meant for a fresh page. The channel and
// amount are kept because touchEvent needs them later; minimumLevel is used only while building.
void ChannelItem::setData(int channel, int potOrCostValue, int online, int minimumLevel) {
    channelNumber = channel;
    potOrCost = potOrCostValue;
    onlineUsers = online;
    setContentSize(Size(484, 1280));
    bool battle = inBattleMode();

    uikit::placedFrame(this, numbered("channel_", channel), Vec2(0.5f, 0), Vec2(kCentre, 950));
    uikit::placedFrame(this, "Ch_Center_Shadow.png", Vec2(0.5f, 0), Vec2(kCentre, 0));
    uikit::placedFrame(this, "center_light.png", Vec2(0.5f, 0), Vec2(kCentre, 0));

    const Vec2 target(kCentre, 706);
    // On a battle channel that opens at level 3, a player at level 2 gets the lock and a player at
    // level 3 the button. The locked branch creates no button at all, so touchEvent cannot be
    // reached from such a page. Practice pages skip the level test.
    if (battle && GS->userLevel < minimumLevel) {
        uikit::placedFrame(this, numbered("target_", channel), Vec2(0.5f, 0.5f), target);
        uikit::placedFrame(this, "channel_lock_bg.png", Vec2(0.5f, 0.5f), target);
        uikit::placedFrame(this, "channel_level_text.png", Vec2::ZERO, Vec2(225, 728));
        NumberSprite* level = NumberSprite::createSprite();
        level->setData(NumberChannelReward, 2, static_cast<uint32_t>(minimumLevel), true);
        level->setPosition(266, 652);
        addChild(level);
    } else {
        // The target picture itself is the button; the start caption placed over it afterwards is
        // only a picture.
        std::string frame = numbered("target_", channel);
        CustomButton::createFrameButton(
            frame, Vec2(0.5f, 0.5f), target, kStartButtonTag,
            [this](Ref* s, ui::Widget::TouchEventType t) { touchEvent(s, t); }, this);
        uikit::placedFrame(this, "Ch_Btn_Start.png", Vec2(0.5f, 0.5f), Vec2(252, 706));
    }

    if (battle) {
        uikit::placedFrame(this, "Ch_Reward_img.png", Vec2(0.5f, 0), Vec2(kCentre, 0));
        uikit::placedFrame(this, "Ch_Reward_text.png", Vec2(0.5f, 0), Vec2(kCentre, 0));
        number(this, NumberChannelReward, 2, potOrCost, Vec2(0.5f, 0), Vec2(kCentre, 413));
        uikit::placedFrame(this, "Ch_info_text.png", Vec2(0.5f, 0), Vec2(kCentre, 0));
        number(this, NumberPlayers, 3, onlineUsers, Vec2(1, 0), Vec2(197, 194));
        // A pot of 1000 shows a fee of 500. touchEvent tests coins against the same division, so
        // the two must change together.
        number(this, NumberEntryFee, 1, potOrCost / 2, Vec2::ZERO, Vec2(287, 194));
    } else {
        // Only the left part of the caption is wanted here, since the energy cost takes the place
        // of the entry fee on practice pages.
        Sprite* caption = leftHalf("Ch_info_text.png");
        caption->setAnchorPoint(Vec2::ZERO);
        caption->setPosition(32, 230);
        addChild(caption);
        number(this, NumberPlayers, 3, onlineUsers, Vec2(1, 0), Vec2(197, 194));
        uikit::placedFrame(this, "practice_channel_energy.png", Vec2::ZERO, Vec2(286, 204));
        uikit::placedFrame(this, "Energy_Number_minus.png", Vec2::ZERO, Vec2(336, 203));
        number(this, NumberEnergyCost, 1, potOrCost, Vec2::ZERO, Vec2(356, 203));
    }
}

void ChannelItem::touchEvent(Ref* sender, ui::Widget::TouchEventType type) {
    if (type != ui::Widget::TouchEventType::ENDED) return;
    auto* node = dynamic_cast<Node*>(sender);
    if (!node || node->getTag() != kStartButtonTag) return;
    bool battle = inBattleMode();
    // The tests run in a fixed order and the first failure wins, so a player lacking both a usable
    // knife and money sees only the knife popup.
    if (HomeView::equippedKnife().usesLeft == 0) {
        GS->setPopup(PopupNoKnife);
    } else if (battle && GS->coin < potOrCost / 2) {
        // With a pot of 1000, a player holding 499 coins stops here, while 500 is enough.
        GS->setPopup(PopupNoCoin);
    } else if (!battle && GS->energy < potOrCost) {
        GS->setPopup(PopupNoEnergy);
    } else if (HomeView* home = lobbyHome()) {
        // If the home panel is gone, the touch does nothing.
        home->createMatchView(channelNumber, potOrCost);
    }
}
