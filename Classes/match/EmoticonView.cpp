/*
 * Plays one animated face and removes itself when the frames run out. Faces made through
 * createReceived also share a file-wide count that caps how many exist at once; those made with
 * createView and setData stay outside it.
 */
#include "match/EmoticonView.h"

#include <string>
#include <vector>

#include "engine/Action.h"
#include "ui/UiKit.h"

using namespace engine;

namespace {

// Each face's frames in playing order (the frame numbers of "emoticon_<face>_NN.png").
struct Face {
    const char* name;
    std::vector<int> frames;
};
// setData picks a row with id - 1, so the rows must keep the order of the emoticon ids.
const Face kFaces[4] = {
    {"angry", {1, 2, 1, 2, 1, 2, 1}},
    {"sad", {1, 2, 3, 1, 2, 3}},
    {"wow", {1, 2, 2, 1, 1, 2, 2, 1}},
    {"smile", {1, 2, 1, 2, 1, 2}},
};
// Playing time follows from the list length: seven angry frames last 1.75 s, eight wow frames 2 s.
constexpr float kSecondsPerFrame = 0.25f;

// The zero is fixed text, so this fits frame numbers 1 to 9: sad and 3 give "emoticon_sad_03.png".
std::string frameName(const Face& f, int n) {
    return "emoticon_" + std::string(f.name) + "_0" + std::to_string(n) + ".png";
}

int gReceivedAlive = 0;

}  // namespace

EmoticonView* EmoticonView::createView() {
    auto* v = new EmoticonView();
    return engine::autoreleasedOrNull(v, v->init());
}

EmoticonView* EmoticonView::createReceived(int id) {
    if (id < EmoticonAngry || id > EmoticonSmile || gReceivedAlive >= kMaxReceived) return nullptr;
    EmoticonView* v = createView();
    if (!v) return nullptr;
    // Marked before anything else happens, so the destructor gives the place back even if the view
    // is never added to a parent.
    v->_counted = true;
    ++gReceivedAlive;
    v->setData(id);
    return v;
}

int EmoticonView::receivedAlive() {
    return gReceivedAlive;
}

EmoticonView::~EmoticonView() {
    stopCounting();
}

// Runs from both removeThis and the destructor; clearing the flag makes the second call harmless,
// so each view is subtracted once.
void EmoticonView::stopCounting() {
    if (_counted) --gReceivedAlive;
    _counted = false;
}

void EmoticonView::setData(int id) {
    setContentSize(Size(120, 120));
    if (id < EmoticonAngry || id > EmoticonSmile) return;
    const Face& f = kFaces[id - 1];
    std::vector<std::string> names;
    for (int n : f.frames) names.push_back(frameName(f, n));
    face = uikit::frameSprite(names.front());
    face->setAnchorPoint(Vec2(0.5f, 0.5f));
    face->setPosition(60, 60);
    addChild(face);
    face->runAction(
        Sequence::create(Animate::create(Animation::createWithFrameNames(names, kSecondsPerFrame)),
                         CallFunc::create([this] { removeThis(); })));
}

void EmoticonView::removeThis() {
    // Frees the place now, not when the last reference goes, and comes first because the removal
    // may destroy the view.
    stopCounting();
    removeFromParentAndCleanup(true);
}
