// Counts of the heap allocations the whole process made, for the benchmarks that say how many a
// frame costs. Linking AllocationCount.cpp into a program replaces the global operator new (every
// form) and, outside sanitizer builds, interposes malloc, calloc, realloc and the aligned
// allocators on glibc's own, so that allocations made by C code (the physics library's tree) are
// counted too. Counting is one relaxed atomic increment per call; it never changes what is
// allocated.
#pragma once

#include <cstdint>

namespace alloccount {

struct Counts {
    std::uint64_t news = 0;     // calls of any operator new
    std::uint64_t mallocs = 0;  // calls of malloc, calloc, realloc and the aligned ones (operator new's
                                // own included); 0 where they are not interposed
    std::uint64_t bytes = 0;    // bytes asked of operator new
};

Counts now();
// Whether malloc and its kin are counted in this build.
bool countsMalloc();

}  // namespace alloccount
