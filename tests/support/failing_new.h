#ifndef KORIDOK_TESTS_FAILING_NEW_H
#define KORIDOK_TESTS_FAILING_NEW_H

#include <cstdint>

// A global operator new for the tests of the loaders' memory: it fails on request, counts what it
// hands out, and can fill and fence each allocation so that a read before a write or a write past
// the end shows. Only a test program that links failing_new.cpp has it.
namespace koridok::test {

// From now on, the `k`-th allocation (1 is the next one) fails, and with `persistent` every one
// after it too; 0 lets every allocation succeed again.
void FailAllocation(std::uint64_t k, bool persistent = false);

// Whether an allocation failed since the last FailAllocation.
bool AllocationFailed();

// The bytes that operator new has handed out since the program started.
std::uint64_t BytesAllocated();

// While on, in this thread, each allocation is filled with the digit 7 and ends right before a
// page that cannot be read or written: memory the code under test reads before it writes it shows
// as digits, and a write past the end faults.
void FenceAllocations(bool on);

}  // namespace koridok::test

#endif  // KORIDOK_TESTS_FAILING_NEW_H
