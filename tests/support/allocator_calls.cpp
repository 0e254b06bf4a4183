#include "allocator_calls.h"

#include <dlfcn.h>

#include <cstddef>

namespace {

std::uint64_t calls = 0;

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace koridok::test {

std::uint64_t AllocatorTunings() { return calls; }

}  // namespace koridok::test

// The program's own definitions come before the C library's, for the library under test too.
extern "C" int mallopt(int param, int value) {
  ++calls;
  static const auto next = Next<int (*)(int, int)>("mallopt");
  return next != nullptr ? next(param, value) : 0;
}

extern "C" int malloc_trim(std::size_t pad) {
  ++calls;
  static const auto next = Next<int (*)(std::size_t)>("malloc_trim");
  return next != nullptr ? next(pad) : 0;
}
