#include "desktop/StandInPlayer.h"

#include <algorithm>
#include <cmath>

#include <SDL_events.h>

namespace desktop {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

struct Axis {
    float x, y;
};

// The half length of box's shadow on a unit axis.
float reach(const HitBox& b, Axis axis) {
    float c = std::cos(b.angle), s = std::sin(b.angle);
    return b.half.x * std::fabs(c * axis.x + s * axis.y) + b.half.y * std::fabs(-s * axis.x + c * axis.y);
}

}  // namespace

bool boxesOverlap(const HitBox& a, const HitBox& b) {
    // Two rectangles are apart exactly when the shadows on one of their four edge directions are.
    const Axis axes[4] = {{std::cos(a.angle), std::sin(a.angle)},
                          {-std::sin(a.angle), std::cos(a.angle)},
                          {std::cos(b.angle), std::sin(b.angle)},
                          {-std::sin(b.angle), std::cos(b.angle)}};
    float dx = b.centre.x - a.centre.x, dy = b.centre.y - a.centre.y;
    for (const Axis& axis : axes)
        if (std::fabs(dx * axis.x + dy * axis.y) > reach(a, axis) + reach(b, axis)) return false;
    return true;
}

HitBox turnedAbout(const HitBox& box, engine::Vec2 centre, float degrees) {
    float t = -degrees * kRadiansPerDegree;  // clockwise
    float c = std::cos(t), s = std::sin(t);
    engine::Vec2 d = box.centre - centre;
    return {centre + engine::Vec2(c * d.x - s * d.y, s * d.x + c * d.y), box.half, box.angle + t};
}

namespace {

// Whether the knife, risen this far, is clear of every stuck knife turned this far and grown by
// margin.
bool clearOfStuck(const ThrowReading& r, float rise, float turn, float margin) {
    for (const HitBox& knife : r.knife) {
        HitBox flying = knife;
        flying.centre.y += rise;
        for (const HitBox& stuck : r.stuck) {
            HitBox there = turnedAbout(stuck, r.centre, turn);
            there.half = there.half + engine::Vec2(margin, margin);
            if (boxesOverlap(flying, there)) return false;
        }
    }
    return true;
}

int flightFrames(const ThrowReading& r) {
    return std::min<int>(r.frames, static_cast<int>(r.turn.size()));
}

}  // namespace

bool throwMeetsKnife(const ThrowReading& r, float margin) {
    if (!r.knifeReady) return false;
    // In each frame of the flight the knife rises and then the target turns; the contacts are
    // found after both. In the last frame it sticks first, and a stuck knife meets nothing.
    for (int k = 1; k < flightFrames(r); ++k)
        if (!clearOfStuck(r, static_cast<float>(k) * r.rise, r.turn[static_cast<size_t>(k - 1)], margin))
            return true;
    return false;
}

bool throwIsSafe(const ThrowReading& r, float margin) {
    if (!r.knifeReady) return true;
    if (throwMeetsKnife(r, margin)) return false;
    // Where it sticks, it sticks before that frame's turn and turns with the target after it:
    // near that point no stuck knife may be, before or after the turn.
    int frames = flightFrames(r);
    if (frames < 1) return true;
    float before = frames >= 2 ? r.turn[static_cast<size_t>(frames - 2)] : 0.0f;
    return clearOfStuck(r, r.toStick, before, margin) &&
           clearOfStuck(r, r.toStick, r.turn[static_cast<size_t>(frames - 1)], margin);
}

bool wouldThrow(PlayPolicy policy, const ThrowReading& r) {
    switch (policy) {
        case PlayPolicy::Idle:
            return false;
        case PlayPolicy::Reckless:
            return r.knifeReady;
        case PlayPolicy::Safe:
            return r.knifeReady && throwIsSafe(r);
    }
    return false;
}

void StandInPlayer::liftTouch(WindowInput& input, engine::GLView* view) {
    if (!_pressed) return;
    _pressed = false;
    input.mouse(SDL_MOUSEBUTTONUP, kTouchX, kTouchY, view);
}

void StandInPlayer::play(WindowInput& input, engine::GLView* view) {
    if (_policy == PlayPolicy::Idle || _pressed || input.touching() || !view) return;
    if (!wouldThrow(_policy, readThrow())) return;
    input.mouse(SDL_MOUSEBUTTONDOWN, kTouchX, kTouchY, view);
    _pressed = true;
    ++_throws;
}

}  // namespace desktop
