// The match server's stream as a hostile server or peer could write it: bytes in pieces of any
// size, gathered into records, each handed to the main thread's reaction on the real game scene
// (pairing with its id and knife, first-wait, no opponent, and every relay through its checks to
// the duel's reactions). Each input is read as pieces: a length byte (1 + b % 200 bytes follow),
// then the piece. Every input is a new matchmaking, so a pairing can come again; the profile
// requests it starts go nowhere.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/Application.h"
#include "engine/HttpClient.h"
#include "engine/SpriteFrame.h"
#include "engine/testing/Testing.h"
#include "net/RecordAssembler.h"
#include "net/Relay.h"
#include "scene/AppDelegate.h"
#include "scene/GameScene.h"

namespace {

engine::testing::EngineFixture* env = nullptr;

// Requests start and never finish; destroying the client drops them.
class Nowhere : public engine::network::HttpTransport {
  public:
    void start(uint64_t, engine::network::HttpTransfer, Done) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    env = new engine::testing::EngineFixture();
    engine::SpriteFrameCache::getInstance()->setPermissiveSize(engine::Size(64, 64));
    quilletAppInit(nullptr);
    if (!engine::Application::getInstance()->launch() || !GS) __builtin_trap();
    engine::network::HttpClient::setTransportFactory([] { return std::make_unique<Nowhere>(); });
    engine::network::HttpClient::destroyInstance();
    GS->screenDepth = 2;
    GS->screenStack[0] = ScreenHome;
    GS->screenStack[1] = ScreenChannels;
    GS->screenStack[2] = ScreenMatching;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GS->startMatchGeneration();
    RecordAssembler assembler;
    size_t at = 0;
    while (at < size) {
        size_t piece = 1 + data[at++] % 200;
        if (piece > size - at) piece = size - at;
        const uint8_t* bytes = data + at;
        at += piece;
        while (piece > 0) {
            size_t n = assembler.feed(bytes, piece);
            bytes += n;
            piece -= n;
            if (!assembler.complete()) continue;
            message record = assembler.take();
            (void)relay::decode(record, 1 + (record.value2 & 1));
            GS->applyServerRecord(record, GS->currentMatchGeneration());
        }
    }
    engine::network::HttpClient::destroyInstance();
    env->platform.logLines.clear();
    return 0;
}
