#ifndef KORIDOK_TESTS_ALLOCATOR_CALLS_H
#define KORIDOK_TESTS_ALLOCATOR_CALLS_H

#include <cstdint>

// Counts the calls that change glibc's allocator settings or trim its heap, made by anything in a
// test program that links allocator_calls.cpp; the calls still reach glibc.
namespace koridok::test {

std::uint64_t AllocatorTunings();

}  // namespace koridok::test

#endif  // KORIDOK_TESTS_ALLOCATOR_CALLS_H
