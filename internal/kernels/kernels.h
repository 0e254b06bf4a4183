// The entries of the scan kernels, which the kernel table lists: each scans as scan_contract.h
// says. The portable kernel is in portable.cpp; the x86 kernels' parts are in avx2.h and avx512.h,
// compiled for their processors in x86.cpp; the NEON kernel's parts are in neon.h, compiled for
// ARM in arm.cpp.
#ifndef KORIDOK_INTERNAL_KERNELS_KERNELS_H
#define KORIDOK_INTERNAL_KERNELS_KERNELS_H

#include <cstddef>

#include "../scan_contract.h"

// The processor features that each x86 kernel is compiled for, as the compilers' target attribute
// names them: the kernel table checks the processor for the same names, so the two cannot drift
// apart.
#define KORIDOK_AVX2_TARGET "avx2,bmi,bmi2,popcnt"
#define KORIDOK_AVX512_TARGET \
  "avx512f,avx512bw,avx512cd,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt"
// NEON, which every arm64 processor has and a 32-bit ARM processor may lack, by the name that
// Linux gives it on each.
#if defined(__aarch64__)
#define KORIDOK_NEON_TARGET "asimd"
#else
#define KORIDOK_NEON_TARGET "neon"
#endif

namespace koridok::scan {

// A 64-byte chunk as four 16-byte vectors of the compilers' generic kind, on any processor.
Scanned ScanPortable(const char*& p, const char* end, int* cells, std::size_t count);

// x86-64 only, and only where the processor has the kernel's target features.
Scanned ScanAvx2(const char*& p, const char* end, int* cells, std::size_t count);
Scanned ScanAvx512(const char*& p, const char* end, int* cells, std::size_t count);

// ARM only, and on 32-bit ARM only where the processor has NEON.
Scanned ScanNeon(const char*& p, const char* end, int* cells, std::size_t count);

}  // namespace koridok::scan

#endif  // KORIDOK_INTERNAL_KERNELS_KERNELS_H
