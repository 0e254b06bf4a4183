// The library's copy of the NEON kernel, for arm64, whose processors all have Advanced SIMD.
#if defined(__aarch64__)

#include <arm_neon.h>

#include "kernels.h"

#define KORIDOK_KERNEL_NAMESPACE native
#include "neon.h"

namespace koridok::scan {

// The shared loop and the kernel's parts inlined into one function.
__attribute__((flatten)) Scanned ScanNeon(const char*& p, const char* end, int* cells,
                                          std::size_t count) {
  return ScanChunks<native::Neon>(p, end, cells, count);
}

}  // namespace koridok::scan

#endif  // __aarch64__
