// Replies of the web API as an attacker on the path could write them. The first byte chooses the
// way in: bit 0 sends the rest through the base64 decoder first (as every reply comes), bit 1
// picks the transaction parser instead of the registration parser. The scene lives for the
// whole run, so one reply's values meet the next one's.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cipher/Base64Utils.h"
#include "engine/Application.h"
#include "engine/SpriteFrame.h"
#include "engine/testing/Testing.h"
#include "scene/AppDelegate.h"
#include "scene/GameScene.h"

namespace {
engine::testing::EngineFixture* env = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    env = new engine::testing::EngineFixture();
    engine::SpriteFrameCache::getInstance()->setPermissiveSize(engine::Size(64, 64));
    quilletAppInit(nullptr);
    if (!engine::Application::getInstance()->launch() || !GS) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const char* body = reinterpret_cast<const char*>(data + 1);
    size_t length = size - 1;
    std::string text;
    if (mode & 1) {
        char* decoded = nullptr;
        int n = Mbase64Decode(body, length, &decoded);
        if (decoded) text.assign(decoded, static_cast<size_t>(n));
        delete[] decoded;
    } else {
        text.assign(body, length);
    }
    if (mode & 2)
        GS->parseChangeValue(text.c_str());
    else
        GS->parseDeviceID(text.c_str());
    env->platform.logLines.clear();
    return 0;
}
