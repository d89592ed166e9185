/*
 * Drives the frame loop and owns the scheduler, action manager, event dispatcher and renderer.
 * mainLoop() measures the time since the last frame and passes it to step(), which runs the stages
 * of one frame and ends by draining the autorelease pool. Touches come in through GLView, which
 * converts them to design coordinates and hands them to the director's dispatcher. The director is
 * created on first use and lasts until destroyInstance().
 */
#include "engine/Director.h"

#include "engine/ActionManager.h"
#include "engine/Audio.h"
#include "engine/Event.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Physics.h"
#include "engine/Platform.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/ui/EditBox.h"

namespace engine {

namespace {
Director* g_director = nullptr;
// Kept outside the views, so the attributes can be set before one exists.
GLContextAttrs g_contextAttrs;
}  // namespace

// --- GLView ---

GLView* GLView::create(const std::string& name) {
    return createWithFrameSize(name, {720, 1280});
}

GLView* GLView::createWithFrameSize(const std::string& name, const Size& frameSize) {
    auto* v = new GLView();
    v->_name = name;
    v->_frameSize = frameSize;
    // The caller must retain the view to keep it past the next pool drain.
    v->autorelease();
    return v;
}

void GLView::setGLContextAttrs(const GLContextAttrs& attrs) {
    g_contextAttrs = attrs;
}
GLContextAttrs GLView::getGLContextAttrs() {
    return g_contextAttrs;
}

void GLView::setFrameSize(float w, float h) {
    _frameSize = {w, h};
}

void GLView::setDesignResolutionSize(float w, float h, ResolutionPolicy) {
    if (w <= 0 || h <= 0) return;
    _designSize = {w, h};
}

// Screen y grows downwards and design y upwards, so y is flipped before scaling. With a frame
// height of 1280 and a scale of 2, screen y 280 becomes (1280 - 280) / 2 = 500, and
// designToScreen() turns 500 back into 280.
Vec2 GLView::screenToDesign(const Vec2& s) const {
    return {s.x / getScaleX(), (_frameSize.height - s.y) / getScaleY()};
}

Vec2 GLView::designToScreen(const Vec2& d) const {
    return {d.x * getScaleX(), _frameSize.height - d.y * getScaleY()};
}

void GLView::handleTouchBegin(int id, float x, float y) {
    Director::getInstance()->getEventDispatcher()->dispatchTouch(TouchPhase::Began, id,
                                                                 screenToDesign({x, y}));
}
void GLView::handleTouchMove(int id, float x, float y) {
    Director::getInstance()->getEventDispatcher()->dispatchTouch(TouchPhase::Moved, id,
                                                                 screenToDesign({x, y}));
}
void GLView::handleTouchEnd(int id, float x, float y) {
    Director::getInstance()->getEventDispatcher()->dispatchTouch(TouchPhase::Ended, id,
                                                                 screenToDesign({x, y}));
}
void GLView::handleTouchCancel(int id, float x, float y) {
    Director::getInstance()->getEventDispatcher()->dispatchTouch(TouchPhase::Cancelled, id,
                                                                 screenToDesign({x, y}));
}

Renderer::~Renderer() = default;

// --- Director ---

Director::Director()
    : _scheduler(std::make_unique<Scheduler>()),
      _actionManager(std::make_unique<ActionManager>()),
      _eventDispatcher(std::make_unique<EventDispatcher>()),
      _renderer(std::make_unique<NullRenderer>()) {}

Director::~Director() = default;

Director* Director::getInstance() {
    if (!g_director) g_director = new Director();
    return g_director;
}

// Unlike getInstance(), this creates nothing, so the result is null before first use and after
// destroyInstance().
Director* Director::peekInstance() {
    return g_director;
}

void Director::destroyInstance() {
    if (!g_director) return;
    // The global pointer stays set during the purge, so teardown code that calls getInstance()
    // gets this director and not a new one.
    g_director->purge();
    delete g_director;
    g_director = nullptr;
}

void Director::purge() {
    network::HttpClient::destroyInstance();
    ui::EditBox::closeActiveKeyboard();
    if (_runningScene) {
        Scene* scene = _runningScene;
        // Cleared first, so code run by onExit() or cleanup() no longer finds this scene as the
        // running one. The release below gives back the reference taken in runWithScene().
        _runningScene = nullptr;
        if (scene->isRunning()) scene->onExit();
        scene->cleanup();
        scene->release();
    }
    // Pending objects are released while the managers still exist; the second drain below takes
    // what the teardown itself put in the pool.
    drainAutoreleasePool();
    _actionManager->removeAll();
    _scheduler->removeAll();
    _eventDispatcher->removeAllEventListeners();
    SpriteFrameCache::destroyInstance();
    TextureCache::destroyInstance();
    if (_view) {
        _view->release();
        _view = nullptr;
    }
    drainAutoreleasePool();
}

void Director::setOpenGLView(GLView* view) {
    if (view == _view) return;
    // The new view is retained before the old one is released, in case the old one holds the last
    // other reference to it.
    if (view) view->retain();
    if (_view) _view->release();
    _view = view;
}

Size Director::getDesignSize() const {
    return _view ? _view->getDesignResolutionSize() : Size(720, 1280);
}

void Director::runWithScene(Scene* scene) {
    if (!scene || _runningScene) {
        if (_runningScene) log("runWithScene: a scene is already running; ignored");
        return;
    }
    scene->retain();
    _runningScene = scene;
    scene->onEnter();
}

void Director::stopAnimation() {
    _animating = false;
}

void Director::startAnimation() {
    _animating = true;
    // Makes the next mainLoop() pass a delta of 0, so the time spent stopped doesn't reach actions
    // and timers as one big step.
    _resetClock = true;
}

void Director::end() {
    // The platform is told only once per director, however often this is called.
    if (_ended) return;
    _ended = true;
    _animating = false;
    platform().directorEnded();
}

bool Director::step(float dt) {
    if (!_animating || _ended) return false;
    // A negative delta would make the total time run backwards.
    if (dt < 0) dt = 0;
    ++_frames;
    _lastDelta = dt;
    _totalTime += dt;
    _scheduler->beginFrame(_frames);

    // Actions move first, so updates and timers see this frame's positions; rendering comes after
    // physics, so it draws the results of all the stages above it.
    _actionManager->update(dt);               // 1
    _scheduler->runUpdates(dt);               // 2
    _scheduler->runTimers(dt);                // 3
    _scheduler->runPosted();                  // 4
    network::HttpClient::deliverCompleted();  // 5
    if (_runningScene) {                      // 6
        if (PhysicsWorld* world = _runningScene->getPhysicsWorld()) world->step();
    }
    if (_renderer) _renderer->render(_runningScene, _view);  // 7
    SimpleAudio::getInstance()->advanceClock(dt);
    // Objects autoreleased during the frame live through rendering and are released here unless
    // something retained them.
    drainAutoreleasePool();
    return true;
}

bool Director::mainLoop() {
    auto now = std::chrono::steady_clock::now();
    if (!_animating || _ended) {
        // Set on every idle call too, so the first frame after a pause starts from a fresh clock.
        _resetClock = true;
        return false;
    }
    float dt = 0;
    if (!_resetClock) dt = std::chrono::duration<float>(now - _lastFrame).count();
    _resetClock = false;
    _lastFrame = now;
    return step(dt);
}

void Director::setRenderer(std::unique_ptr<Renderer> renderer) {
    // Null selects a NullRenderer, so the member isn't left empty.
    _renderer = renderer ? std::move(renderer) : std::make_unique<NullRenderer>();
}

void Director::drainAutoreleasePool() {
    AutoreleasePool::current().clear();
}

}  // namespace engine
