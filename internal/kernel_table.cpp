#include "kernel_table.h"

#if defined(__arm__)
#include <sys/auxv.h>
#endif

#include <cstddef>
#include <iterator>

#include "kernels/kernels.h"

// The x86-64 kernels are built beside the baseline code; elsewhere this build has none.
#if defined(__x86_64__)
#define KORIDOK_X86_KERNELS 1
#define KORIDOK_X86(scan) scan
#else
#define KORIDOK_X86_KERNELS 0
#define KORIDOK_X86(scan) nullptr
#endif
// The NEON kernel is built for ARM, 32-bit ARM beside the baseline code.
#if defined(__aarch64__) || defined(__arm__)
#define KORIDOK_ARM(scan) scan
#else
#define KORIDOK_ARM(scan) nullptr
#endif

namespace koridok {
namespace scan {

#if defined(__arm__)
bool HardwareCapabilitiesHaveNeon(unsigned long capabilities) {
  return (capabilities & HWCAP_ARM_NEON) != 0;
}
#endif

namespace {

// A processor feature by its target attribute name, and how to ask the processor for it.
// __builtin_cpu_supports takes only a literal, so each feature has a check of its own.
struct Feature {
  const char* name;
  bool (*present)();
};

#if KORIDOK_X86_KERNELS
#define KORIDOK_CPU_HAS(name)                              \
  {                                                        \
    name, [] { return __builtin_cpu_supports(name) != 0; } \
  }
#else
#define KORIDOK_CPU_HAS(name)  \
  {                            \
    name, [] { return false; } \
  }
#endif

// Every arm64 processor has NEON; Linux tells whether a 32-bit ARM one does.
bool HasNeon() {
#if defined(__aarch64__)
  return true;
#elif defined(__arm__)
  return HardwareCapabilitiesHaveNeon(getauxval(AT_HWCAP));
#else
  return false;
#endif
}

constexpr Feature features[] = {
    KORIDOK_CPU_HAS("avx2"),        KORIDOK_CPU_HAS("bmi"),        KORIDOK_CPU_HAS("bmi2"),
    KORIDOK_CPU_HAS("popcnt"),      KORIDOK_CPU_HAS("avx512f"),    KORIDOK_CPU_HAS("avx512bw"),
    KORIDOK_CPU_HAS("avx512cd"),    KORIDOK_CPU_HAS("avx512vbmi"), KORIDOK_CPU_HAS("avx512vbmi2"),
    {KORIDOK_NEON_TARGET, HasNeon},
};

constexpr bool SameName(const char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return b[length] == '\0';
}

// The feature named by the `length` bytes at `name`; null for a name that is not in the list.
constexpr const Feature* FindFeature(const char* name, std::size_t length) {
  for (const Feature& feature : features) {
    if (SameName(name, feature.name, length)) return &feature;
  }
  return nullptr;
}

// Calls `each` with every name of a comma-separated target; false as soon as a call returns false.
template <class Each>
constexpr bool EveryName(const char* target, Each each) {
  while (*target != '\0') {
    std::size_t length = 0;
    while (target[length] != '\0' && target[length] != ',') ++length;
    if (!each(target, length)) return false;
    target += length;
    if (*target == ',') ++target;
  }
  return true;
}

constexpr bool Known(const char* target) {
  return EveryName(target, [](const char* name, std::size_t length) {
    return FindFeature(name, length) != nullptr;
  });
}
static_assert(Known(KORIDOK_AVX2_TARGET) && Known(KORIDOK_AVX512_TARGET) &&
                  Known(KORIDOK_NEON_TARGET),
              "every feature a kernel is compiled for has a check");

bool ProcessorHas(const char* target) {
  return EveryName(target, [](const char* name, std::size_t length) {
    return FindFeature(name, length)->present();
  });
}

// Later rows are wider and preferred.
constexpr KernelInfo table[] = {
    {Kernel::portable, "portable", "", ScanPortable},
    {Kernel::neon, "neon", KORIDOK_NEON_TARGET, KORIDOK_ARM(ScanNeon)},
    {Kernel::avx2, "avx2", KORIDOK_AVX2_TARGET, KORIDOK_X86(ScanAvx2)},
    {Kernel::avx512, "avx512", KORIDOK_AVX512_TARGET, KORIDOK_X86(ScanAvx512)},
};

const KernelInfo* Row(Kernel kernel) {
  for (const KernelInfo& row : table) {
    if (row.kernel == kernel) return &row;
  }
  return nullptr;
}

// Bit k: this build has the kernel of row k and the processor runs it. The processor does not
// change while the program runs.
unsigned AvailableRows() {
  static const unsigned rows = [] {
    unsigned bits = 0;
    for (std::size_t k = 0; k < std::size(table); ++k) {
      if (table[k].scan != nullptr && ProcessorHas(table[k].target)) bits |= 1u << k;
    }
    return bits;
  }();
  return rows;
}

}  // namespace
}  // namespace scan

scan::ScanFunction ScanFor(Kernel kernel) {
  if (!KernelAvailable(kernel)) kernel = Kernel::automatic;
  return scan::Row(kernel == Kernel::automatic ? BestKernel() : kernel)->scan;
}

KernelList Kernels() { return {std::begin(scan::table), std::end(scan::table)}; }

bool KernelAvailable(Kernel kernel) {
  if (kernel == Kernel::automatic) return true;
  const KernelInfo* row = scan::Row(kernel);
  return row != nullptr && (scan::AvailableRows() >> (row - scan::table) & 1);
}

Kernel BestKernel() {
  const unsigned rows = scan::AvailableRows();
  for (std::size_t k = std::size(scan::table); k-- > 0;) {
    if (rows >> k & 1) return scan::table[k].kernel;
  }
  return Kernel::portable;
}

const char* KernelName(Kernel kernel) {
  const KernelInfo* row = scan::Row(kernel);
  return row != nullptr ? row->name : "automatic";
}

}  // namespace koridok
