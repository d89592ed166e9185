/*
 * Moves nodes through timed changes and callbacks. startWithTarget resets an action and reads the
 * node's starting values, advance feeds it time, and stop closes it. advance returns the time it
 * did not use, and the containers hand that remainder to whatever runs next, so a chain keeps its
 * timing at any frame rate. Intervals turn elapsed time into a fraction and pass it to update,
 * which the concrete actions and easing wrappers implement. Containers retain their children;
 * because a callback can cancel them mid-call, they hold themselves alive and check _cancelled
 * after each child's advance.
 */
#include "engine/Action.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"
#include "engine/Platform.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"

namespace engine {

namespace {
// Hands the reference from new to the autorelease pool, so a caller that wants to keep the action
// must retain it.
template <class T>
T* autoreleased(T* p) {
    p->autorelease();
    return p;
}

// Nulls are dropped here so the containers can call their children unchecked. Each entry gets one
// retain, matched by one release in the container's destructor.
std::vector<Action*> retainAll(std::vector<Action*> actions) {
    actions.erase(std::remove(actions.begin(), actions.end(), nullptr), actions.end());
    for (Action* a : actions) a->retain();
    return actions;
}
}  // namespace

// --- Action ---

void Action::startWithTarget(Node* target) {
    _target = target;
    // Clearing _done lets one action object run again, which the repeating actions depend on.
    // _cancelled is not cleared here.
    _done = false;
}

void Action::stop() {}

// --- ActionInterval, ActionInstant ---

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0;
}

double ActionInterval::advance(double dt) {
    if (_done) return dt;
    _elapsed += dt;
    // The tolerance ends the action now when rounding leaves the sum of frame times a hair short.
    // A zero duration also finishes here, so the division below never sees 0.
    if (_elapsed + kTimeEpsilon >= _duration) {
        // The last update gets exactly 1, so the end value is reached however the frames fell.
        update(1.0f);
        _done = true;
        // With a duration of 0.5, 0.49 elapsed and a dt of 0.03, this returns 0.02. The max covers
        // an end reached through the tolerance, where the difference is slightly negative.
        return std::max(0.0, _elapsed - _duration);
    }
    update(static_cast<float>(_elapsed / _duration));
    return 0;
}

double ActionInstant::advance(double dt) {
    if (!_done) {
        // Marked done before the call, so a nested advance from inside execute cannot run it
        // twice. No time is used: the full dt goes back.
        _done = true;
        execute();
    }
    return dt;
}

DelayTime* DelayTime::create(float duration) {
    return autoreleased(new DelayTime(duration));
}

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* a = new CallFunc();
    a->_fn = std::move(fn);
    return autoreleased(a);
}

void CallFunc::execute() {
    // The call may remove its own node: keep it until the end of the frame.
    if (_target) {
        _target->retain();
        _target->autorelease();
    }
    if (_fn) _fn();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
    auto* a = new CallFuncN();
    a->_fn = std::move(fn);
    return autoreleased(a);
}

void CallFuncN::execute() {
    // The local copy keeps the callback's argument on the node just retained, whatever happens to
    // _target.
    Node* node = _target;
    if (node) {
        node->retain();
        node->autorelease();
    }
    if (_fn) _fn(node);
}

// --- Sequence ---

Sequence* Sequence::create(std::vector<Action*> actions) {
    auto* s = new Sequence();
    s->_actions = retainAll(std::move(actions));
    return autoreleased(s);
}

Sequence::~Sequence() {
    for (Action* a : _actions) a->release();
}

void Sequence::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _index = 0;
    // Only the first child starts now. Later ones start when their turn comes, so a move reads the
    // position its predecessor left.
    if (!_actions.empty()) _actions[0]->startWithTarget(target);
}

void Sequence::stop() {
    // Finished children were already stopped by advance. After the last one _index equals the
    // size, so nothing is stopped twice.
    if (_index < _actions.size() && !_actions[_index]->isDone()) _actions[_index]->stop();
}

double Sequence::advance(double dt) {
    if (_done) return dt;
    if (_actions.empty()) {
        _done = true;
        return dt;
    }
    // Retained for the loop: a call inside may remove the node and so this sequence.
    RefPtr<Sequence> keep(this);
    // Several children can finish in one frame. With delay 0.2, a call and delay 1, a dt of 0.5
    // leaves 0.3 after the first delay; the call passes 0.3 on, and the second delay uses it.
    while (true) {
        Action* current = _actions[_index];
        double left = current->advance(dt);
        // Checked before anything else is touched: the child's callback may have cancelled this
        // sequence, and the next child must then not start.
        if (_cancelled || !current->isDone()) return 0;
        current->stop();
        if (++_index == _actions.size()) {
            _done = true;
            return left;
        }
        _actions[_index]->startWithTarget(_target);
        dt = left;
    }
}

float Sequence::getDuration() const {
    float d = 0;
    for (Action* a : _actions) d += a->getDuration();
    return d;
}

void Sequence::cancel() {
    Action::cancel();
    // Passed down so that nested containers also leave their loops at their next check.
    for (Action* a : _actions) a->cancel();
}

// --- Spawn ---

Spawn* Spawn::create(std::vector<Action*> actions) {
    auto* s = new Spawn();
    s->_actions = retainAll(std::move(actions));
    return autoreleased(s);
}

Spawn::~Spawn() {
    for (Action* a : _actions) a->release();
}

void Spawn::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    // Sized afresh on each start; advance and stop index it, so startWithTarget must come before
    // them.
    _stopped.assign(_actions.size(), false);
    for (Action* a : _actions) a->startWithTarget(target);
}

void Spawn::stop() {
    for (size_t i = 0; i < _actions.size(); ++i)
        if (!_stopped[i]) {
            // The flag is set before the call so that a member is stopped only once per run, even
            // if stop leads back here.
            _stopped[i] = true;
            _actions[i]->stop();
        }
}

double Spawn::advance(double dt) {
    if (_done) return dt;
    RefPtr<Spawn> keep(this);
    double left = dt;
    bool all = true;
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (_stopped[i]) continue;
        double l = _actions[i]->advance(dt);
        if (_cancelled) return 0;
        if (_actions[i]->isDone()) {
            _stopped[i] = true;
            _actions[i]->stop();
            // The smallest remainder wins. Members of 0.2 and 0.5 given 0.6 leave 0.4 and 0.1, so
            // 0.1 is returned. An empty spawn finishes at once and returns all of dt.
            left = std::min(left, l);
        } else {
            all = false;
        }
    }
    if (!all) return 0;
    _done = true;
    return left;  // what the longest member left over
}

float Spawn::getDuration() const {
    float d = 0;
    for (Action* a : _actions) d = std::max(d, a->getDuration());
    return d;
}

void Spawn::cancel() {
    Action::cancel();
    for (Action* a : _actions) a->cancel();
}

// --- Repeat, RepeatForever ---

Repeat* Repeat::create(Action* action, unsigned times) {
    auto* r = new Repeat();
    r->_inner = action;
    r->_times = times;
    // The action must not be null: it is used unchecked here and in every later call.
    action->retain();
    return autoreleased(r);
}

Repeat::~Repeat() {
    _inner->release();
}

void Repeat::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _count = 0;
    // Zero repeats finishes without starting the inner action; advance then returns dt untouched.
    if (_times == 0)
        _done = true;
    else
        _inner->startWithTarget(target);
}

void Repeat::stop() {
    if (!_inner->isDone()) _inner->stop();
}

double Repeat::advance(double dt) {
    if (_done) return dt;
    RefPtr<Repeat> keep(this);
    // Three repeats of a 0.2 action given 0.5 complete two runs and put 0.1 into the third.
    while (true) {
        double left = _inner->advance(dt);
        if (_cancelled || !_inner->isDone()) return 0;
        _inner->stop();
        if (++_count >= _times) {
            _done = true;
            return left;
        }
        // Restarting reads the node again, so a repeated MoveBy goes on from where the last run
        // ended.
        _inner->startWithTarget(_target);
        dt = left;
    }
}

float Repeat::getDuration() const {
    return _inner->getDuration() * static_cast<float>(_times);
}

void Repeat::cancel() {
    Action::cancel();
    _inner->cancel();
}

RepeatForever* RepeatForever::create(Action* action) {
    auto* r = new RepeatForever();
    r->_inner = action;
    action->retain();
    return autoreleased(r);
}

RepeatForever::~RepeatForever() {
    _inner->release();
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    if (!_inner->isDone()) _inner->stop();
}

double RepeatForever::advance(double dt) {
    RefPtr<RepeatForever> keep(this);
    // An inner action that takes no time would loop for ever within one frame: run it once.
    bool instant = _inner->getDuration() <= 0;
    while (true) {
        double left = _inner->advance(dt);
        if (_cancelled || !_inner->isDone()) return 0;
        _inner->stop();
        _inner->startWithTarget(_target);
        // The inner action is already restarted and waits for the next frame. With time left the
        // loop goes on: an inner 0.25 given 0.6 completes two runs and puts 0.1 into the third.
        if (instant || left <= 0) return 0;
        dt = left;
    }
}

void RepeatForever::cancel() {
    Action::cancel();
    _inner->cancel();
}

// --- Moves, scales, fades, rotations ---

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* a = new MoveTo(duration);
    a->_end = position;
    return autoreleased(a);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at start, not at creation, so the move begins wherever the node is by then.
    _start = target->getPosition();
}

void MoveTo::update(float t) {
    if (_target) _target->setPosition(_start + (_end - _start) * t);
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* a = new MoveBy(duration);
    a->_delta = delta;
    return autoreleased(a);
}

void MoveBy::startWithTarget(Node* target) {
    MoveTo::startWithTarget(target);
    // Must follow the base call, which sets _start. Updates write absolute positions from it, so
    // other moves of the node meanwhile are overwritten.
    _end = _start + _delta;
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleTo(duration);
    a->_endX = scaleX;
    a->_endY = scaleY;
    return autoreleased(a);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!_target) return;
    _target->setScaleX(_startX + (_endX - _startX) * t);
    _target->setScaleY(_startY + (_endY - _startY) * t);
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo(duration);
    a->_to = opacity;
    return autoreleased(a);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!_target) return;
    float v = static_cast<float>(_from) + (static_cast<float>(_to) - static_cast<float>(_from)) * t;
    // Computed in float, then clamped and rounded, so a fraction outside 0 to 1 cannot wrap the
    // byte. From 255 to 0 at t 0.25, 191.25 becomes 191.
    _target->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
}

FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn(duration);
    a->_to = 255;
    return autoreleased(a);
}

FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut(duration);
    a->_to = 0;
    return autoreleased(a);
}

RotateTo* RotateTo::create(float duration, float angle) {
    auto* a = new RotateTo(duration);
    a->_to = angle;
    return autoreleased(a);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
    // Whole turns are dropped first, then a difference over half a turn is corrected by one turn.
    // From 350 to 10 the difference of -340 becomes 20, so the node turns forward and ends at 370,
    // which looks the same as 10.
    float start = std::fmod(_start, 360.0f);
    float delta = std::fmod(_to, 360.0f) - start;
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
    // The reduced angle replaces the original because _delta was measured from it.
    _start = start;
    _delta = delta;
}

void RotateTo::update(float t) {
    if (_target) _target->setRotation(_start + _delta * t);
}

RotateBy* RotateBy::create(float duration, float delta) {
    auto* a = new RotateBy(duration);
    a->_delta = delta;
    return autoreleased(a);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The angle is not reduced, so a delta of 720 really makes two full turns.
    _start = target->getRotation();
}

void RotateBy::update(float t) {
    if (_target) _target->setRotation(_start + _delta * t);
}

BezierTo* BezierTo::create(float duration, const Vec2& c1, const Vec2& c2, const Vec2& end) {
    auto* a = new BezierTo(duration);
    a->_c1 = c1;
    a->_c2 = c2;
    a->_end = end;
    return autoreleased(a);
}

void BezierTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

void BezierTo::update(float t) {
    if (!_target) return;
    float u = 1 - t;
    auto bez = [&](float p0, float p1, float p2, float p3) {
        // Cubic Bezier weights: at t 0.5 they are 1/8, 3/8, 3/8 and 1/8. At t 1 only the end point
        // counts. The control points are positions, not offsets from the start.
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    _target->setPosition({bez(_start.x, _c1.x, _c2.x, _end.x), bez(_start.y, _c1.y, _c2.y, _end.y)});
}

ActionFloat* ActionFloat::create(float duration, float from, float to, std::function<void(float)> callback) {
    auto* a = new ActionFloat(duration);
    a->_from = from;
    a->_to = to;
    a->_callback = std::move(callback);
    return autoreleased(a);
}

void ActionFloat::update(float t) {
    // Works without a node, since only the callback receives the value.
    if (_callback) _callback(_from + (_to - _from) * t);
}

// --- Easing ---

ActionEase::ActionEase(ActionInterval* inner) : ActionInterval(inner->getDuration()), _inner(inner) {
    // The inner action must not be null; its duration was already read in the initialiser list.
    _inner->retain();
}

ActionEase::~ActionEase() {
    _inner->release();
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The inner action only needs its starting values: this wrapper keeps the time and calls the
    // inner update directly, never its advance.
    _inner->startWithTarget(target);
}

void ActionEase::stop() {
    // No isDone check as in the containers, because the inner advance does not run and so does not
    // mark it done.
    _inner->stop();
}

void ActionEase::update(float t) {
    _inner->update(ease(t));
}

EaseIn* EaseIn::create(ActionInterval* action, float rate) {
    return autoreleased(new EaseIn(action, rate));
}

float EaseIn::ease(float t) const {
    // With a rate of 2, half the time gives a quarter of the way. Rates above 1 start slowly, and
    // any positive rate keeps 0 and 1 in place.
    return std::pow(t, _rate);
}

EaseSineInOut* EaseSineInOut::create(ActionInterval* action) {
    return autoreleased(new EaseSineInOut(action));
}

float EaseSineInOut::ease(float t) const {
    // The end is returned as exactly 1 rather than trusting the float cosine. At t 0.25 the result
    // is about 0.146.
    return t >= 1.0f ? 1.0f : -0.5f * (std::cos(static_cast<float>(M_PI) * t) - 1.0f);
}

// --- Animation ---

Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops) {
    auto* a = new Animation();
    for (SpriteFrame* f : frames) {
        // Skipped frames take no slot, so the remaining ones follow each other without a gap.
        if (!f) continue;
        f->retain();
        a->_frames.push_back(f);
    }
    a->_delay = delayPerUnit;
    a->_loops = loops;
    return autoreleased(a);
}

Animation* Animation::createWithFrameNames(const std::vector<std::string>& names, float delayPerUnit,
                                           unsigned loops) {
    std::vector<SpriteFrame*> frames;
    for (const auto& name : names) {
        SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
        if (!f) log("animation frame missing: %s", name.c_str());
        frames.push_back(f);
    }
    return create(frames, delayPerUnit, loops);
}

Animation::~Animation() {
    for (SpriteFrame* f : _frames) f->release();
}

Animate* Animate::create(Animation* animation) {
    return autoreleased(new Animate(animation));
}

Animate::Animate(Animation* animation) : ActionInterval(animation->getDuration()), _animation(animation) {
    _animation->retain();
}

Animate::~Animate() {
    _animation->release();
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // No real index is -1, so the first update of each run sets a picture.
    _shown = -1;
}

void Animate::update(float t) {
    auto* sprite = dynamic_cast<Sprite*>(_target);
    const auto& frames = _animation->getFrames();
    // Leaving on an empty list also protects total - 1 and the modulo below from a zero count.
    if (!sprite || frames.empty()) return;
    size_t total = frames.size() * std::max(1u, _animation->getLoops());
    // Four frames with two loops make 8 steps: t 0.6 gives step 4, the first frame again. At t 1
    // the min holds step 7, the last frame, instead of wrapping to the first. A loop count of 0
    // plays as 1.
    size_t step = std::min(total - 1, static_cast<size_t>(t * static_cast<float>(total)));
    int index = static_cast<int>(step % frames.size());
    // The sprite is touched only when the frame changes, except at the end, where the last frame
    // is set again regardless.
    if (index != _shown || t >= 1.0f) {
        _shown = index;
        sprite->setSpriteFrame(frames[static_cast<size_t>(index)]);
    }
}

}  // namespace engine
