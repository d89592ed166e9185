/*
 * Plays the title animation on fixed timers, then hands over to the lobby on a tap. setData places
 * the sprites and starts their actions, and schedules fadeInStart, which makes the touch layer
 * visible. A finished touch then clears the scene's pointer, removes the view and asks the scene
 * for the main view, in that order.
 */
#include "lobby/TitleView.h"

#include "engine/Action.h"
#include "engine/Audio.h"
#include "engine/Platform.h"
#include "scene/GameScene.h"
#include "ui/UiKit.h"

using namespace engine;
using uikit::frameSprite;

namespace {

// The point both knives strike, just under the logo's centre.
const Vec2 kKnifeTarget(360, 869);

}  // namespace

TitleView* TitleView::createView() {
    auto* view = new TitleView();
    TitleView* made = autoreleasedOrNull(view, view->init());
    // The screen stack changes only once the view has been made, so a failed init leaves the stack
    // as it was.
    if (made && GS) GS->replaceTopScreen(ScreenTitle);
    return made;
}

// The scene keeps a pointer to its title; it must never outlive the view.
TitleView::~TitleView() {
    // Compares first, so a title destroyed late cannot wipe the pointer to a newer one.
    if (GS && GS->titleView == this) GS->titleView = nullptr;
}

void TitleView::setData() {
    logoCircle = frameSprite("Logo_Circle.png");
    logoCircle->setAnchorPoint(Vec2(0.5f, 0.5f));
    logoCircle->setPosition(360, 879);
    logoCircle->setOpacity(255);
    addChild(logoCircle);

    logoCircleEffect = frameSprite("Logo_Circle_Effect.png");
    logoCircleEffect->setAnchorPoint(Vec2(0.5f, 0.5f));
    logoCircleEffect->setPosition(360, 879);
    logoCircleEffect->setOpacity(255);
    addChild(logoCircleEffect);

    leftKnife = frameSprite("Logo_Knife_Left.png");
    leftKnife->setAnchorPoint(Vec2(0.5f, 0.5f));
    // Both knives start with their centres outside the 720 wide screen, at -125 and 845, level
    // with each other.
    leftKnife->setPosition(-125, 599);
    leftKnife->setRotation(-180);
    addChild(leftKnife);

    rightKnife = frameSprite("Logo_Knife_Right.png");
    rightKnife->setAnchorPoint(Vec2(0.5f, 0.5f));
    rightKnife->setPosition(845, 599);
    rightKnife->setRotation(180);
    addChild(rightKnife);

    logoText = frameSprite("Logo_Text.png");
    logoText->setAnchorPoint(Vec2(0.5f, 0));
    logoText->setPosition(360, 0);
    logoText->setOpacity(0);
    addChild(logoText);

    startText = frameSprite("title_text_start.png");
    startText->setAnchorPoint(Vec2(0.5f, 0));
    startText->setPosition(360, 0);
    startText->setOpacity(0);
    addChild(startText, 100);

    // Builds a new action per knife: wait, fly and turn together for 0.1 s, then sound. With
    // delays of 0.2 and 0.5 the hits fall at 0.3 s and 0.6 s, and the logo text starts fading in
    // at the second hit.
    auto strike = [this](float delay, float angle) {
        return Sequence::create(
            DelayTime::create(delay),
            Spawn::create(RotateTo::create(0.1f, angle), MoveTo::create(0.1f, kKnifeTarget)),
            CallFunc::create([this] { sound(); }));
    };
    // From -180 to -0.1 and from 180 to 0.1, each knife turns 179.9 degrees, the two in opposite
    // directions.
    leftKnife->runAction(strike(0.2f, -0.1f));
    rightKnife->runAction(strike(0.5f, 0.1f));
    logoCircleEffect->runAction(RepeatForever::create(RotateBy::create(2.0f, 360)));
    logoText->runAction(Sequence::create(DelayTime::create(0.6f), FadeIn::create(3.0f)));
    scheduleOnce(&TitleView::fadeInStart, 1.5f);

    // The whole screen is the button, invisible until the start text shows.
    touchLayer = uikit::fullScreenLayer(Color3B::BLACK, 0, true);
    touchLayer->addTouchEventListener(
        [this](Ref* sender, ui::Widget::TouchEventType type) { touchEvent(sender, type); });
    // A hidden layer takes no touches, so early taps do nothing. Its opacity is 0, so showing it
    // later changes only that.
    touchLayer->setVisible(false);
    addChild(touchLayer);
}

// The strike sounds whatever the effect-sound switch says.
void TitleView::sound() {
    SimpleAudio::getInstance()->playEffect("sound/knife_end.wav", false, 1.0f, 0.0f, 1.0f);
    platform().vibrate(0.1f);
}

void TitleView::fadeInStart(float) {
    // Fades of zero length switch at once, giving half a second on and half a second off.
    startText->runAction(RepeatForever::create(Sequence::create(
        FadeIn::create(0), DelayTime::create(0.5f), FadeOut::create(0), DelayTime::create(0.5f))));
    touchLayer->setVisible(true);
}

void TitleView::touchEvent(Ref*, ui::Widget::TouchEventType type) {
    if (type != ui::Widget::TouchEventType::ENDED) return;
    // Once a tap has been accepted the pointer is null, so a second one cannot open the lobby
    // twice.
    if (!GS || GS->titleView != this) return;
    // The scene forgets the title before it goes, so nothing reaches the removed view.
    GS->titleView = nullptr;
    // This may release the last reference to the view, so the line after it uses GS and no member.
    removeFromParent();
    GS->createMainView();
}
