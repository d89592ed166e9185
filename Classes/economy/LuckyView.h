// The lucky wheel (ScreenLucky): three wheels of eight prize segments (free, coins, gems) chosen by
// three tabs, and one spin button shown at a time. A spin is paid with the daily bonus's free spin,
// a watched ad, 10,000 coins or 10 gems; the wheel turns 5 s, eased, while the lights blink, and
// the segment that stops at the top is credited through a transaction.
//
// Made once with the lobby and kept, hidden, as a child of MainView; opening the screen shows it
// on its free tab. The wheel's turn is relative and accumulates over the spins of one layout:
// after turns of 45 x s degrees in all, segment s mod 8 is at the top, which selectItem keeps.
// Only a layout (each opening and each tab) puts the wheel upright and selectItem back to 0.
//
// One spin at a time: while the wheel turns, the blocker on the game scene swallows every touch,
// and spinStart, the spin buttons and the tabs do nothing, whoever calls them (a transaction
// reply and the ad report call spinStart from outside). A spin that is running when the screen is
// hidden ends all the same and pays its prize.
#pragma once

#include "engine/Menu.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"
#include "scene/GameTypes.h"

class CustomButton;
class LuckyItem;

class LuckyView : public engine::Node {
  public:
    static constexpr float kSpinSeconds = 5.0f;
    static constexpr float kBlinkSeconds = 0.1f;

    static LuckyView* createView();
    ~LuckyView() override;
    const char* getDescription() const override { return "LuckyView"; }

    // Builds the screen (once, by the lobby), adds the blocker to the game scene, and ends on the
    // free tab.
    void setData();
    // The tabs: the wheel laid out afresh (upright, segment 0 at the top) with its one button.
    // The sender is ignored.
    void menuFreeCallback(engine::Ref* sender);
    void menuCoinCallback(engine::Ref* sender);
    void menuGemCallback(engine::Ref* sender);
    // Lays out the eight segments of the current wheel.
    void setLuckyPan();
    // Moves a segment about centre (wheel coordinates) by angle degrees, clockwise positive as the
    // engine turns nodes, and turns it by the same angle, so that it keeps facing outwards.
    void rotateAroundPoint(LuckyItem* item, const engine::Vec2& centre, float angle);
    // The four spin buttons (tags 4 free, 5 coins, 6 gems, 7 ad), on touch-ended only.
    void touchEvent(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    // Spins the current wheel once (after its price was paid or an ad was watched); does nothing
    // while a spin runs.
    void spinStart();
    // The lights' blink, every 0.1 s while the wheel turns.
    void effectUpdate(float dt);
    // The end of a spin: the lights stop, the blocker goes, and the segment at the top is credited.
    void effectFinish();
    bool isSpinning() const { return spinning; }
    // The table of a wheel (1 free, 2 coins, 3 gems), eight segments; null for another kind.
    static const luckyItem* wheelTable(int kind);

    int32_t wheelKind = 1;
    bool lightPhase = false;
    int32_t selectItem = 0;
    engine::ui::Layout* spinBlocker = nullptr;
    engine::Sprite* wheel = nullptr;
    engine::Sprite* lights = nullptr;
    engine::MenuItemSprite* freeTab = nullptr;
    engine::MenuItemSprite* coinTab = nullptr;
    engine::MenuItemSprite* gemTab = nullptr;
    CustomButton* adButton = nullptr;
    CustomButton* freeSpinButton = nullptr;
    CustomButton* coinSpinButton = nullptr;
    CustomButton* gemSpinButton = nullptr;

  private:
    LuckyView() = default;
    // A tab: wheelKind, the tabs' looks, the one button shown, and the layout. Refused while a
    // spin runs, so the prize is read from the wheel that turned.
    void showWheel(int kind, CustomButton* shown);

    bool spinning = false;
};
