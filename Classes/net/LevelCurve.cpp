/*
 * Nothing is tabulated: both lookups replay the same float sums from level 1, so a bound and the
 * level found from it agree.
 */
#include "net/LevelCurve.h"

#include <algorithm>

namespace levelcurve {

namespace {

// Calls f(level, bound) for level 1, 2, ... until f returns false or the curve ends at 100.
template <class F>
void walk(F&& f) {
    float step = 5000.0f;
    float sum = 0.0f;
    for (int level = 1; level <= 100; ++level) {
        step = static_cast<float>(static_cast<double>(step) * 1.04);
        sum = sum + step;
        if (!f(level, static_cast<int>(sum))) return;
    }
}

}  // namespace

int upperBound(int level) {
    level = std::clamp(level, 0, 100);
    int bound = 0;
    walk([&](int l, int b) {
        if (l > level) return false;
        bound = b;
        return true;
    });
    return bound;
}

int levelFor(int experience) {
    int result = 100;
    walk([&](int level, int bound) {
        // Each bound already belongs to the next level: 5,199 gives level 1, while 5,200 fails
        // this test and gives level 2 against 10,608.
        if (experience < bound) {
            result = level;
            return false;
        }
        return true;
    });
    return result;
}

}  // namespace levelcurve
