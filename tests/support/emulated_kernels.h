#ifndef KORIDOK_TESTS_EMULATED_KERNELS_H
#define KORIDOK_TESTS_EMULATED_KERNELS_H

#include <vector>

#include "internal/scan_kernels.h"

namespace koridok::test {

// The library's AVX2 and AVX-512 kernels, compiled again as portable code that runs on any
// processor: rows named "avx2_emulated" and "avx512_emulated", with no target.
KernelList EmulatedKernels();

// Whether `row` is one of EmulatedKernels.
bool Emulated(const KernelInfo& row);

// Every row of the library's kernel table, then every emulated kernel.
std::vector<KernelInfo> KernelsToCheck();

}  // namespace koridok::test

#endif  // KORIDOK_TESTS_EMULATED_KERNELS_H
