// Built beside the baseline code and chosen by what the processor has, so that one binary runs on
// every x86-64 and uses AVX-512 where it is.
#if defined(__x86_64__)

#include "x86_intrinsics.h"

#define KORIDOK_KERNELS native
#define KORIDOK_AVX512 __attribute__((target(KORIDOK_AVX512_TARGET)))
#include "avx512_kernel.h"

namespace koridok::scan {

// The shared loop and the kernel's parts inlined into one function compiled for AVX-512.
KORIDOK_AVX512 __attribute__((flatten)) Scanned ScanAvx512(const char*& p, const char* end,
                                                           int* cells, std::size_t count) {
  return ScanChunks<native::Avx512>(p, end, cells, count);
}

}  // namespace koridok::scan

#endif  // __x86_64__
