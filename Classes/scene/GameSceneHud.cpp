// The in-match HUD, built once at start and reused by every match: knives are hidden, re-skinned
// and moved, never created again. Positions are on the 720 x 1280 canvas; the target's centre is
// (360, 706), and the target holder turns about it.
#include "engine/Label.h"
#include "match/MiniKnifeCountView.h"
#include "match/PlayerView.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"
#include "ui/CustomButton.h"
#include "ui/LoadingView.h"
#include "ui/UiKit.h"

using namespace engine;
using uikit::frameSprite;

namespace {

const Vec2 kTargetCentre(360, 706);
// The anchor that puts the target's centre of a full-canvas node at the node's position.
const Vec2 kTargetAnchor(0.5f, 0.5515625f);
constexpr int kCaptionZ = 1000;

// A frame centred at a point, hidden until the match shows it.
Sprite* hiddenSprite(const char* frame, const Vec2& anchor, const Vec2& at) {
    Sprite* s = frameSprite(frame);
    s->setAnchorPoint(anchor);
    s->setPosition(at);
    s->setVisible(false);
    return s;
}

Node* fullCanvasNode(const Vec2& anchor, const Vec2& at) {
    Node* n = Node::create();
    n->setContentSize(Size(720, 1280));
    n->setAnchorPoint(anchor);
    n->setPosition(at);
    return n;
}

// The background (parent of the title and the lobby), the match layer above it and the holder that
// turns with the target.
void buildLayers(GameScene& s) {
    s.backgroundSprite = frameSprite("Bg.png");
    s.backgroundSprite->setContentSize(Size(720, 1280));
    s.backgroundSprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    s.backgroundSprite->setPosition(360, 640);
    s.addChild(s.backgroundSprite);

    s.matchLayer = fullCanvasNode(Vec2::ZERO, Vec2::ZERO);
    s.matchLayer->setVisible(false);
    s.addChild(s.matchLayer);

    s.targetHolder = fullCanvasNode(kTargetAnchor, kTargetCentre);
    s.matchLayer->addChild(s.targetHolder);
}

// The light at the centre, the hundred knives (tags 0..99, in order) and the target picture, which
// is added after the knives so that it draws over the blades of the stuck ones.
void buildTarget(GameScene& s) {
    s.centerLight = hiddenSprite("center_light.png", kTargetAnchor, kTargetCentre);
    s.centerLight->setContentSize(Size(720, 1280));
    s.targetHolder->addChild(s.centerLight);

    s.knifeImage = "basic.png";
    s.knifeNameImage = "Name_basic.png";
    s.knifeSpeedBonus = 0;
    for (int i = 0; i < 100; ++i) {
        KnifeSprite* knife = KnifeSprite::createKnifeSprite(s.knifeImage);
        if (!knife) knife = KnifeSprite::createEmptyKnife();
        knife->angle = 0;
        knife->failed = false;
        knife->setVisible(false);
        knife->setTag(i);
        knife->setState(KnifeHidden);
        s.targetHolder->addChild(knife);
        s.knives[i] = knife;
    }

    s.targetSprite = hiddenSprite("target_1.png", Vec2(0.5f, 0.5f), kTargetCentre);
    s.targetHolder->addChild(s.targetSprite);
}

// The captions over the target: the turn countdown, the waiting panel, the round result and the
// time-over text.
void buildCaptions(GameScene& s) {
    s.countNumberSprite = hiddenSprite("Count_number_9.png", Vec2(0.5f, 0.5f), kTargetCentre);
    s.targetHolder->addChild(s.countNumberSprite, kCaptionZ);

    s.waitingSprite = hiddenSprite("waiting_bg.png", Vec2(0.5f, 0.5f), Vec2(360, 640));
    Sprite* waitingText = frameSprite("text_waiting.png");
    waitingText->setAnchorPoint(Vec2::ZERO);
    waitingText->setPosition(0, 0);
    s.waitingSprite->addChild(waitingText);
    s.targetHolder->addChild(s.waitingSprite, kCaptionZ);

    // The round result's picture is chosen when a round ends.
    s.resultTextSprite = Sprite::create();
    s.resultTextSprite->setAnchorPoint(Vec2(0.5f, 0));
    s.resultTextSprite->setPosition(360, 0);
    s.resultTextSprite->setVisible(false);
    s.targetHolder->addChild(s.resultTextSprite, kCaptionZ);

    s.timeOverSprite = hiddenSprite("text_timeover.png", Vec2(0.5f, 0), Vec2(360, 0));
    s.targetHolder->addChild(s.timeOverSprite, kCaptionZ);

    s.infoLabel = Label::createWithSystemFont("", "", 70);
    s.infoLabel->setTextColor(Color4B::WHITE);
    s.infoLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
    s.infoLabel->setPosition(360, 1000);
    s.infoLabel->setVisible(false);
    s.matchLayer->addChild(s.infoLabel, kCaptionZ);
}

// The two-player header and the knives-left counter.
void buildPlayers(GameScene& s) {
    s.playerView = PlayerView::createView();
    s.playerView->setAnchorPoint(Vec2::ZERO);
    s.playerView->setPosition(0, 0);
    s.playerView->setData();
    s.playerView->setVisible(false);
    s.matchLayer->addChild(s.playerView);

    s.miniKnifeCountView = MiniKnifeCountView::createView();
    s.miniKnifeCountView->setAnchorPoint(Vec2::ZERO);
    s.miniKnifeCountView->setPosition(0, 0);
    s.miniKnifeCountView->setData();
    s.miniKnifeCountView->setVisible(false);
    s.matchLayer->addChild(s.miniKnifeCountView);
}

// The emoticon panel, collapsed until opened, with its four faces, and the open and close buttons.
void buildEmoticons(GameScene& s) {
    s.emoticonBg = frameSprite("emoticon_bg.png");
    s.emoticonBg->setAnchorPoint(Vec2::ZERO);
    s.emoticonBg->setPosition(587, 146);
    s.emoticonBg->setScaleY(0);
    s.matchLayer->addChild(s.emoticonBg);

    struct EmoticonButton {
        const char* frame;
        Vec2 at;
        int tag;
        bool onPanel, shown;
    };
    static const EmoticonButton buttons[6] = {
        {"emoticon_angry_s.png", {14, 333}, 10, true, true},
        {"emoticon_sad_s.png", {14, 227}, 20, true, true},
        {"emoticon_wow_s.png", {14, 120}, 30, true, true},
        {"emoticon_smile_s.png", {14, 14}, 40, true, true},
        {"emoticon_btn_open.png", {603, 51}, 50, false, false},
        {"emoticon_btn_close.png", {603, 51}, 60, false, false},
    };
    for (int i = 0; i < 6; ++i) {
        const EmoticonButton& b = buttons[i];
        GameScene* scene = &s;
        CustomButton* button = CustomButton::createFrameButton(
            b.frame, Vec2::ZERO, b.at, b.tag,
            [scene](Ref* sender, ui::Widget::TouchEventType t) { scene->touchEvent(sender, t); },
            b.onPanel ? static_cast<Node*>(s.emoticonBg) : s.matchLayer);
        button->setVisible(b.shown);
        s.emoticonButtons[i] = button;
    }
}

// The red overlay the turn clock blinks, and the loading overlay, shown from the first frame until
// the registration reply hides it.
void buildOverlays(GameScene& s) {
    s.warningLayer = uikit::fullScreenLayer(Color3B(255, 0, 0), 70, false);
    s.warningLayer->setOpacity(0);
    s.warningLayer->setVisible(false);
    s.matchLayer->addChild(s.warningLayer);

    s.loadingView = LoadingView::createLoadingView();
    s.loadingView->setContentSize(Size(720, 1280));
    s.loadingView->setAnchorPoint(Vec2::ZERO);
    s.loadingView->setPosition(0, 0);
    s.loadingView->setVisible(true);
    s.addChild(s.loadingView, 3000);
}

}  // namespace

void GameScene::buildHud() {
    buildLayers(*this);
    buildTarget(*this);
    buildCaptions(*this);
    buildPlayers(*this);
    buildEmoticons(*this);
    buildOverlays(*this);
}
