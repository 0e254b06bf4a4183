// The library's copies of the x86 kernels, each compiled for its own processor features beside the
// baseline code, so that one binary runs on every x86-64 and uses the widest vectors it finds.
#if defined(__x86_64__)

#include "kernels.h"
#include "x86_intrinsics.h"

#define KORIDOK_KERNEL_NAMESPACE native
#define KORIDOK_AVX2 __attribute__((target(KORIDOK_AVX2_TARGET)))
#define KORIDOK_AVX512 __attribute__((target(KORIDOK_AVX512_TARGET)))
#define KORIDOK_SLOT_NUMBERS KORIDOK_AVX2
#include "avx2.h"
#include "avx512.h"

namespace koridok::scan {

// The shared loop and the kernel's parts inlined into one function compiled for the kernel's
// features: a call between them would cross from one target to another and stay a call.
KORIDOK_AVX2 __attribute__((flatten)) Scanned ScanAvx2(const char*& p, const char* end, int* cells,
                                                       std::size_t count) {
  return ScanChunks<native::Avx2>(p, end, cells, count);
}

KORIDOK_AVX512 __attribute__((flatten)) Scanned ScanAvx512(const char*& p, const char* end,
                                                           int* cells, std::size_t count) {
  return ScanChunks<native::Avx512>(p, end, cells, count);
}

}  // namespace koridok::scan

#endif  // __x86_64__
