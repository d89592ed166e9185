/*
 * Keeps one observer in a function-local static, built on first use, and calls it when set.
 */
#include "net/SessionProbe.h"

#include <utility>

namespace sessionprobe {

namespace {
Observer& observer() {
    static Observer o;
    return o;
}
}  // namespace

void setObserver(Observer o) {
    observer() = std::move(o);
}

void note(const char* call, const Relay* relay) {
    if (observer()) observer()(call, relay);
}

}  // namespace sessionprobe
