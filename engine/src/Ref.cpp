#include "engine/Ref.h"

#include <algorithm>
#include <cassert>

namespace engine {

namespace {
std::vector<AutoreleasePool*>& poolStack() {
    static std::vector<AutoreleasePool*> stack;
    return stack;
}
}  // namespace

Ref::~Ref() {
    if (_alive) *_alive = false;
}

void Ref::retain() {
    ++_referenceCount;
}

void Ref::release() {
    assert(_referenceCount > 0);
    if (--_referenceCount == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::current().addObject(this);
    return this;
}

const std::shared_ptr<bool>& Ref::aliveFlag() {
    if (!_alive) _alive = std::make_shared<bool>(true);
    return _alive;
}

AutoreleasePool::AutoreleasePool() {
    poolStack().push_back(this);
}

AutoreleasePool::~AutoreleasePool() {
    clear();
    auto& stack = poolStack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

void AutoreleasePool::addObject(Ref* object) {
    _objects.push_back(object);
}

void AutoreleasePool::clear() {
    // Releasing can run destructors that autorelease more objects: loop until empty.
    // The batch hands its capacity to the pool each round, and is kept for the next clear.
    std::vector<Ref*> batch;
    batch.swap(_spare);
    while (!_objects.empty()) {
        batch.clear();
        batch.swap(_objects);
        for (Ref* object : batch) object->release();
    }
    batch.clear();
    if (batch.capacity() > _spare.capacity()) batch.swap(_spare);
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

AutoreleasePool& AutoreleasePool::current() {
    auto& stack = poolStack();
    if (stack.empty()) {
        // The process-wide pool; the director drains it after each frame.
        static AutoreleasePool* root = new AutoreleasePool();
        (void)root;
    }
    return *stack.back();
}

}  // namespace engine
