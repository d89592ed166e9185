/*
 * Replaces the global operator new and delete and, outside sanitizer builds, malloc and its
 * relatives, so that allocation calls raise process-wide counters. The operator new forms go
 * through allocate or allocateAligned, which count the call and its bytes and then use malloc or
 * posix_memalign; where those are interposed, the same request also raises g_mallocs. The
 * interposed functions end in glibc's __libc_ entry points. Nothing here resets the counters, so a
 * cost is measured as the difference between two results of now().
 */
#include "AllocationCount.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLET_BENCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUILLET_BENCH_SANITIZED 1
#endif
#endif

namespace {

// constinit makes the counters ready before any dynamic initializer runs, since static
// constructors may already allocate. Relaxed order is enough because the counters guard no other
// data.
constinit std::atomic<std::uint64_t> g_news{0};
constinit std::atomic<std::uint64_t> g_mallocs{0};
constinit std::atomic<std::uint64_t> g_bytes{0};

// A request for 0 bytes becomes 1, since malloc(0) may return null and operator new would then
// throw; g_bytes still gets the 0 that was asked for. Counting comes first, so failed requests
// count too.
void* allocate(std::size_t n) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(n, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}

void* allocateAligned(std::size_t n, std::align_val_t alignment) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(n, std::memory_order_relaxed);
    void* p = nullptr;
    const auto a = static_cast<std::size_t>(alignment);
    // posix_memalign refuses alignments below the size of a pointer, so with 8-byte pointers an
    // alignment of 4 is raised to 8. Failure comes as a return code and becomes null here, which
    // the callers turn into bad_alloc or pass on.
    if (posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, n ? n : 1) != 0) return nullptr;
    return p;
}

}  // namespace

namespace alloccount {

// These are three separate loads, so while other threads allocate, the values need not belong to
// one moment.
Counts now() {
    return Counts{g_news.load(std::memory_order_relaxed), g_mallocs.load(std::memory_order_relaxed),
                  g_bytes.load(std::memory_order_relaxed)};
}

bool countsMalloc() {
#ifdef QUILLET_BENCH_SANITIZED
    return false;
#else
    return true;
#endif
}

}  // namespace alloccount

// ---- operator new and delete, every form ----------------------------------------------------

void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = allocateAligned(n, a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = allocateAligned(n, a)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(n, a);
}

// Memory from malloc and from posix_memalign both goes back through free, so the delete forms can
// ignore size and alignment.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

// ---- malloc and its kin, on glibc's own allocator ---------------------------------------------

#ifndef QUILLET_BENCH_SANITIZED
extern "C" {
// Forwarding to these names keeps the definitions below from calling themselves.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) noexcept {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t n) noexcept {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void* p) noexcept {
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t n) noexcept {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) noexcept {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) noexcept {
    // A power of two shares no bit with itself minus one: 16 & 15 is 0, but 24 & 23 is 16 and
    // gives EINVAL. Refused calls are not counted and, as with ENOMEM, leave *out untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t n) noexcept {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_valloc(n);
}
void* pvalloc(std::size_t n) noexcept {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_pvalloc(n);
}
}
#endif
