// A pass's working vector that keeps its capacity between frames. The pass borrows the owner's
// vector for its length and gives it back emptied; a pass that runs again inside itself borrows
// an empty one and merely allocates, so re-entry stays safe.
#pragma once

#include <utility>

namespace engine {

template <class Vector>
class Scratch {
  public:
    explicit Scratch(Vector& home) : _home(home) {
        _v.swap(_home);
        _v.clear();
    }
    ~Scratch() {
        _v.clear();
        if (_v.capacity() > _home.capacity()) _v.swap(_home);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    Vector& operator*() { return _v; }
    Vector* operator->() { return &_v; }

  private:
    Vector& _home;
    Vector _v;
};

}  // namespace engine
