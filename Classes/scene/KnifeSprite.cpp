/*
 * Builds a knife sprite with three children and swaps its physics bodies as its state changes.
 * Both factories run build() after the sprite's own init, so the tip and the flashes exist before
 * any other call. Sticking gives the tip a body of its own and starts the flashes, while hiding
 * removes both bodies. Bodies take their size, trim and tag at the moment they are attached, so
 * the picture and tag must be set first.
 */
#include "scene/KnifeSprite.h"

#include "engine/Action.h"
#include "engine/Physics.h"
#include "engine/SpriteFrame.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

// A non-dynamic box that reports contacts with every other knife box.
PhysicsBody* knifeBox(const Size& size, const Vec2& offset, int collision, int tag) {
    PhysicsBody* body = PhysicsBody::createBox(size, PhysicsMaterial(), offset);
    body->setDynamic(false);
    body->setCollisionBitmask(collision);
    body->setContactTestBitmask(1);
    body->setTag(tag);
    return body;
}

// The bottom 70 rows of a frame's rectangle (texture pixels, y down).
Rect bottomRows(const Rect& r) {
    // Counts from the lower edge: a frame at y 100 with height 200 gives y 230 and height 70.
    return Rect(r.origin.x, r.origin.y + r.size.height - 70, r.size.width, 70);
}

// The flying value also serves a knife that is only ready; the stuck value goes to both the main
// body and the tip.
constexpr int kCollisionFlying = 1;
constexpr int kCollisionStuck = 2;

}  // namespace

KnifeSprite::~KnifeSprite() = default;

KnifeSprite* KnifeSprite::createKnifeSprite(const std::string& frameName) {
    auto* knife = new KnifeSprite();
    return engine::autoreleasedOrNull(knife, knife->initWithSpriteFrameName(frameName) && knife->build());
}

KnifeSprite* KnifeSprite::createEmptyKnife() {
    auto* knife = new KnifeSprite();
    return engine::autoreleasedOrNull(knife, knife->init() && knife->build());
}

bool KnifeSprite::build() {
    SpriteFrame* frame = getSpriteFrame();
    tip = frame ? Sprite::createWithTexture(getTexture(), bottomRows(frame->getRect())) : Sprite::create();
    if (!tip) tip = Sprite::create();
    tip->setAnchorPoint(Vec2::ZERO);
    tip->setPosition(0, 0);
    // The tip is never shown by this code; it exists to carry a second body.
    tip->setVisible(false);
    addChild(tip);
    hitTrim = 0;
    effect1 = uikit::frameSprite("Ingame_effect01.png");
    effect2 = uikit::frameSprite("Ingame_effect02.png");
    for (Sprite* e : {effect1, effect2}) {
        e->setAnchorPoint(Vec2(0.5f, 1));
        e->setVisible(false);
        addChild(e);
    }
    layOutChildren();
    return true;
}

// Depends on the content size, so it must run again whenever the frame changes.
void KnifeSprite::layOutChildren() {
    Size s = getContentSize();
    effect1->setPosition(s.width / 2, s.height - 70);
    effect2->setPosition(s.width / 2, s.height - 70);
}

// An unknown frame name leaves the knife as it was. A successful change resets hitTrim to 0, so a
// trim has to be given afterwards, by hiding the knife with it. The anchor follows the height: 330
// px gives 1 - 99/330 = 0.7.
void KnifeSprite::setSpriteFrameM(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) return;
    setSpriteFrame(frame);
    float h = getContentSize().height;
    // The point that sticks lies 99 px below the top of the picture.
    setAnchorPoint(Vec2(0.5f, h > 0 ? 1 - 99 / h : 0.5f));
    tip->setTexture(frame->getTexture());
    tip->setTextureRect(bottomRows(frame->getRect()));
    layOutChildren();
    effect1->setVisible(false);
    effect2->setVisible(false);
    hitTrim = 0;
}

void KnifeSprite::attachBody(bool stuck) {
    Size s = getContentSize();
    // A larger hitTrim widens the box: a 100 px picture gives 64 px at trim 0 and 74 px at trim
    // 10.
    float width = s.width - (36 - static_cast<float>(hitTrim));
    float yOffset = stuck ? 80 : 40;
    // Shifting down by half of yOffset keeps the box's lower edge on the picture's: at height 200,
    // a stuck knife gets a 120 px box moved down 40, leaving the top 80 px free.
    setPhysicsBody(knifeBox(Size(width, s.height - yOffset), Vec2(0, -yOffset / 2),
                            stuck ? kCollisionStuck : kCollisionFlying, getTag()));
}

void KnifeSprite::enterStuck() {
    tip->setPhysicsBody(knifeBox(tip->getContentSize(), Vec2::ZERO, kCollisionStuck, getTag()));
    // Stops a hide still pending from an earlier hit, which would cut the new flash short.
    effect1->stopAllActions();
    effect2->stopAllActions();
    effect1->setVisible(true);
    effect1->runAction(Sequence::create(FadeIn::create(0), DelayTime::create(0.2f),
                                        CallFunc::create([this] { hideEffect_1(); })));
    effect2->setVisible(true);
    // Starts transparent, so the second flash appears 0.1 s after the first; both are hidden at
    // about 0.2 s.
    effect2->setOpacity(0);
    effect2->runAction(Sequence::create(DelayTime::create(0.1f), FadeIn::create(0), DelayTime::create(0.1f),
                                        CallFunc::create([this] { hideEffect_2(); })));
}

void KnifeSprite::setState(int s, int trim) {
    state = s;
    // Leaving this state does not make the sprite visible again; the caller has to do that.
    if (s == KnifeHidden) {
        tip->setPhysicsBody(nullptr);
        setPhysicsBody(nullptr);
        setVisible(false);
        hitTrim = trim;
        return;
    }
    float rotation = getRotation();
    // Bodies are attached at rotation 0, then the knife gets its angle back.
    setRotation(0);
    if (s == KnifeStuck) enterStuck();
    // The flying and incoming states attach nothing and keep whatever bodies are there.
    if (s == KnifeStuck || s == KnifeReady) attachBody(s == KnifeStuck);
    setRotation(rotation);
}

void KnifeSprite::setData(float x, float y, float a) {
    posX = x;
    posY = y;
    angle = a;
    state = KnifeStuck;
    enterStuck();
    attachBody(true);
}

// Only records values: angle, bodies and the sprite's own position stay untouched.
void KnifeSprite::setData2(float x, float y, float a) {
    posX = x;
    posY = y;
    incomingAngle = a;
    state = KnifeIncoming;
}

void KnifeSprite::hideEffect_1() {
    effect1->setVisible(false);
}

void KnifeSprite::hideEffect_2() {
    effect2->setVisible(false);
}
