/*
 * Replaces the global operator new and delete so that a test can make a chosen allocation fail,
 * total the bytes asked for and set blocks against a fence. The replaced news meet in Allocate,
 * which decides on failure first, then counts, then takes fenced pages or malloc. The deletes meet
 * in Free, which searches the fenced slots before it calls std::free, so a block goes back the way
 * it came.
 */
#include "failing_new.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "support.h"

namespace {

std::uint64_t countdown = 0;
bool keep_failing = false;
bool failed = false;
std::uint64_t allocated = 0;

// With countdown at 3, two calls lower it to 1 and the third fails; 0 means no failure is armed.
bool ShouldFail() {
  if (countdown == 0) return false;
  if (countdown > 1) {
    --countdown;
    return false;
  }
  // Left at 1, countdown fails each later call too.
  if (!keep_failing) countdown = 0;
  failed = true;
  return true;
}

thread_local bool fence = false;

// The fenced allocations alive, each on pages of its own.
struct Fenced {
  void* p = nullptr;
  std::optional<koridok::test::FencedPages> pages;
};
// A fixed array, as a growing container would call operator new from inside operator new.
Fenced fenced[64];
std::size_t fenced_alive = 0;

void* AllocateFenced(std::size_t size) {
  for (Fenced& f : fenced) {
    if (f.p != nullptr) continue;
    try {
      f.pages.emplace(size);
    } catch (const std::exception&) {
      return nullptr;
    }
    // The end touches the fence; the start is as aligned as an object of this size can need, since
    // a size is a multiple of its type's alignment.
    char* const p = f.pages->back(size);
    std::memset(p, '7', size);
    f.p = p;
    ++fenced_alive;
    return p;
  }
  return nullptr;
}

bool FreeFenced(void* p) {
  // Free slots hold null, so a null `p` would match one.
  if (p == nullptr || fenced_alive == 0) return false;
  for (Fenced& f : fenced) {
    if (f.p == p) {
      f.pages.reset();
      f.p = nullptr;
      --fenced_alive;
      return true;
    }
  }
  return false;
}

void* Allocate(std::size_t size) {
  if (ShouldFail()) return nullptr;
  allocated += size;
  if (fence) {
    // Past the slots, or without pages, allocations go on unfenced.
    if (void* p = AllocateFenced(size != 0 ? size : 1)) return p;
  }
  // malloc(0) may return null, which operator new would report as a failure.
  return std::malloc(size != 0 ? size : 1);
}

void Free(void* p) {
  if (!FreeFenced(p)) std::free(p);
}

}  // namespace

namespace koridok::test {

void FailAllocation(std::uint64_t k, bool persistent) {
  countdown = k;
  keep_failing = persistent;
  failed = false;
}

bool AllocationFailed() { return failed; }

std::uint64_t BytesAllocated() { return allocated; }

void FenceAllocations(bool on) { fence = on; }

}  // namespace koridok::test

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
