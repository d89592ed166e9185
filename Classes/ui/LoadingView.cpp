/*
 * Builds two overlays around the same endlessly turning spinner, one with a touch-blocking layer
 * and a label, one with the spinner alone. Each factory returns an autoreleased view that the
 * caller must add to a parent. Hiding detaches the view from that parent, so showing it again
 * takes another addChild.
 */
#include "ui/LoadingView.h"

#include "engine/Action.h"
#include "engine/Sprite.h"
#include "engine/ui/Layout.h"
#include "scene/GameScene.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

// The spinner: one turn a second, for ever. A missing picture leaves an empty sprite.
Sprite* spinner(float scale, const Vec2& at) {
    Sprite* s = uikit::imageSprite("loading01.png");
    s->setAnchorPoint(Vec2(0.5f, 0.5f));
    s->setScale(scale);
    s->setPosition(at);
    s->runAction(RepeatForever::create(RotateBy::create(1.0f, 360)));
    return s;
}

}  // namespace

LoadingView::~LoadingView() = default;

LoadingView* LoadingView::createLoadingView() {
    auto* view = new LoadingView();
    if (!view->init()) {
        // Not autoreleased yet, so a failed view is deleted directly.
        delete view;
        return nullptr;
    }
    // Invisible, but it swallows every touch below it.
    view->addChild(uikit::fullScreenLayer(Color3B::BLACK, 0, true));

    view->addChild(spinner(1.2f, Vec2(360, 640)));

    view->statusLabel =
        Label::createWithSystemFont("", "", 20, Size::ZERO, TextHAlignment::Center, TextVAlignment::Center);
    view->statusLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
    view->statusLabel->setTextColor(Color4B(255, 255, 255, 255));
    view->statusLabel->setPosition(360, 585);
    view->statusLabel->setVisible(true);
    view->addChild(view->statusLabel);

    view->autorelease();
    return view;
}

// Passing true only moves the view back to the origin; it does not attach it.
void LoadingView::setVisible_(bool visible) {
    if (visible) {
        setPosition(0, 0);
        return;
    }
    setPosition(-720, 0);
    // This may drop the last reference and destroy the view, so only the global GS is used
    // afterwards.
    removeFromParent();
    if (GS) GS->loadingShown = false;
}

void LoadingView::menuCloseCallback(Ref*) {}

LoadingView2::~LoadingView2() = default;

LoadingView2* LoadingView2::createLoadingView() {
    auto* view = new LoadingView2();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    // Centred on the view's own origin, so the view's position is where the spinner turns.
    view->addChild(spinner(0.9f, Vec2::ZERO));
    view->autorelease();
    return view;
}

// Unlike LoadingView, hiding this one leaves GS->loadingShown as it is.
void LoadingView2::setVisible_(bool visible) {
    if (visible) {
        setPosition(0, 0);
        return;
    }
    setPosition(-960, 0);
    removeFromParent();
}

void LoadingView2::menuCloseCallback(Ref*) {}
