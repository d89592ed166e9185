// The animations that the matchmaking and result screens share: the pop-and-blink emphasis, the
// no-reward blink of practice, the coin streams of a stake moving between a player and the pile,
// the pile's bundles fading in or out, and the number counters. Every time is in seconds from the
// moment the call runs (the engine starts an action on the next frame).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/Types.h"

class NumberSprite;

namespace matchfx {

// Whether the lobby is in battle (stakes in coins) rather than practice (costs in energy); a scene
// without a lobby counts as practice.
bool inBattle();

// One stream of twelve coins: coin i waits firstWait + 0.05 i, shows at once, flies a cubic Bezier
// of 0.4 s from start through c1 and c2 to end, then fades out in 0.1 s and stays, invisible.
struct CoinStream {
    engine::Vec2 start, c1, c2, end;
    float firstWait;
};
constexpr int kCoinsPerStream = 12;

// The four streams from both players' stakes into the pile (matchmaking, and a rematch's stake).
extern const CoinStream kStakeToPile[4];

// Adds the stream's twelve "effect_coin.png" sprites to parent, transparent, and starts them.
void flyCoins(engine::Node* parent, const CoinStream& stream);

// The emphasis of the round banner and the win digits: scale up, blink twice, scale back, then
// done (1.1 s in all). The returned sequence is not started.
engine::Action* popAndBlink(std::function<void()> done);

// Shows node and blinks it three times by fades of no duration (hidden at 0.3, 0.9, 1.5 s, shown
// again at 0.6, 1.2, 1.8 s).
void blinkNoReward(engine::Node* node);

// The six bundles of the pile fade to opacity over 0.2 s, bundle k starting at starts[k].
void fadeBundles(engine::Sprite* const bundles[6], const float starts[6], uint8_t opacity);

// The whole unsigned value a counter shows for a tween value (negative and NaN show 0).
uint32_t wholeValue(float v);

// A counter of 1.2 s after a wait of 1.0 s on number, from `from` to `to`: each step redraws the
// number (in its stored look) with the value truncated, after calling before(number) and then
// after(number, drawn) when those are given.
void runCounter(NumberSprite* number, float from, float to,
                std::function<void(NumberSprite*)> before = nullptr,
                std::function<void(NumberSprite*, uint32_t)> after = nullptr);

}  // namespace matchfx
