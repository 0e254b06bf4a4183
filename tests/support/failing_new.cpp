#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace {

std::uint64_t countdown = 0;
bool keep_failing = false;
bool failed = false;
std::uint64_t allocated = 0;

bool ShouldFail() {
  if (countdown == 0) return false;
  if (countdown > 1) {
    --countdown;
    return false;
  }
  if (!keep_failing) countdown = 0;
  failed = true;
  return true;
}

void* Allocate(std::size_t size) {
  if (ShouldFail()) return nullptr;
  allocated += size;
  return std::malloc(size != 0 ? size : 1);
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

}  // namespace koridok::test

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
