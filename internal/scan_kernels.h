// The loader's wide scan of lap times, one kernel per kind of vector unit, and the one table that
// the choice, the availability and the name of a kernel come from.
#ifndef KORIDOK_INTERNAL_SCAN_KERNELS_H
#define KORIDOK_INTERNAL_SCAN_KERNELS_H

#include <cstddef>
#include <cstdint>

namespace koridok {

// The ways the loader can scan a file's numbers. All read the same numbers; they differ in speed
// only.
enum class Kernel {
  automatic,  // the fastest that this build has and the processor runs
  portable,   // 16 bytes at a time in the compilers' generic vectors, on any processor
  avx2,       // x86-64 with AVX2, BMI1, BMI2 and POPCNT
  avx512,     // x86-64 with all of the above and AVX-512 F, BW, VBMI and VBMI2
};

namespace scan {

// A kernel looks at this many bytes at once.
constexpr std::size_t chunk = 64;
// A kernel reads up to this many bytes before where it starts, which must be readable.
constexpr std::size_t lookbehind = 3;
// A kernel may write this many cells past the last one it reports.
constexpr std::size_t cells_slack = 32;
// A kernel reads up to this many bytes from a number's first digit, past the end of its data too.
constexpr std::size_t overread = 8;

enum : unsigned char { blank = 1, digit = 2 };

// Whitespace of the number reads, except the line feed, which ends a line before it is read.
constexpr unsigned char Kind(unsigned char c) {
  return (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r') ? blank
         : (c >= '0' && c <= '9')                                       ? digit
                                                                        : 0;
}

struct CharKinds {
  unsigned char of[256];
  constexpr CharKinds() : of() {
    for (int c = 0; c < 256; ++c) of[c] = Kind(static_cast<unsigned char>(c));
  }
};
inline constexpr CharKinds kinds;

inline bool IsBlank(char c) { return kinds.of[static_cast<unsigned char>(c)] == blank; }
inline bool IsDigit(char c) { return kinds.of[static_cast<unsigned char>(c)] == digit; }

enum class Stop {
  more,      // less than a chunk is left before the end: the exact reading goes on
  line_end,  // at the line feed
  full,      // all the cells asked for are read
  exact,     // what comes next is for the exact reading: a sign or another byte, a number of more
             // than eight digits
};

struct Scanned {
  std::size_t count;
  Stop stop;
};

// Reads the plain numbers of the current line, unsigned and of up to eight digits between blanks,
// from `p` into `cells` (room for `count`, at least 1, plus `cells_slack`), a whole chunk before
// `end` at a time, and leaves `p` where it stopped. `p` must not be inside a number, and a number
// that may go on past the last whole chunk is left to the exact reading. The stop is `full` exactly
// when `count` cells were read, and then `p` is past the last of them and not past the next number.
using ScanFunction = Scanned (*)(const char*& p, const char* end, int* cells, std::size_t count);

// The scan of `kernel`; one that is not available gives way to the automatic choice.
ScanFunction ScanFor(Kernel kernel);

}  // namespace scan

// One row of the kernel table.
struct KernelInfo {
  Kernel kernel;
  const char* name;
  // The processor features that the kernel is compiled for, as the compilers' target attribute
  // names them, separated by commas: the processor must have them all.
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

// How many times this thread has run the scan of `kernel`, so that a test can tell which one ran.
std::uint64_t ScanCalls(Kernel kernel);

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_SCAN_KERNELS_H
