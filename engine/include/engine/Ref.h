// Reference counting. Every engine object starts with a count of 1; factories hand it to the
// autorelease pool, parents retain their children, and the pool is drained after every frame.
// All of this is main-thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Ref {
  public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    // Drops one reference; the object is deleted when none is left.
    void release();
    // Releases the object once, when the current pool is drained (after the frame).
    Ref* autorelease();
    unsigned getReferenceCount() const { return _referenceCount; }

    // Shared flag that turns false when this object is destroyed (used by WeakPtr).
    const std::shared_ptr<bool>& aliveFlag();

  protected:
    Ref() = default;

  private:
    unsigned _referenceCount = 1;
    std::shared_ptr<bool> _alive;
};

// The pool of objects waiting for their deferred release. Pools nest; the innermost one
// takes new objects. The director owns the outermost pool and drains it once per frame.
class AutoreleasePool {
  public:
    AutoreleasePool();
    ~AutoreleasePool();  // drains
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Ref* object);
    // Releases every object in the pool; objects autoreleased meanwhile are drained too.
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return _objects.size(); }

    static AutoreleasePool& current();

  private:
    std::vector<Ref*> _objects;
    std::vector<Ref*> _spare;  // clear's batch, kept for its capacity
};

// The end of every factory: hands a freshly built object to the pool, or destroys it when its
// initialisation failed. auto* n = new MyNode(); return autoreleasedOrNull(n, n->init());
template <class T>
T* autoreleasedOrNull(T* object, bool initialised) {
    if (!initialised) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

// Owning smart pointer for Ref objects: retains on copy, releases on destruction.
template <class T>
class RefPtr {
  public:
    RefPtr() = default;
    RefPtr(T* p) : _p(p) {
        if (_p) _p->retain();
    }  // NOLINT: implicit on purpose
    RefPtr(const RefPtr& o) : RefPtr(o._p) {}
    RefPtr(RefPtr&& o) noexcept : _p(std::exchange(o._p, nullptr)) {}
    ~RefPtr() {
        if (_p) _p->release();
    }
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(_p, o._p);
        return *this;
    }
    T* get() const { return _p; }
    T* operator->() const { return _p; }
    T& operator*() const { return *_p; }
    explicit operator bool() const { return _p != nullptr; }
    void reset() { RefPtr().swap(*this); }
    void swap(RefPtr& o) noexcept { std::swap(_p, o._p); }

  private:
    T* _p = nullptr;
};

// Non-owning pointer that reads as null once the object is destroyed. For pointers to
// screens that may be removed behind the holder's back.
template <class T>
class WeakPtr {
  public:
    WeakPtr() = default;
    WeakPtr(T* p) { *this = p; }  // NOLINT
    WeakPtr& operator=(T* p) {
        _p = p;
        _alive = p ? static_cast<Ref*>(p)->aliveFlag() : nullptr;
        return *this;
    }
    T* get() const { return (_alive && *_alive) ? _p : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        _p = nullptr;
        _alive.reset();
    }

  private:
    T* _p = nullptr;
    std::shared_ptr<bool> _alive;
};

// A vector that retains what it holds.
template <class T>
class Vector {
  public:
    Vector() = default;
    Vector(const Vector& o) : _items(o._items) {
        for (T* p : _items) p->retain();
    }
    Vector& operator=(const Vector& o) {
        Vector copy(o);
        std::swap(_items, copy._items);
        return *this;
    }
    ~Vector() { clear(); }

    void pushBack(T* p) {
        if (!p) return;
        p->retain();
        _items.push_back(p);
    }
    void clear() {
        std::vector<T*> old;
        old.swap(_items);
        for (T* p : old) p->release();
    }
    void eraseObject(T* p) {
        for (auto it = _items.begin(); it != _items.end(); ++it) {
            if (*it == p) {
                _items.erase(it);
                p->release();
                return;
            }
        }
    }
    size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    T* at(size_t i) const { return _items.at(i); }
    T* operator[](size_t i) const { return _items[i]; }
    bool contains(const T* p) const {
        for (T* q : _items)
            if (q == p) return true;
        return false;
    }
    auto begin() const { return _items.begin(); }
    auto end() const { return _items.end(); }

  private:
    std::vector<T*> _items;
};

}  // namespace engine
