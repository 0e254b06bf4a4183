#ifndef KORIDOK_TESTS_EMULATED_KERNELS_H
#define KORIDOK_TESTS_EMULATED_KERNELS_H

#include <cstddef>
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

// How many chunks each place of the emulated kernels took, indexed by scan::Place (the streaming
// loop of short numbers, a kernel's own, the loops of up to eight and of up to ten digits, the
// single chunk path): a chunk sent the slower way changes no cell, and only this tells. The count
// goes on from load to load.
extern std::size_t chunks_taken[5];

// How many calls of the loops of longer numbers took no chunk, going on from load to load too.
extern std::size_t idle_loops;

// How many vectors of eight numbers the conversions converted beyond the numbers they were given,
// going on too; and what the kernels tell of each conversion, to count them.
extern std::size_t idle_vectors;
void Converting(std::size_t numbers);
void Lanes(std::size_t lanes);

}  // namespace koridok::test

#endif  // KORIDOK_TESTS_EMULATED_KERNELS_H
