/*
 * Builds the timed action sequences that screens run on their own nodes, and turns tween floats
 * into the whole figures a counter draws. Nothing here keeps state between calls: the actions are
 * hung on the caller's nodes, or handed back unstarted, and play after the call has returned.
 * Delays count from the call, so effects begun together in one handler stay in step.
 */
#include "match/MatchEffects.h"

#include <cmath>

#include "engine/Action.h"
#include "lobby/HomeView.h"
#include "lobby/MainView.h"
#include "scene/GameScene.h"
#include "ui/NumberSprite.h"
#include "ui/UiKit.h"

using namespace engine;

namespace matchfx {

bool inBattle() {
    return GS && GS->mainView && GS->mainView->homeView && GS->mainView->homeView->battleMode;
}

const CoinStream kStakeToPile[4] = {
    {{120, 580}, {120, 580}, {250, 500}, {345, 345}, 1.0f},  // own A
    {{160, 585}, {160, 580}, {290, 500}, {355, 345}, 1.1f},  // own B
    {{560, 585}, {560, 580}, {430, 500}, {365, 345}, 1.0f},  // opponent A
    {{600, 585}, {600, 580}, {470, 500}, {375, 345}, 1.1f},  // opponent B
};

void flyCoins(Node* parent, const CoinStream& s) {
    for (int i = 0; i < kCoinsPerStream; ++i) {
        Sprite* coin = uikit::frameSprite("effect_coin.png");
        coin->setAnchorPoint(Vec2(0.5f, 0.5f));
        coin->setPosition(s.start);
        coin->setOpacity(0);
        parent->addChild(coin);
        // The last coin (i = 11) waits 0.55 s longer than the first: with firstWait 1.0 it leaves
        // at 1.55 s, lands at 1.95 s and has faded by 2.05 s.
        coin->runAction(Sequence::create(DelayTime::create(s.firstWait + 0.05f * static_cast<float>(i)),
                                         FadeIn::create(0), BezierTo::create(0.4f, s.c1, s.c2, s.end),
                                         FadeOut::create(0.1f)));
    }
}

Action* popAndBlink(std::function<void()> done) {
    return Sequence::create(std::vector<Action*>{
        ScaleTo::create(0.2f, 1.3f), DelayTime::create(0.2f), FadeOut::create(0), DelayTime::create(0.1f),
        FadeIn::create(0), DelayTime::create(0.1f), FadeOut::create(0), DelayTime::create(0.1f),
        FadeIn::create(0), DelayTime::create(0.2f), ScaleTo::create(0.2f, 1.0f),
        CallFunc::create(std::move(done))});
}

void blinkNoReward(Node* node) {
    node->setVisible(true);
    node->runAction(Repeat::create(Sequence::create(DelayTime::create(0.3f), FadeOut::create(0),
                                                    DelayTime::create(0.3f), FadeIn::create(0)),
                                   3));
}

void fadeBundles(Sprite* const bundles[6], const float starts[6], uint8_t opacity) {
    for (int k = 0; k < 6; ++k)
        if (bundles[k])
            bundles[k]->runAction(
                Sequence::create(DelayTime::create(starts[k]), FadeTo::create(0.2f, opacity)));
}

// The negated test also catches NaN, for which the comparison is false. The upper limit as a float
// is 2^32, so a value that reaches the cast fits in 32 bits; 12.9 gives 12.
uint32_t wholeValue(float v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0f) return 4294967295u;
    return static_cast<uint32_t>(v);
}

void runCounter(NumberSprite* number, float from, float to, std::function<void(NumberSprite*)> before,
                std::function<void(NumberSprite*, uint32_t)> after) {
    if (!number) return;
    // before runs ahead of the redraw and so still sees the figure of the previous step; after
    // gets the figure just drawn.
    auto step = [number, before = std::move(before), after = std::move(after)](float v) {
        if (before) before(number);
        uint32_t drawn = wholeValue(v);
        number->setData(drawn);
        if (after) after(number, drawn);
    };
    number->runAction(Sequence::create(DelayTime::create(1.0f), ActionFloat::create(1.2f, from, to, step)));
}

}  // namespace matchfx
