#include "scan_kernels.h"

#include <cstdint>
#include <iterator>

// What each kernel is compiled for, in the compilers' target attribute names; the kernel table
// checks the processor for the same names, so the two cannot drift apart.
#define KORIDOK_AVX2_TARGET "avx2,bmi,bmi2,popcnt"
#define KORIDOK_AVX512_TARGET "avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt"

// The x86-64 kernels are built beside the baseline code and chosen by what the processor has, so
// that one binary runs on every x86-64 and uses the widest vectors where they are.
#if defined(__x86_64__)
#define KORIDOK_X86_KERNELS 1
// g++ 12 takes the deliberately undefined start values inside its own AVX-512 intrinsics for
// mistakes (its bug 105593); it reports them at the intrinsics' own lines, so the headers alone are
// exempt.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#define KORIDOK_AVX2 __attribute__((target(KORIDOK_AVX2_TARGET)))
#define KORIDOK_AVX512 __attribute__((target(KORIDOK_AVX512_TARGET)))
#define KORIDOK_X86(scan) scan
#include "x86_kernels.h"
#else
#define KORIDOK_X86_KERNELS 0
#define KORIDOK_X86(scan) nullptr
#include "scan_loop.h"
#endif

namespace koridok {
namespace scan {
namespace {

// Scans of each kernel on this thread, so that a test can tell which kernel ran.
thread_local std::uint64_t scan_calls[std::size_t(Kernel::avx512) + 1];

// A kernel's entry counts the scan and inlines the shared loop and its own parts into one function
// compiled for its vector units.
template <class K>
Scanned Counted(Kernel kernel, const char*& p, const char* end, int* cells, std::size_t count) {
  ++scan_calls[std::size_t(kernel)];
  return ScanChunks<K>(p, end, cells, count);
}

__attribute__((flatten)) Scanned ScanPortable(const char*& p, const char* end, int* cells,
                                              std::size_t count) {
  return Counted<Portable>(Kernel::portable, p, end, cells, count);
}

#if KORIDOK_X86_KERNELS

KORIDOK_AVX2 __attribute__((flatten)) Scanned ScanAvx2(const char*& p, const char* end, int* cells,
                                                       std::size_t count) {
  return Counted<Avx2>(Kernel::avx2, p, end, cells, count);
}

KORIDOK_AVX512 __attribute__((flatten)) Scanned ScanAvx512(const char*& p, const char* end,
                                                           int* cells, std::size_t count) {
  return Counted<Avx512>(Kernel::avx512, p, end, cells, count);
}

#endif  // KORIDOK_X86_KERNELS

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

constexpr Feature features[] = {
    KORIDOK_CPU_HAS("avx2"),       KORIDOK_CPU_HAS("bmi"),         KORIDOK_CPU_HAS("bmi2"),
    KORIDOK_CPU_HAS("popcnt"),     KORIDOK_CPU_HAS("avx512f"),     KORIDOK_CPU_HAS("avx512bw"),
    KORIDOK_CPU_HAS("avx512vbmi"), KORIDOK_CPU_HAS("avx512vbmi2"),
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
static_assert(Known(KORIDOK_AVX2_TARGET) && Known(KORIDOK_AVX512_TARGET),
              "every feature a kernel is compiled for has a check");

bool ProcessorHas(const char* target) {
  return EveryName(target, [](const char* name, std::size_t length) {
    return FindFeature(name, length)->present();
  });
}

// Later rows are wider and preferred.
constexpr KernelInfo table[] = {
    {Kernel::portable, "portable", "", ScanPortable},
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

ScanFunction ScanFor(Kernel kernel) {
  if (!KernelAvailable(kernel)) kernel = Kernel::automatic;
  return Row(kernel == Kernel::automatic ? BestKernel() : kernel)->scan;
}

}  // namespace scan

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

std::uint64_t ScanCalls(Kernel kernel) { return scan::scan_calls[std::size_t(kernel)]; }

}  // namespace koridok
