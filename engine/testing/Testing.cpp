/*
 * Inspects and drives the engine from tests: it finds nodes, writes a node tree as JSON, plays the
 * part of an HTTP server and runs the Director step by step. Node searches and the JSON dump share
 * shownName, which reduces different node classes to one visible name. Requests are parked in
 * FakeHttp until the test answers them by index. The fixture's constructor puts the fakes in place
 * before the view exists, and its destructor takes them out after the Director is gone.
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
    std::function<void(Node*)> walk = [&](Node* n) {
        if (match(n)) out.push_back(n);
        for (Node* c : n->getChildren()) walk(c);
    };
    walk(root);
    return out;
}

// If several nodes share the tag, the one met first in the depth-first walk is returned.
Node* findByTag(Node* root, int tag) {
    auto all = findAll(root, [&](Node* n) { return n->getTag() == tag; });
    return all.empty() ? nullptr : all.front();
}

Node* findByName(Node* root, const std::string& name) {
    auto all = findAll(root, [&](Node* n) { return n->getName() == name; });
    return all.empty() ? nullptr : all.front();
}

// Gives the image name or the text of a node, and an empty string for other classes. A null node
// also ends there, because dynamic_cast on null gives null.
std::string shownName(const Node* node) {
    if (auto* s = dynamic_cast<const Sprite*>(node)) {
        std::string frame = s->getSpriteFrameName();
        // A sprite without a frame name is identified by its file instead.
        return frame.empty() ? s->getFileName() : frame;
    }
    if (auto* b = dynamic_cast<const ui::Button*>(node)) return b->getNormalImage().name;
    if (auto* i = dynamic_cast<const ui::ImageView*>(node)) return i->getImage().name;
    if (auto* l = dynamic_cast<const Label*>(node)) return l->getString();
    if (auto* t = dynamic_cast<const ui::Text*>(node)) return t->getString();
    // A menu item has no name of its own, so its normal image is asked. Without one the result is
    // empty.
    if (auto* m = dynamic_cast<const MenuItemSprite*>(node)) return shownName(m->getNormalImage());
    return {};
}

Node* findByFrameName(Node* root, const std::string& frameName) {
    auto all = findAll(root, [&](Node* n) {
        // Text nodes must be skipped, or a label that reads like a frame name would be found as an
        // image.
        return !dynamic_cast<Label*>(n) && !dynamic_cast<ui::Text*>(n) && shownName(n) == frameName;
    });
    return all.empty() ? nullptr : all.front();
}

namespace {
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    // Read as unsigned, or bytes from 0x80 up could be negative, pass the test for control
    // characters and be escaped. This way UTF-8 goes through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Writes one node as an object and calls itself for the children, so the output nests like the
// tree.
void dump(Node* n, std::ostringstream& o) {
    o << "{\"class\":" << jsonString(n->getDescription());
    std::string shown = shownName(n);
    bool isText = dynamic_cast<Label*>(n) || dynamic_cast<ui::Text*>(n);
    // The key tells whether the name is a text or an image. Nodes with nothing to show have
    // neither key.
    if (!shown.empty()) o << (isText ? ",\"text\":" : ",\"frame\":") << jsonString(shown);
    o << ",\"tag\":" << n->getTag();
    if (!n->getName().empty()) o << ",\"name\":" << jsonString(n->getName());
    // Opacity is cast to int because a byte-sized value would be written to the stream as a
    // character.
    o << ",\"visible\":" << (n->isVisible() ? "true" : "false") << ",\"position\":[" << n->getPositionX() << ","
      << n->getPositionY() << "],\"anchor\":[" << n->getAnchorPoint().x << "," << n->getAnchorPoint().y
      << "],\"size\":[" << n->getContentSize().width << "," << n->getContentSize().height
      << "],\"rotation\":" << n->getRotation() << ",\"scale\":[" << n->getScaleX() << "," << n->getScaleY()
      << "],\"opacity\":" << static_cast<int>(n->getOpacity()) << ",\"z\":" << n->getLocalZOrder()
      << ",\"actions\":" << n->getNumberOfRunningActions() << ",\"timers\":" << n->getNumberOfScheduledTimers()
      << ",\"children\":[";
    bool first = true;
    // Children appear in draw order, so what is drawn later stands later in the output, whatever
    // order they were added in.
    for (Node* c : n->getChildrenInDrawOrder()) {
        if (!first) o << ",";
        first = false;
        dump(c, o);
    }
    o << "]}";
}
}  // namespace

std::string dumpTreeJson(Node* root) {
    std::ostringstream o;
    // A missing tree still yields valid JSON.
    if (root)
        dump(root, o);
    else
        o << "null";
    return o.str();
}

// --- FakeHttp ---

class FakeTransport : public network::HttpTransport {
public:
    // Each transport has its own token, and the requests it starts watch that token to learn when
    // the transport is destroyed.
    explicit FakeTransport(FakeHttp* owner) : _owner(owner), _alive(std::make_shared<int>(0)) {}
    void start(uint64_t id, network::HttpTransfer transfer, Done done) override {
        FakeHttp::Sent s;
        s.transfer = std::move(transfer);
        s.id = id;
        s.client = _alive;
        s.done = std::move(done);
        // Requests are numbered by their place in this list, starting at 0, and answering doesn't
        // remove them, so indices stay stable.
        _owner->_sent.push_back(std::move(s));
    }

private:
    FakeHttp* _owner;
    std::shared_ptr<int> _alive;
};

void FakeHttp::install() {
    // Clients get a new transport each, but all of them report to this one object, which must
    // outlive the factory.
    network::HttpClient::setTransportFactory([this] { return std::make_unique<FakeTransport>(this); });
}

std::string FakeHttp::body(size_t i) const {
    const auto& b = request(i).body;
    // Copies the raw bytes, so zero bytes in the request body are kept.
    return std::string(b.begin(), b.end());
}

void FakeHttp::respond(size_t i, long status, const std::string& body) {
    Sent& s = _sent.at(i);
    // A request is answered at most once, and not at all when its transport is gone. Either case
    // is silently ignored.
    if (s.answered || s.client.expired()) return;
    s.answered = true;
    network::HttpResult r;
    r.code = status;
    // Only 200 to 299 count as success. A 500 gives the error "HTTP status 500" and still passes
    // the body on.
    r.succeeded = status >= 200 && status < 300;
    r.data.assign(body.begin(), body.end());
    if (!r.succeeded) r.error = "HTTP status " + std::to_string(status);
    s.done(s.id, std::move(r));
}

// Simulates a request that got no response, so the result has an error text but no status or data.
void FakeHttp::fail(size_t i, const std::string& error) {
    Sent& s = _sent.at(i);
    if (s.answered || s.client.expired()) return;
    s.answered = true;
    network::HttpResult r;
    r.error = error;
    s.done(s.id, std::move(r));
}

// Lists requests still waiting. Answered ones and those whose transport is gone are left out.
std::vector<size_t> FakeHttp::unanswered() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < _sent.size(); ++i)
        if (!_sent[i].answered && !_sent[i].client.expired()) out.push_back(i);
    return out;
}

// --- EngineFixture ---

EngineFixture::EngineFixture() {
    // Removes what an earlier test left behind before the new platform is set.
    Director::destroyInstance();
    setPlatform(&platform);
    char pattern[] = "/tmp/quillet-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    // If no directory could be made, files go straight into /tmp/, which the destructor must then
    // leave alone.
    _writable = dir ? std::string(dir) + "/" : std::string("/tmp/");
    FileUtils::getInstance()->setWritablePath(_writable);
    SimpleAudio::setBackend(nullptr);
    // Asked for after the backend has been reset. The recorder belongs to SimpleAudio, and the
    // fixture only borrows it.
    audio = SimpleAudio::getInstance()->recorder();
    http.install();
    GLView* view = GLView::create("test");
    view->setDesignResolutionSize(720, 1280, ResolutionPolicy::ExactFit);
    // The view gets its design size first, so the Director starts with a 720 by 1280 layout.
    Director::getInstance()->setOpenGLView(view);
}

EngineFixture::~EngineFixture() {
    // Destroyed while the fakes are still installed, since its teardown may use them.
    Director::destroyInstance();
    network::HttpClient::setTransportFactory({});
    SimpleAudio::setBackend(nullptr);
    setPlatform(nullptr);
    std::error_code ec;
    // Deletes only a directory made by the constructor, recognised by its prefix. Errors go into
    // ec and are ignored.
    if (_writable.rfind("/tmp/quillet-test-", 0) == 0) std::filesystem::remove_all(_writable, ec);
}

void EngineFixture::step(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Director::getInstance()->step(dt);
}

void EngineFixture::stepSeconds(double seconds, float dt) {
    double passed = 0;
    // Without the margin a sum just short of the target would cost an extra step. For 0.5 seconds
    // at dt 0.25 exactly 2 steps run.
    while (passed + 1e-9 < seconds) {
        Director::getInstance()->step(dt);
        passed += dt;
    }
}

bool EngineFixture::stepUntil(const std::function<bool()>& pred, double maxSeconds, float dt) {
    double passed = 0;
    // A condition that already holds returns true without a step. On timeout it has been checked
    // once more after the final step.
    while (!pred()) {
        if (passed >= maxSeconds) return false;
        Director::getInstance()->step(dt);
        passed += dt;
    }
    return true;
}

// Dispatches at once, without running a frame. Actions started by the touch only advance with the
// next step.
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
    // Both halves of the key press are sent, so handlers for either one run.
    d->dispatchKey(KeyCode::Back, true);
    d->dispatchKey(KeyCode::Back, false);
}

}  // namespace engine::testing
