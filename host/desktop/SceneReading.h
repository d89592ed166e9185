// What the host reads from the game scene, all of it, in one place: the game's state a stand-in
// player needs to decide a throw (StandInPlayer.h), and the match-server session's phase that sets
// the pace of a fixed-step run (main.cpp). Nothing here changes the game's state.
//
// Coordinates are those of the target holder, the node the knives belong to and the target turns
// in: the canvas's (720 x 1280, origin bottom left) while the target is still, and moved with it
// while it shakes, so that knives compared in them stay where they are to each other.
#pragma once

#include <vector>

#include "engine/Types.h"

namespace desktop {

// One of a knife's hit boxes, as the contact pass places it.
struct HitBox {
    engine::Vec2 centre;
    engine::Vec2 half;  // half its width and half its height (points)
    float angle = 0;    // radians, counter-clockwise
};

// A throw as it would go if the screen were touched now.
struct ThrowReading {
    // A round is in play, it is my turn and my knife is ready and shown: a touch throws it.
    bool knifeReady = false;
    // The knife's hit boxes where it waits (the ones a stuck knife must not touch).
    std::vector<HitBox> knife;
    float rise = 0;     // points the knife flies up in one frame (1/60 s)
    float toStick = 0;  // points from where it waits to the stick height, 200 below the centre
    // Frames of flight from the touch: the knife rises in each and sticks in the last, where it
    // reaches the stick height.
    int frames = 0;
    engine::Vec2 centre;  // the target's centre, about which the stuck knives turn with it
    // The hit boxes of every stuck knife (and of its tip), where they are now.
    std::vector<HitBox> stuck;
    // How far the target will have turned (degrees, clockwise) by the end of each frame of the
    // flight, one entry a frame: the turns the frames of 1/60 s would give.
    std::vector<float> turn;
};

// Empty (knifeReady false) without a game scene, outside a round, on the opponent's turn, and
// while the knife flies or is not shown.
ThrowReading readThrow();

// Where the match-server session is, as far as the pace of a headless run goes.
struct SessionReading {
    bool connected = false;  // the server accepted the login
    bool botMatch = false;   // the current matchmaking ended with the bot
    // On matchmaking, without an opponent, and still waiting for one: the game gives up after 7
    // to 11 seconds of game time, and the server then answers with the bot.
    bool seekingOpponent = false;
};

SessionReading readSession();

}  // namespace desktop
