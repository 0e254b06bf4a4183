// The one table that the choice, the availability and the name of a scan kernel come from.
#ifndef KORIDOK_INTERNAL_KERNEL_TABLE_H
#define KORIDOK_INTERNAL_KERNEL_TABLE_H

#include "scan_contract.h"

namespace koridok {

// The ways the loader can scan a file's numbers. All read the same numbers; they differ in speed
// only.
enum class Kernel {
  automatic,  // the fastest that this build has and the processor runs
  portable,   // 16 bytes at a time in the compilers' generic vectors, on any processor
  neon,       // ARM with NEON: every arm64 processor, and 32-bit ones that have it
  avx2,       // x86-64 with AVX2, BMI1, BMI2 and POPCNT
  avx512,     // x86-64 with all of the above and AVX-512 F, BW, CD, VBMI and VBMI2
};

// One row of the kernel table.
struct KernelInfo {
  Kernel kernel;
  const char* name;
  // The processor features that the kernel is compiled for, as the compilers' target attribute
  // names them (NEON as Linux names it: "asimd" on arm64, "neon" on 32-bit ARM), separated by
  // commas: the processor must have them all.
  const char* target;
  scan::ScanFunction scan;  // null when this build has no such kernel
};

// The rows of the kernel table, from the plainest kernel to the widest: every kernel, whether this
// build has it or not. The automatic choice is the last one available.
struct KernelList {
  const KernelInfo* first;
  const KernelInfo* last;
  const KernelInfo* begin() const { return first; }
  const KernelInfo* end() const { return last; }
};
KernelList Kernels();

// Whether this build has `kernel` and the processor can run it; `automatic` always is.
bool KernelAvailable(Kernel kernel);
// The kernel that `automatic` stands for here.
Kernel BestKernel();
const char* KernelName(Kernel kernel);

// The scan of `kernel`; one that is not available gives way to the automatic choice.
scan::ScanFunction ScanFor(Kernel kernel);

#if defined(__arm__)
namespace scan {
// Whether a 32-bit ARM processor has NEON, by the hardware capabilities that Linux gives it.
bool HardwareCapabilitiesHaveNeon(unsigned long capabilities);
}  // namespace scan
#endif

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_KERNEL_TABLE_H
