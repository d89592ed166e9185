// The host's answers reach the game scene. They come from the JNI natives on a device and straight
// from the host elsewhere, always on the game loop's thread.
#include "bridge/JniBridge.h"

#include "engine/Platform.h"
#include "scene/GameScene.h"

namespace {

// The host may answer before the scene exists (returnStart in particular): there is nobody to
// tell yet, so the answer is dropped.
bool sceneReady(const char* what) {
    if (GS) return true;
    engine::log("%s arrived before the game scene; dropped", what);
    return false;
}

}  // namespace

void hostReturnStart() {
    if (sceneReady("returnStart")) GS->javaReady = 100;
}

void hostReturnCountryCode(const char* code, const char* second) {
    if (sceneReady("returnCountryCode")) GS->returnCountryCode(code ? code : "", second ? second : "");
}

void hostReturnDeviceID(const char* token, const char* accountId, const char* accountName) {
    if (sceneReady("returnDeviceID"))
        GS->returnDeviceID(token, accountId ? accountId : "", accountName ? accountName : "");
}

void hostReturnTapjoy(int kind, int result, const char* text) {
    if (sceneReady("returnTapjoy")) GS->rcvTapjoy(kind, result, text ? text : "");
}
