// The library's copy of the NEON kernel: for arm64, whose processors all have NEON, and for 32-bit
// ARM, whose Debian baseline lacks it, compiled for NEON beside the baseline code, so that one
// binary runs on every such processor and the kernel table picks the kernel where the processor
// has NEON.
#if defined(__aarch64__) || defined(__arm__)

#include <arm_neon.h>

#include "kernels.h"

#define KORIDOK_KERNEL_NAMESPACE native
#if defined(__aarch64__)
#define KORIDOK_NEON
#else
#define KORIDOK_NEON __attribute__((target("fpu=neon")))
#endif
#define KORIDOK_SLOT_NUMBERS KORIDOK_NEON
#include "neon.h"

namespace koridok::scan {

// The shared loop and the kernel's parts inlined into one function compiled for NEON.
KORIDOK_NEON __attribute__((flatten)) Scanned ScanNeon(const char*& p, const char* end, int* cells,
                                                       std::size_t count) {
  return ScanChunks<native::Neon>(p, end, cells, count);
}

}  // namespace koridok::scan

#endif  // __aarch64__ || __arm__
