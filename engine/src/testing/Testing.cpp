/*
 * Lets tests search a node tree, answer HTTP requests by hand and drive a fresh Director. The
 * fixture installs the fake platform, audio recorder and HTTP transport before it creates the
 * view, then advances frames and injects touches and keys on demand. A request passes from the
 * HTTP client through FakeTransport into the list held by FakeHttp, where it waits until the test
 * calls respond or fail with its index.
 */
#include "engine/testing/Testing.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"

namespace engine::testing {

// --- Node queries ---

std::vector<Node*> findAll(Node* root, const std::function<bool(Node*)>& match) {
    std::vector<Node*> out;
    if (!root) return out;
    // The walk is a std::function because a lambda can't call itself by name otherwise. A parent
    // is added before its children, so results are in depth-first order.
    std::function<void(Node*)> walk = [&](Node* n) {
        if (match(n)) out.push_back(n);
        for (Node* c : n->getChildren()) walk(c);
    };
    walk(root);
    return out;
}

// The whole tree is searched even after a hit, and the first match in depth-first order wins. A
// null root gives nullptr.
Node* findByTag(Node* root, int tag) {
    auto all = findAll(root, [&](Node* n) { return n->getTag() == tag; });
    return all.empty() ? nullptr : all.front();
}

Node* findByName(Node* root, const std::string& name) {
    auto all = findAll(root, [&](Node* n) { return n->getName() == name; });
    return all.empty() ? nullptr : all.front();
}

Node* findByFrameName(Node* root, const std::string& frameName) {
    // Labels and texts are left out because shownName gives their string, which could happen to
    // equal a frame name.
    auto all = findAll(root, [&](Node* n) {
        return !dynamic_cast<Label*>(n) && !dynamic_cast<ui::Text*>(n) && shownName(n) == frameName;
    });
    return all.empty() ? nullptr : all.front();
}

// --- FakeHttp ---

class FakeTransport : public network::HttpTransport {
  public:
    // The token lives as long as this transport. Requests only observe it, so FakeHttp can tell
    // when the client side is gone.
    explicit FakeTransport(FakeHttp* owner) : _owner(owner), _alive(std::make_shared<int>(0)) {}
    // Nothing is answered here: the callback is stored and runs later from respond or fail.
    void start(uint64_t id, network::HttpTransfer transfer, Done done) override {
        FakeHttp::Sent s;
        s.transfer = std::move(transfer);
        s.id = id;
        s.client = _alive;
        s.done = std::move(done);
        _owner->_sent.push_back(std::move(s));
    }

  private:
    FakeHttp* _owner;
    std::shared_ptr<int> _alive;
};

void FakeHttp::install() {
    // The factory holds a bare pointer to this object, so it must be replaced before the object
    // goes away. The fixture does that in its destructor.
    network::HttpClient::setTransportFactory([this] { return std::make_unique<FakeTransport>(this); });
}

std::string FakeHttp::body(size_t i) const {
    const auto& b = request(i).body;
    return std::string(b.begin(), b.end());
}

void FakeHttp::respond(size_t i, long status, const std::string& body,
                       std::vector<std::pair<std::string, std::string>> headers) {
    // An index that was never sent throws std::out_of_range.
    Sent& s = _sent.at(i);
    if (s.answered || s.client.expired()) return;
    // Set before the callback runs, so a nested answer to the same request returns at once.
    s.answered = true;
    network::HttpResult r;
    r.code = status;
    // Status 204 succeeds, while 404 fails with the error "HTTP status 404" but still delivers its
    // body and headers.
    r.succeeded = status >= 200 && status < 300;
    r.data.assign(body.begin(), body.end());
    r.headers = std::move(headers);
    if (!r.succeeded) {
        r.error = "HTTP status " + std::to_string(status);
        r.failure = network::HttpFailure::HttpStatus;
    }
    s.done(s.id, std::move(r));
}

// Answers without any HTTP status: the result keeps its default code and carries only the error
// and the kind of failure.
void FakeHttp::fail(size_t i, const std::string& error, network::HttpFailure failure) {
    Sent& s = _sent.at(i);
    if (s.answered || s.client.expired()) return;
    s.answered = true;
    network::HttpResult r;
    r.error = error;
    r.failure = failure;
    s.done(s.id, std::move(r));
}

// Gives the indices, in sending order, that respond and fail would still act on.
std::vector<size_t> FakeHttp::unanswered() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < _sent.size(); ++i)
        if (!_sent[i].answered && !_sent[i].client.expired()) out.push_back(i);
    return out;
}

// --- EngineFixture ---

EngineFixture::EngineFixture() {
    // Start from no Director, so no scene or listener of an earlier test carries over.
    Director::destroyInstance();
    setPlatform(&platform);
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/engine-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    _writable = dir ? std::string(dir) + "/" : std::string("/tmp/");
    FileUtils::getInstance()->setWritablePath(_writable);
    auto recorder = std::make_unique<RecordingAudioBackend>();
    // Ownership moves to SimpleAudio on the next line, so the plain pointer is taken first. It is
    // valid until the backend is replaced.
    audio = recorder.get();
    SimpleAudio::setBackend(std::move(recorder));
    http.install();
    GLView* view = GLView::create("test");
    view->setDesignResolutionSize(720, 1280, ResolutionPolicy::ExactFit);
    Director::getInstance()->setOpenGLView(view);
}

EngineFixture::~EngineFixture() {
    // The Director goes first, so whatever it tears down can still reach the fake transport, audio
    // and platform.
    Director::destroyInstance();
    network::HttpClient::setTransportFactory({});
    SimpleAudio::setBackend(nullptr);
    setPlatform(nullptr);
    std::error_code ec;
    // The prefix check keeps the shared /tmp/ fallback from being deleted. With the error code, a
    // failed removal doesn't throw out of the destructor.
    if (_writable.rfind("/tmp/engine-test-", 0) == 0) std::filesystem::remove_all(_writable, ec);
}

void EngineFixture::step(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Director::getInstance()->step(dt);
}

void EngineFixture::stepSeconds(double seconds, float dt) {
    double passed = 0;
    // The small margin absorbs rounding in the sum. With dt 0.25, 1 second takes 4 steps and 1.1
    // seconds takes 5.
    while (passed + 1e-9 < seconds) {
        Director::getInstance()->step(dt);
        passed += dt;
    }
}

bool EngineFixture::stepUntil(const std::function<bool()>& pred, double maxSeconds, float dt) {
    double passed = 0;
    // The condition is tested before the first step and again after the last. With a limit of 1
    // second and dt 0.25 that means at most 4 steps and 5 tests.
    while (!pred()) {
        if (passed >= maxSeconds) return false;
        Director::getInstance()->step(dt);
        passed += dt;
    }
    return true;
}

// Use the same id for begin, move and end, since widgets and scroll views match a touch by it.
void EngineFixture::touchBegin(float x, float y, int id) {
    Director::getInstance()->getEventDispatcher()->dispatchTouch(TouchPhase::Began, id, {x, y});
}

void EngineFixture::touchMove(float x, float y, int id) {
    Director::getInstance()->getEventDispatcher()->dispatchTouch(TouchPhase::Moved, id, {x, y});
}

void EngineFixture::touchEnd(float x, float y, int id) {
    Director::getInstance()->getEventDispatcher()->dispatchTouch(TouchPhase::Ended, id, {x, y});
}

void EngineFixture::pressBack() {
    EventDispatcher* d = Director::getInstance()->getEventDispatcher();
    // Press and release go out in the same call, with no frame between them.
    d->dispatchKey(KeyCode::Back, true);
    d->dispatchKey(KeyCode::Back, false);
}

}  // namespace engine::testing
