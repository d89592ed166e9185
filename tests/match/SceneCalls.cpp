/*
 * Five replacements for game scene member functions append their name and arguments to one shared
 * list, and the query functions read that list back in call order. Nothing here empties it, so
 * earlier calls keep counting until a caller clears the list through the reference from
 * sceneCalls().
 */
#include "SceneCalls.h"

class GameScene;

namespace matchtest {

std::vector<SceneCall>& sceneCalls() {
    static std::vector<SceneCall> calls;
    return calls;
}

int countCalls(const std::string& what) {
    int n = 0;
    for (const SceneCall& c : sceneCalls()) n += c.what == what;
    return n;
}

std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const SceneCall& c : sceneCalls()) names.push_back(c.what);
    return names;
}

// Only "send" entries have a subtype in args[0]; a call with subtype 12 and d1 3 comes back as
// {12, 3}, without d2 to d4.
std::vector<std::vector<float>> relaysSent() {
    std::vector<std::vector<float>> out;
    for (const SceneCall& c : sceneCalls())
        if (c.what == "send") out.push_back({c.args[0], c.args[1]});
    return out;
}

}  // namespace matchtest

using matchtest::sceneCalls;

// The wrapped member functions, called with the scene as their first argument.
extern "C" {
// The linker's wrap option redirects a symbol to __wrap_ plus its mangled name, so a changed
// signature in the scene needs a new name here.
void __wrap__ZN9GameScene8nextGameEv(GameScene*) {
    sceneCalls().push_back({"nextGame", {}});
}
void __wrap__ZN9GameScene8gameInitEv(GameScene*) {
    sceneCalls().push_back({"gameInit", {}});
}
void __wrap__ZN9GameScene9gameReadyEf(GameScene*, float dt) {
    sceneCalls().push_back({"gameReady", {dt}});
}
void __wrap__ZN9GameScene11gameRematchEv(GameScene*) {
    sceneCalls().push_back({"gameRematch", {}});
}
void __wrap__ZN9GameScene14sendPlayerDataEiffff(GameScene*, int subtype, float d1, float d2, float d3,
                                                float d4) {
    sceneCalls().push_back({"send", {static_cast<float>(subtype), d1, d2, d3, d4}});
}
}
