// The match flow's operations that the match screens hand over to (nextGame, gameInit, gameReady,
// gameRematch, sendPlayerData) belong to the game scene, not to these screens. The match tests
// link with those symbols wrapped (see CMakeLists.txt): each call is recorded here, in order, and
// nothing else happens, so a test sees exactly which hand-overs a screen made and when.
#pragma once

#include <string>
#include <vector>

namespace matchtest {

struct SceneCall {
    std::string what;  // "nextGame", "gameInit", "gameReady", "gameRematch", "send"
    std::vector<float> args;
    bool operator==(const SceneCall&) const = default;
};

std::vector<SceneCall>& sceneCalls();
// How many recorded calls have this name.
int countCalls(const std::string& what);
// The names of the recorded calls, in order.
std::vector<std::string> callNames();
// The relays sent, as (subtype, data1).
std::vector<std::vector<float>> relaysSent();

}  // namespace matchtest
