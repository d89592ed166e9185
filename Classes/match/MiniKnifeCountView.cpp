/*
 * Draws the three-part knife counter, hidden until its first digit is shown. setData builds the
 * sprites, and the calls that set a count do nothing before it. setKnikeMax then opens a turn and
 * fixes the picture and knifeMax, on which the later setKnifeCount calls depend.
 */
#include "match/MiniKnifeCountView.h"

#include <algorithm>
#include <string>

#include "scene/GameScene.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

Sprite* hiddenAt(Node* parent, Sprite* s, float x) {
    s->setAnchorPoint(Vec2::ZERO);
    s->setPosition(x, 52);
    s->setVisible(false);
    parent->addChild(s);
    return s;
}

// A knife index from the save or the server names a real knife, else the basic one.
int knifeOrBasic(int k) {
    return k >= 0 && k < kKnifeKinds ? k : 0;
}

}  // namespace

MiniKnifeCountView* MiniKnifeCountView::createView() {
    auto* v = new MiniKnifeCountView();
    return engine::autoreleasedOrNull(v, v->init());
}

void MiniKnifeCountView::setData() {
    knifeIcon = hiddenAt(this, Sprite::create(), 47);
    knifeIcon->setScale(0.5f);
    timesSign = hiddenAt(this, uikit::frameSprite("shot_number_x.png"), 87);
    countDigit = hiddenAt(this, uikit::frameSprite("shot_number_0.png"), 132);
}

void MiniKnifeCountView::showDigit(int n) {
    countDigit->setSpriteFrame("shot_number_" + std::to_string(std::clamp(n, 0, 3)) + ".png");
    for (Sprite* s : {knifeIcon, timesSign, countDigit}) s->setVisible(true);
}

void MiniKnifeCountView::setKnikeMax(int count) {
    if (!countDigit || !GS) return;
    // Reads myTurn, so the turn must have changed over before this call.
    int k = knifeOrBasic(GS->myTurn ? GS->saveBlock.knifeIndex : GS->opponentKnife);
    knifeIcon->setSpriteFrame(GS->knifeItems[k].image);
    // Kept unclamped: a count of 5 shows 3, but later setKnifeCount calls then show 0, as only a
    // turn of exactly 3 follows the count.
    knifeMax = count;
    showDigit(count);
}

void MiniKnifeCountView::setKnifeCount(int count) {
    if (!countDigit) return;
    showDigit(knifeMax == 3 ? count : 0);
}
