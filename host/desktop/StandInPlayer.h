// --play: a stand-in player for tests, which touches the screen through the host's input path
// (WindowInput, as --input taps do) whenever a knife of its own is ready in a match. A touch
// anywhere throws the ready knife on the player's turn; the stand-in touches a point of the match
// screen that no button covers. Its policies (PlayPolicy):
//
//   idle      never throws (so each of its turns runs out);
//   safe      throws only when, on the knife's way in, no stuck knife will be near it: it works
//             out the knife's frames of flight and the target's turn over them from the match's
//             state (SceneReading.h), turns every stuck knife's hit boxes that far, and throws
//             when none of them, grown by a margin on every side, meets the knife's hit box in any
//             frame of the flight, the last (the point of impact) included;
//   reckless  throws as soon as a knife is ready, every time.
//
// Outside a match, on the opponent's turn, and while its knife flies, it does nothing, so an input
// script can drive the lobby and the result screen meanwhile; a touch the script holds is never
// interrupted (the stand-in waits for its release).
#pragma once

#include "desktop/HostOptions.h"
#include "desktop/SceneReading.h"
#include "desktop/WindowInput.h"

namespace engine {
class GLView;
}

namespace desktop {

// Points added to every side of a stuck knife's hit boxes before a safe throw is judged.
constexpr float kSafeMargin = 4;
// Where the stand-in touches: below the target, above the ready knife, clear of every button.
constexpr float kTouchX = 360, kTouchY = 400;

// Whether two boxes overlap (touching edges count).
bool boxesOverlap(const HitBox& a, const HitBox& b);
// The box turned clockwise by degrees about centre, as the target turns a stuck knife.
HitBox turnedAbout(const HitBox& box, engine::Vec2 centre, float degrees);
// Whether the knife of r, thrown now, would meet a stuck knife (grown by margin points; a negative
// margin shrinks it) in a frame of its flight before it sticks: the contacts the game would find.
// False when no knife is ready.
bool throwMeetsKnife(const ThrowReading& r, float margin);
// Whether the knife of r, thrown now, stays clear of every stuck knife grown by margin points, in
// every frame of its flight and where it sticks (before and after that frame's turn of the target).
// True when no knife is ready (nothing is thrown).
bool throwIsSafe(const ThrowReading& r, float margin = kSafeMargin);
// Whether the policy throws now.
bool wouldThrow(PlayPolicy policy, const ThrowReading& r);

class StandInPlayer {
  public:
    explicit StandInPlayer(PlayPolicy policy) : _policy(policy) {}

    // Each frame before it runs, first: releases the touch pressed in the frame before.
    void liftTouch(WindowInput& input, engine::GLView* view);
    // Then, after the input script has had its turn: touches the screen when the policy throws
    // now, unless a touch is already down.
    void play(WindowInput& input, engine::GLView* view);
    // Touches made so far (each threw a knife).
    int throws() const { return _throws; }

  private:
    PlayPolicy _policy;
    bool _pressed = false;
    int _throws = 0;
};

}  // namespace desktop
