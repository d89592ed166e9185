// The level curve: experience to a level from 1 to 99, and the progress within a level. The first
// level takes 5,200 experience and each next one 1.04 times the one before, summed in single
// precision (each step formed in double precision and rounded), so the bounds begin 5,200, 10,608,
// 16,232 and level 99 starts at 5,940,305 experience.
#pragma once

namespace levelcurve {

// The experience at which the level after `level` begins: the truncated sum of `level` steps.
// 0 for level 0; levels are held to 0..100.
int upperBound(int level);

// The level for an amount of experience: 1 below the first bound, 100 at most.
int levelFor(int experience);

}  // namespace levelcurve
