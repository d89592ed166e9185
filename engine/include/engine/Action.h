// Actions: timed changes of a node (move, scale, fade, rotate, ...) and their combinations.
//
// Timing model. An action is advanced by the frame's dt; advance() returns the part of dt that
// was left over once the action finished, and a sequence hands that leftover to its next
// action at once. So several short actions can finish within one frame, calls run in sequence
// order, and a zero-duration action completes on its first step. The first step after
// runAction adds that frame's whole dt (an action started between frames, or during a frame,
// first moves in the next frame): a call at time T in a sequence runs in the first frame in
// which the sum of the dts since runAction reaches T.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Node;
class SpriteFrame;

class Action : public Ref {
  public:
    static constexpr double kTimeEpsilon = 1e-6;

    // Binds the action to its node and resets its clock.
    virtual void startWithTarget(Node* target);
    // Called once when the action finishes or is removed.
    virtual void stop();
    // Moves the action on by dt seconds and returns the time left over after it finished.
    virtual double advance(double dt) = 0;
    virtual float getDuration() const { return 0; }
    bool isDone() const { return _done; }

    // The action was removed from its node while it may be running: stop advancing at once.
    virtual void cancel() { _cancelled = true; }
    bool isCancelled() const { return _cancelled; }

    Node* getTarget() const { return _target; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

  protected:
    Node* _target = nullptr;
    bool _done = false;
    bool _cancelled = false;
    int _tag = -1;
};

// An action with a duration whose effect depends only on the progress t in [0, 1].
class ActionInterval : public Action {
  public:
    void startWithTarget(Node* target) override;
    double advance(double dt) override;
    float getDuration() const override { return _duration; }
    double getElapsed() const { return _elapsed; }
    // Applies the effect at progress t.
    virtual void update(float t) { (void)t; }

  protected:
    explicit ActionInterval(float duration) : _duration(duration < 0 ? 0 : duration) {}
    float _duration;
    double _elapsed = 0;
};

// An action that takes no time.
class ActionInstant : public Action {
  public:
    double advance(double dt) override;

  protected:
    virtual void execute() = 0;
};

class DelayTime : public ActionInterval {
  public:
    static DelayTime* create(float duration);

  private:
    using ActionInterval::ActionInterval;
};

class CallFunc : public ActionInstant {
  public:
    static CallFunc* create(std::function<void()> fn);

  protected:
    void execute() override;

  private:
    std::function<void()> _fn;
};

// A call that receives the node the action runs on.
class CallFuncN : public ActionInstant {
  public:
    static CallFuncN* create(std::function<void(Node*)> fn);

  protected:
    void execute() override;

  private:
    std::function<void(Node*)> _fn;
};

class Sequence : public Action {
  public:
    static Sequence* create(std::vector<Action*> actions);
    template <class... A>
    static Sequence* create(A*... actions) {
        return create(std::vector<Action*>{actions...});
    }
    ~Sequence() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    float getDuration() const override;
    void cancel() override;

  private:
    std::vector<Action*> _actions;
    size_t _index = 0;
};

// Runs its actions together; it ends when the longest one ends.
class Spawn : public Action {
  public:
    static Spawn* create(std::vector<Action*> actions);
    template <class... A>
    static Spawn* create(A*... actions) {
        return create(std::vector<Action*>{actions...});
    }
    ~Spawn() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    float getDuration() const override;
    void cancel() override;

  private:
    std::vector<Action*> _actions;
    std::vector<bool> _stopped;
};

class Repeat : public Action {
  public:
    static Repeat* create(Action* action, unsigned times);
    ~Repeat() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    float getDuration() const override;
    void cancel() override;

  private:
    Action* _inner = nullptr;
    unsigned _times = 0, _count = 0;
};

class RepeatForever : public Action {
  public:
    static RepeatForever* create(Action* action);
    ~RepeatForever() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    void cancel() override;

  private:
    Action* _inner = nullptr;
};

class MoveTo : public ActionInterval {
  public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    using ActionInterval::ActionInterval;
    Vec2 _start, _end;
};

class MoveBy : public MoveTo {
  public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;

  private:
    using MoveTo::MoveTo;
    Vec2 _delta;
};

class ScaleTo : public ActionInterval {
  public:
    static ScaleTo* create(float duration, float scale) { return create(duration, scale, scale); }
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    using ActionInterval::ActionInterval;
    float _startX = 1, _startY = 1, _endX = 1, _endY = 1;
};

class FadeTo : public ActionInterval {
  public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    using ActionInterval::ActionInterval;
    uint8_t _from = 255, _to = 255;
};

class FadeIn : public FadeTo {
  public:
    static FadeIn* create(float duration);

  private:
    using FadeTo::FadeTo;
};

class FadeOut : public FadeTo {
  public:
    static FadeOut* create(float duration);

  private:
    using FadeTo::FadeTo;
};

// Turns to an angle (degrees, clockwise) along the shorter way round.
class RotateTo : public ActionInterval {
  public:
    static RotateTo* create(float duration, float angle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    using ActionInterval::ActionInterval;
    float _to = 0, _start = 0, _delta = 0;
};

class RotateBy : public ActionInterval {
  public:
    static RotateBy* create(float duration, float delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    using ActionInterval::ActionInterval;
    float _start = 0, _delta = 0;
};

// Moves along a cubic Bezier curve from the node's position at start.
class BezierTo : public ActionInterval {
  public:
    static BezierTo* create(float duration, const Vec2& control1, const Vec2& control2, const Vec2& end);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    using ActionInterval::ActionInterval;
    Vec2 _start, _c1, _c2, _end;
};

// Tweens a number from one value to another and hands each value to a callback.
class ActionFloat : public ActionInterval {
  public:
    static ActionFloat* create(float duration, float from, float to, std::function<void(float)> callback);
    void update(float t) override;

  private:
    using ActionInterval::ActionInterval;
    float _from = 0, _to = 0;
    std::function<void(float)> _callback;
};

// Base of the easing wrappers: runs an inner interval action on a reshaped progress.
class ActionEase : public ActionInterval {
  public:
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

  protected:
    explicit ActionEase(ActionInterval* inner);
    virtual float ease(float t) const = 0;
    ActionInterval* _inner;
};

class EaseIn : public ActionEase {
  public:
    static EaseIn* create(ActionInterval* action, float rate);

  protected:
    float ease(float t) const override;

  private:
    EaseIn(ActionInterval* inner, float rate) : ActionEase(inner), _rate(rate) {}
    float _rate;
};

class EaseSineInOut : public ActionEase {
  public:
    static EaseSineInOut* create(ActionInterval* action);

  protected:
    float ease(float t) const override;

  private:
    using ActionEase::ActionEase;
};

// A list of sprite frames shown one after the other.
class Animation : public Ref {
  public:
    static Animation* create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops = 1);
    static Animation* createWithFrameNames(const std::vector<std::string>& names, float delayPerUnit,
                                           unsigned loops = 1);
    ~Animation() override;
    const std::vector<SpriteFrame*>& getFrames() const { return _frames; }
    float getDelayPerUnit() const { return _delay; }
    unsigned getLoops() const { return _loops; }
    float getDuration() const { return _delay * static_cast<float>(_frames.size() * _loops); }

  private:
    Animation() = default;
    std::vector<SpriteFrame*> _frames;
    float _delay = 0;
    unsigned _loops = 1;
};

// Plays an animation on a sprite.
class Animate : public ActionInterval {
  public:
    static Animate* create(Animation* animation);
    ~Animate() override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    explicit Animate(Animation* animation);
    Animation* _animation;
    int _shown = -1;
};

}  // namespace engine
