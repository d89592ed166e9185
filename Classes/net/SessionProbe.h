// A window for tests onto the calls the match session makes into the duel: each relay reaction
// (after its checks passed), each delayed start that fired for the current match, and the profile
// requests that pairing starts. The game never sets an observer, and then nothing happens.
// Main thread only, like the calls it watches.
#pragma once

#include <functional>

struct Relay;

namespace sessionprobe {

// call: the scene operation about to run ("rcvKnifeStuck", "gameReady", "doGetUserInfo", ...);
// relay: the relay it reacts to, for the relay reactions, else null.
using Observer = std::function<void(const char* call, const Relay* relay)>;

// Replaces the observer; an empty one stops watching.
void setObserver(Observer observer);
void note(const char* call, const Relay* relay = nullptr);

}  // namespace sessionprobe
