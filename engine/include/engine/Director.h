// The director runs the frame loop of the one running scene.
//
// One frame, always in this order:
//   1. actions of every node advance by dt;
//   2. per-frame updates (update(dt) of the nodes that asked for it);
//   3. due timers fire;
//   4. functions posted from other threads run, first in first out;
//   5. completed HTTP responses reach their callbacks;
//   6. physics: bodies follow their nodes' world transforms, new overlaps are reported;
//   7. the renderer draws the scene; the audio clock advances; the autorelease pool is drained.
// Everything runs on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class Scene;
class Scheduler;

// How the design canvas maps onto the screen.
enum class ResolutionPolicy {
    ExactFit,  // stretched to the whole screen on each axis separately: no borders, no kept ratio
};

struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
};

// The view: the window or screen the canvas is shown on, in pixels.
class GLView : public Ref {
  public:
    static GLView* create(const std::string& name);
    static GLView* createWithFrameSize(const std::string& name, const Size& frameSize);
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    const std::string& getViewName() const { return _name; }
    void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return _frameSize; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return _designSize; }
    float getScaleX() const { return _frameSize.width / _designSize.width; }
    float getScaleY() const { return _frameSize.height / _designSize.height; }

    // Screen pixels (origin top left, y down) to design points (origin bottom left, y up).
    Vec2 screenToDesign(const Vec2& screen) const;
    Vec2 designToScreen(const Vec2& design) const;

    // Input from the host, in screen pixels, through the engine's dispatch.
    void handleTouchBegin(int id, float x, float y);
    void handleTouchMove(int id, float x, float y);
    void handleTouchEnd(int id, float x, float y);
    void handleTouchCancel(int id, float x, float y);

  private:
    GLView() = default;
    std::string _name;
    Size _frameSize{720, 1280};
    Size _designSize{720, 1280};
};

// Draws the running scene. The null renderer draws nothing (headless runs and tests).
class Renderer {
  public:
    virtual ~Renderer();
    virtual void render(Scene* scene, GLView* view) = 0;
};

class NullRenderer : public Renderer {
  public:
    void render(Scene*, GLView*) override {}
};

class Director {
  public:
    static Director* getInstance();
    // The director if it exists, without creating one.
    static Director* peekInstance();
    // Tears everything down: scene, timers, actions, listeners, caches, the HTTP client.
    static void destroyInstance();

    GLView* getOpenGLView() const { return _view; }
    void setOpenGLView(GLView* view);
    // The design size (720 x 1280 unless the view says otherwise).
    Size getDesignSize() const;

    void setDisplayStats(bool on) { _displayStats = on; }
    bool isDisplayStats() const { return _displayStats; }
    void setAnimationInterval(double seconds) { _animationInterval = seconds; }
    double getAnimationInterval() const { return _animationInterval; }

    void runWithScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene; }

    // Stops the frame loop: no frames, updates, timers or actions until it starts again.
    void stopAnimation();
    // Starts it again; the first frame after a restart does not count the time spent stopped.
    void startAnimation();
    bool isAnimating() const { return _animating; }

    // Ends the director (the game closes). Recorded by the platform; the host stops its loop.
    void end();
    bool hasEnded() const { return _ended; }

    // One frame with this dt. Does nothing (and returns false) while the animation is stopped.
    bool step(float dt);
    // One frame with the real time since the previous one (for hosts).
    bool mainLoop();

    uint64_t getFrameCount() const { return _frames; }
    double getTotalTime() const { return _totalTime; }
    float getDeltaTime() const { return _lastDelta; }

    Scheduler* getScheduler() const { return _scheduler.get(); }
    ActionManager* getActionManager() const { return _actionManager.get(); }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher.get(); }
    void setRenderer(std::unique_ptr<Renderer> renderer);
    Renderer* getRenderer() const { return _renderer.get(); }

    // Releases the objects waiting in the autorelease pool (done after every frame).
    void drainAutoreleasePool();

  private:
    Director();
    ~Director();
    void purge();

    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<ActionManager> _actionManager;
    std::unique_ptr<EventDispatcher> _eventDispatcher;
    std::unique_ptr<Renderer> _renderer;
    GLView* _view = nullptr;
    Scene* _runningScene = nullptr;
    bool _displayStats = false;
    double _animationInterval = 1.0 / 60;
    bool _animating = true;
    bool _ended = false;
    bool _resetClock = true;
    std::chrono::steady_clock::time_point _lastFrame;
    uint64_t _frames = 0;
    double _totalTime = 0;
    float _lastDelta = 0;
};

}  // namespace engine
