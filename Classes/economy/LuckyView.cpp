/*
 * Settles the prize before the wheel moves: spinStart draws the segment, the animation brings it
 * to the top, and effectFinish pays the table entry at selectItem. The tiles and the payment both
 * read the table named by wheelKind, so neither value may change during a turn; the spinning flag
 * guards this. Each tab goes through showWheel to setLuckyPan, which resets the wheel. touchEvent
 * starts a free spin itself, while coin, gem and ad spins send a request and leave spinStart to
 * its answer.
 */
#include "economy/LuckyView.h"

#include <cmath>

#include "bridge/JniBridge.h"
#include "economy/LuckyItem.h"
#include "engine/Action.h"
#include "engine/Platform.h"
#include "scene/GameScene.h"
#include "ui/CustomButton.h"
#include "ui/NumberSprite.h"
#include "ui/PopupView.h"
#include "ui/UiKit.h"

using namespace engine;
using TouchType = ui::Widget::TouchEventType;

namespace {

// The buttons share one handler, and touchEvent tells them apart by these tags.
enum ButtonTag { TagFreeSpin = 4, TagCoinSpin = 5, TagGemSpin = 6, TagAdSpin = 7 };

constexpr int kSegments = 8;
// 360 / 8 segments. Change it together with kSegments and the masks by 7 in spinStart and
// effectFinish.
constexpr float kSegmentDegrees = 45;
// Seven whole turns before the segments that choose the prize.
constexpr float kWholeTurnsDegrees = 2520;
// The spin prices serve the button label, the balance test and the amount taken, so these three
// stay equal.
constexpr int kCoinSpinPrice = 10000;
constexpr int kGemSpinPrice = 10;

// The wheel's centre and the foot of the top segment, in the wheel picture's own coordinates.
const Vec2 kWheelCentre(305, 305);
// 90 above the centre: the feet of all tiles lie on a circle of that radius.
const Vec2 kTopSegmentFoot(305, 395);

struct TabLook {
    const char* plain;
    const char* selected;
};
constexpr TabLook kFreeTab{"lucky_btn_free.png", "lucky_btn_free_selected.png"};
constexpr TabLook kCoinTab{"lucky_btn_coin.png", "lucky_btn_coin_selected.png"};
constexpr TabLook kGemTab{"lucky_btn_gem.png", "lucky_btn_gem_selected.png"};

// The current tab shows its selected picture and the plain one while pressed; the others the
// other way round.
void lookOf(MenuItemSprite* tab, const TabLook& look, bool current) {
    if (!tab) return;
    tab->setNormalImage(uikit::frameSprite(current ? look.selected : look.plain));
    tab->setSelectedImage(uikit::frameSprite(current ? look.plain : look.selected));
}

// The price drawn on a paid spin's button.
void addPrice(CustomButton* button, int style, uint32_t price) {
    if (!button) return;
    NumberSprite* n = NumberSprite::createSprite();
    n->setData(style, 2, price, true);
    n->setAnchorPoint(Vec2(0.5f, 0));
    n->setPosition(button->getContentSize().width / 2, 29);
    button->addChild(n);
}

}  // namespace

LuckyView* LuckyView::createView() {
    auto* v = new LuckyView();
    return engine::autoreleasedOrNull(v, v->init());
}

LuckyView::~LuckyView() = default;

// The table belongs to the scene; callers only read it and must handle null.
const luckyItem* LuckyView::wheelTable(int kind) {
    if (!GS) return nullptr;
    switch (kind) {
        case 1:
            return GS->luckyFree;
        case 2:
            return GS->luckyCoin;
        case 3:
            return GS->luckyGem;
        default:
            return nullptr;
    }
}

// ============================================================================================
// Building
// ============================================================================================

void LuckyView::setData() {
    // Call it once GS exists, since the spin blocker is attached to the scene here.
    wheelKind = 1;
    setContentSize(Size(720, 1280));
    uikit::placedFrame(this, "Section_bg.png", Vec2::ZERO, Vec2(0, 1090));
    uikit::placedFrame(this, "Selection_text_lucky.png", Vec2::ZERO, Vec2(0, 1090));

    auto tab = [](const TabLook& look, float x, MenuItem::Callback callback) {
        MenuItemSprite* item = MenuItemSprite::create(uikit::frameSprite(look.plain),
                                                      uikit::frameSprite(look.selected), std::move(callback));
        item->setAnchorPoint(Vec2::ZERO);
        item->setPosition(x, 987);
        return item;
    };
    freeTab = tab(kFreeTab, 12, [this](Ref* s) { menuFreeCallback(s); });
    coinTab = tab(kCoinTab, 245, [this](Ref* s) { menuCoinCallback(s); });
    gemTab = tab(kGemTab, 478, [this](Ref* s) { menuGemCallback(s); });
    Menu* tabs = Menu::create(freeTab, coinTab, gemTab);
    tabs->setAnchorPoint(Vec2::ZERO);
    tabs->setPosition(0, 0);
    addChild(tabs, 100);

    // The four spin buttons share one place; a tab shows one of them.
    auto button = [this](const char* frame, int tag) {
        // All the spin buttons get the same place and handler and differ in picture and tag.
        return CustomButton::createFrameButton(
            frame, Vec2::ZERO, Vec2(206, 175), tag, [this](Ref* s, TouchType t) { touchEvent(s, t); }, this,
            100);
    };
    adButton = button("btn_ad_free.png", TagAdSpin);
    freeSpinButton = button("lucky_btn_freespin.png", TagFreeSpin);
    coinSpinButton = button("lucky_btn_cash.png", TagCoinSpin);
    addPrice(coinSpinButton, NumberShopCoin, kCoinSpinPrice);
    gemSpinButton = button("lucky_btn_cash.png", TagGemSpin);
    addPrice(gemSpinButton, NumberShopGem, kGemSpinPrice);
    // The last call of setData settles the visibility of all four buttons again through showWheel.
    for (CustomButton* b : {coinSpinButton, gemSpinButton})
        if (b) b->setVisible(false);

    const Vec2 centre(360, 632);
    const Vec2 middle(0.5f, 0.5f);
    // The tiles become children of this sprite and turn with it; the outer frame and the lights
    // are its siblings and stay still.
    wheel = uikit::placedFrame(this, "Lucky_in_frame.png", middle, centre);
    uikit::placedFrame(this, "Lucky_out_frame.png", middle, centre);
    lights = uikit::placedFrame(this, "Lucky_effect_01.png", middle, centre);

    // On the scene, above the whole lobby and its bars, so a spin cannot be doubled or its wheel
    // changed by a touch.
    spinBlocker = uikit::fullScreenLayer(Color3B::BLACK, 0, true);
    spinBlocker->setVisible(false);
    if (GS) GS->addChild(spinBlocker);

    // Must come last: it sets the tab pictures, picks the button and fills the wheel, and
    // setLuckyPan does nothing while wheel is null.
    menuFreeCallback(nullptr);
}

// ============================================================================================
// Tabs and layout
// ============================================================================================

void LuckyView::showWheel(int kind, CustomButton* shown) {
    // A change of wheelKind during a turn would make effectFinish pay from another table than the
    // one on display.
    if (spinning) return;
    wheelKind = kind;
    lookOf(freeTab, kFreeTab, kind == 1);
    lookOf(coinTab, kCoinTab, kind == 2);
    lookOf(gemTab, kGemTab, kind == 3);
    // Hides every button but the given one; a null argument hides them all.
    for (CustomButton* b : {adButton, freeSpinButton, coinSpinButton, gemSpinButton})
        if (b) b->setVisible(b == shown);
    setLuckyPan();
}

void LuckyView::menuFreeCallback(Ref*) {
    // showWheel has this test too, but without it here lightPhase would still be reset in the
    // middle of a blink.
    if (spinning) return;
    // The flag is read when the tab is laid out; touchEvent reads it again before it spins.
    showWheel(1, GS && GS->freeSpinAvailable ? freeSpinButton : adButton);
    lightPhase = false;
}

void LuckyView::menuCoinCallback(Ref*) {
    showWheel(2, coinSpinButton);
}

void LuckyView::menuGemCallback(Ref*) {
    showWheel(3, gemSpinButton);
}

void LuckyView::setLuckyPan() {
    if (spinning || !wheel) return;
    // The old tiles go first, or each layout would pile eight more on the wheel.
    wheel->removeAllChildrenWithCleanup(true);
    // The angle and selectItem are reset together, because effectFinish trusts selectItem to name
    // the segment at the top.
    wheel->setRotation(0);
    selectItem = 0;
    const luckyItem* table = wheelTable(wheelKind);
    if (!table) return;
    for (int i = 0; i < kSegments; ++i) {
        LuckyItem* item = LuckyItem::createSprite(table[i]);
        // A prize of unknown type leaves a gap. The other tiles keep their places, since the angle
        // comes from i and not from the number of tiles added.
        if (!item) continue;
        item->setAnchorPoint(Vec2(0.5f, 0));
        // Each tile starts at the top and is then turned into place, so this must come before
        // rotateAroundPoint, which reads the position.
        item->setPosition(kTopSegmentFoot);
        // Counter-clockwise, so that turning the wheel clockwise brings the next index to the top.
        rotateAroundPoint(item, kWheelCentre, -kSegmentDegrees * static_cast<float>(i));
        wheel->addChild(item);
    }
}

void LuckyView::rotateAroundPoint(LuckyItem* item, const Vec2& centre, float angle) {
    if (!item) return;
    // The engine turns clockwise for positive angles; the formula below turns counter-clockwise.
    float r = -angle * 0.017453292f;
    // The offset from the centre is turned and the centre added back. For segment 2 the angle is
    // -90, so r is +90 degrees: the offset (0, 90) becomes (-90, 0) and the tile lands at (215,
    // 305), left of the centre.
    Vec2 d = item->getPosition() - centre;
    float x = std::cos(r) * d.x - std::sin(r) * d.y + centre.x;
    float y = std::sin(r) * d.x + std::cos(r) * d.y + centre.y;
    item->setPosition(x, y);
    item->setRotation(angle);
}

// ============================================================================================
// Spins
// ============================================================================================

void LuckyView::touchEvent(Ref* sender, TouchType type) {
    if (type != TouchType::ENDED || !GS || spinning) return;
    auto* node = dynamic_cast<Node*>(sender);
    if (!node) return;
    switch (node->getTag()) {
        case TagFreeSpin:
            // The button can still be on display after the free spin was used, so the flag decides
            // and not the button.
            if (!GS->freeSpinAvailable) return;
            spinStart();
            GS->freeSpinAvailable = false;
            break;
        case TagCoinSpin:
            // The wheel turns when the server has taken the coins (the transaction's reply).
            if (GS->coin >= kCoinSpinPrice)
                GS->doGetChangeValue(ProcCoin, -kCoinSpinPrice, StateCoinSpin);
            else
                GS->setPopup(PopupNoCoin);
            break;
        case TagGemSpin:
            // As with coins, the wheel does not turn here: the price goes out as a negative change
            // and the spin waits for the reply.
            if (GS->gem >= kGemSpinPrice)
                GS->doGetChangeValue(ProcGem, -kGemSpinPrice, StateGemSpin);
            else
                GS->setPopup(PopupNoGem);
            break;
        case TagAdSpin:
            // The host's report of a watched ad turns the wheel; its answer hides the overlay.
            GS->openLoadingView();
            // Recorded before the host is called, so the kind is already in place when the report
            // arrives.
            GS->adRewardKind = AdFreeSpin;
            JavaJniCallTapjoy(GS->admobMode != 0 ? TapjoyRewardedAdAlt : TapjoyRewardedAd, AdFreeSpin);
            break;
        default:
            break;
    }
}

void LuckyView::spinStart() {
    // Callers from outside may arrive during a turn; a second draw would move selectItem away from
    // the segment the running turn stops at.
    if (spinning || !wheel) return;
    // The low three bits give 0 to 7 steps; 0 brings the same segment back to the top.
    int k = static_cast<int>(engine::random32() & 7u);
    // Added to the segment now at the top, since the wheel is not set upright between spins: from
    // 6, a draw of 5 gives 11 & 7 = 3.
    selectItem = (selectItem + k) & 7;
    log("selectItem -> %d", selectItem);
    // Set before the animation starts, so tabs and buttons are refused from the first frame.
    spinning = true;
    if (spinBlocker) spinBlocker->setVisible(true);
    schedule(&LuckyView::effectUpdate, kBlinkSeconds);
    // The whole turns do not change which segment ends on top. A draw of 3 gives 2520 + 135 = 2655
    // degrees, which is three segments further.
    float degrees = kWholeTurnsDegrees + kSegmentDegrees * static_cast<float>(k);
    // RotateBy adds to the present angle, in step with the sum in selectItem. The callback follows
    // the turn in the same sequence, so the prize is paid after the wheel has stopped.
    wheel->runAction(Sequence::create(EaseSineInOut::create(RotateBy::create(kSpinSeconds, degrees)),
                                      CallFunc::create([this] { effectFinish(); })));
}

void LuckyView::effectUpdate(float) {
    if (!lights) return;
    // Shows the picture for the current phase, then flips it: from false the first blink shows
    // picture 02, the next one 01.
    lights->setSpriteFrame(lightPhase ? "Lucky_effect_01.png" : "Lucky_effect_02.png");
    lightPhase = !lightPhase;
}

void LuckyView::effectFinish() {
    // Cleared before the early return below, so the screen accepts spins again even when there is
    // no table to pay from.
    spinning = false;
    unschedule(&LuckyView::effectUpdate);  // the lights keep their last picture
    if (spinBlocker) spinBlocker->setVisible(false);
    const luckyItem* table = wheelTable(wheelKind);
    if (!table || !GS) return;
    // wheelKind is still that of the start, as showWheel refuses changes during a turn. The mask
    // keeps the index within the eight segments.
    const luckyItem& prize = table[selectItem & 7];
    // The same type numbers as in LuckyItem's iconOf, so the credit matches the icon at the top;
    // an unknown type credits nothing.
    switch (prize.type) {
        case 1:
            GS->doGetChangeValue(ProcEnergy, prize.amount, StateWheelPrize);
            break;
        case 2:
            GS->doGetChangeValue(ProcCoin, prize.amount, StateWheelPrize);
            break;
        case 3:
            GS->doGetChangeValue(ProcGem, prize.amount, StateWheelPrize);
            break;
        default:
            break;
    }
}
