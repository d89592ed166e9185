// Test support: a fixture that gives every test a fresh engine with recording seams, frame
// stepping, touch and key injection through the real dispatch, a fake HTTP transport, and
// queries on the node tree. Linked by tests only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/HttpClient.h"
#include "engine/Node.h"
#include "engine/Platform.h"
#include "engine/TreeDump.h"
#include "engine/testing/Recorders.h"

namespace engine::testing {

// --- Node queries ---
Node* findByTag(Node* root, int tag);
Node* findByName(Node* root, const std::string& name);
// The first sprite, button, image or menu item showing this frame.
Node* findByFrameName(Node* root, const std::string& frameName);
std::vector<Node*> findAll(Node* root, const std::function<bool(Node*)>& match);
template <class T>
std::vector<T*> findAllOf(Node* root) {
    std::vector<T*> out;
    for (Node* n : findAll(root, [](Node* x) { return dynamic_cast<T*>(x) != nullptr; }))
        out.push_back(static_cast<T*>(n));
    return out;
}
using engine::dumpTreeJson;
using engine::shownName;

// --- Fake HTTP: captures requests; the test completes them, fails them or leaves them ---
class FakeHttp {
  public:
    struct Sent {
        network::HttpTransfer transfer;
        uint64_t id = 0;
        bool answered = false;
        std::weak_ptr<int> client;  // expires when that client's transport is destroyed
        network::HttpTransport::Done done;
    };
    // Installs itself as the transport of every new HTTP client.
    void install();
    size_t count() const { return _sent.size(); }
    const network::HttpTransfer& request(size_t i) const { return _sent.at(i).transfer; }
    std::string body(size_t i) const;
    // Answers request i; the callback runs in the next frame's HTTP phase. Answers to a request
    // of a destroyed client go nowhere. A status outside 200..299 fails as HttpStatus.
    void respond(size_t i, long status, const std::string& body,
                 std::vector<std::pair<std::string, std::string>> headers = {});
    // Fails request i with no reply, as a transport would (error is the line for people).
    void fail(size_t i, const std::string& error, network::HttpFailure failure = network::HttpFailure::Other);
    // Requests not yet answered, oldest first.
    std::vector<size_t> unanswered() const;

  private:
    friend class FakeTransport;
    std::vector<Sent> _sent;
};

// A fresh engine for one test: recording platform (clock, zone, random, language, message
// boxes, URLs, vibrations, log), a temporary writable folder, a recording audio backend, a fake
// HTTP transport and a 720 x 1280 view. Everything is torn down at destruction.
class EngineFixture {
  public:
    EngineFixture();
    ~EngineFixture();
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    RecordingPlatform platform;
    FakeHttp http;
    RecordingAudioBackend* audio = nullptr;
    const std::string& writableDir() const { return _writable; }

    static constexpr float kFrame = 1.0f / 60.0f;
    // Runs frames of dt each.
    void step(int frames = 1, float dt = kFrame);
    // Runs frames of dt until at least this much game time has passed.
    void stepSeconds(double seconds, float dt = kFrame);
    // Runs frames until pred is true or the time is up; returns pred's last value.
    bool stepUntil(const std::function<bool()>& pred, double maxSeconds, float dt = kFrame);

    // Touches in design coordinates through the real dispatch.
    void touchBegin(float x, float y, int id = 0);
    void touchMove(float x, float y, int id = 0);
    void touchEnd(float x, float y, int id = 0);
    void tap(float x, float y) {
        touchBegin(x, y);
        touchEnd(x, y);
    }
    // The back key (press and release).
    void pressBack();

  private:
    std::string _writable;
};

}  // namespace engine::testing
