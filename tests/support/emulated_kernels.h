#ifndef KORIDOK_TESTS_EMULATED_KERNELS_H
#define KORIDOK_TESTS_EMULATED_KERNELS_H

#include <vector>

#include "internal/kernel_table.h"

namespace koridok::test {

// Every row of the library's kernel table, then its AVX2, AVX-512 and NEON kernels compiled again
// as portable code that runs on any processor: rows named "avx2_emulated", "avx512_emulated" and
// "neon_emulated", with no target. A build without SIMDe's headers has those rows with no scan:
// its tests skip.
std::vector<KernelInfo> KernelsToCheck();

// The Debian package whose headers the emulated kernels are compiled over.
extern const char* const emulation_package;

// Whether `row` is one of the emulated kernels.
bool Emulated(const KernelInfo& row);

}  // namespace koridok::test

#endif  // KORIDOK_TESTS_EMULATED_KERNELS_H
