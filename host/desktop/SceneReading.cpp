#include "desktop/SceneReading.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/Physics.h"
#include "scene/GameScene.h"
#include "scene/KnifeSprite.h"

namespace desktop {

namespace {

// Collision bits of a knife thrown or ready (1) and of a stuck one (2): only a 1-2 pair counts.
constexpr int kBitsThrown = 1;
constexpr int kBitsStuck = 2;
// A knife sticks this far below the target's centre (the frame update's stick height).
constexpr float kStickBelowCentre = 200;
// The frame the game steps in a fixed-step run; the rotation is predicted in frames of it.
constexpr float kFrameSeconds = static_cast<float>(1.0 / 60.0);
// Nothing flies longer than this; a knife that would is taken to stick there.
constexpr int kMostFlightFrames = 120;

// The boxes of node's body (when its bits are `bits`) and of its children's, placed as the contact
// pass places them: at the node's anchor point and angle, each shape at its offset.
void collectBoxes(const engine::Node* node, const engine::AffineTransform& toHolder, int bits,
                  std::vector<HitBox>& out) {
    if (engine::PhysicsBody* body = node->getPhysicsBody(); body && body->getCollisionBitmask() == bits) {
        engine::Vec2 origin = toHolder.apply(node->getAnchorPointInPoints());
        float angle = toHolder.angle();
        float c = std::cos(angle), s = std::sin(angle);
        for (engine::PhysicsShape* shape : body->getShapes()) {
            engine::Vec2 o = shape->getOffset();
            out.push_back({origin + engine::Vec2(c * o.x - s * o.y, s * o.x + c * o.y),
                           engine::Vec2(shape->getSize().width / 2, shape->getSize().height / 2), angle});
        }
    }
    for (const engine::Node* child : node->getChildren())
        collectBoxes(child, toHolder * child->getNodeToParentTransform(), bits, out);
}

// The target's turn over the next frames, from the rotation as it stands; the rotation's state is
// put back as it was, so the game goes on exactly as if nothing had looked ahead.
std::vector<float> turnAhead(GameScene& s, int frames) {
    const float speed = s.rotateSpeed, timer = s.segmentTimer;
    const int32_t segment = s.segmentIndex;
    std::vector<float> turn;
    float total = 0;
    for (int k = 0; k < frames; ++k) {
        total += s.rotationStep(kFrameSeconds);
        turn.push_back(total);
    }
    s.rotateSpeed = speed;
    s.segmentTimer = timer;
    s.segmentIndex = segment;
    return turn;
}

}  // namespace

ThrowReading readThrow() {
    ThrowReading r;
    GameScene* s = GS;
    if (!s || !s->gameActive || !s->myTurn || s->knifeCount < 0 || s->knifeCount >= 100) return r;
    KnifeSprite* mine = s->knives[s->knifeCount];
    if (!mine || mine->state != KnifeReady || !mine->isVisible()) return r;
    r.knifeReady = true;
    collectBoxes(mine, mine->getNodeToParentTransform(), kBitsThrown, r.knife);
    for (KnifeSprite* knife : s->knives)
        if (knife && knife != mine)
            collectBoxes(knife, knife->getNodeToParentTransform(), kBitsStuck, r.stuck);

    r.centre = s->targetSprite ? s->targetSprite->getPosition() : engine::Vec2(360, 706);
    r.rise = 40 + s->knifeSpeedBonus;
    // As the frame update moves it: a rise a frame until it reaches the stick height.
    float y = mine->getPositionY(), stickY = r.centre.y - kStickBelowCentre;
    r.toStick = stickY - y;
    while (r.rise > 0 && y < stickY && r.frames < kMostFlightFrames) {
        y += r.rise;
        ++r.frames;
    }
    if (r.frames == 0) r.frames = 1;
    r.turn = turnAhead(*s, r.frames);
    return r;
}

SessionReading readSession() {
    SessionReading r;
    GameScene* s = GS;
    if (!s) return r;
    r.connected = s->serverConnected;
    bool paired = s->pairedGeneration == s->currentMatchGeneration();
    r.botMatch = paired && s->botMode;
    int at = s->matchScreenIndex();
    bool matchmaking = at >= 0 && s->screenStack[at] == ScreenMatching;
    // Past 10 the game has given up waiting and the server's answer is awaited.
    r.seekingOpponent = matchmaking && !paired && s->waitingSeconds <= 10;
    return r;
}

}  // namespace desktop
