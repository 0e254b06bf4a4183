// The loader's wide scan of lap times, in one kernel per kind of vector unit. Internal to the
// library: the loader and its tests choose a kernel through `koridok::Kernel`.
#ifndef KORIDOK_SCAN_KERNELS_H
#define KORIDOK_SCAN_KERNELS_H

#include <cstddef>

#include "my_functions.h"

namespace koridok::scan {

// A kernel looks at this many bytes at once.
constexpr std::size_t chunk = 64;
// A kernel reads up to this many bytes before where it starts, which must be readable.
constexpr std::size_t lookbehind = 2;
// A kernel may write this many cells past the last one it reports.
constexpr std::size_t cells_slack = 32;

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
// that may go on past the last whole chunk is left to the exact reading.
using ScanFunction = Scanned (*)(const char*& p, const char* end, int* cells, std::size_t count);

// The scan of `kernel`, which must be available; `automatic` gives the fastest one that is.
ScanFunction ScanFor(Kernel kernel);

}  // namespace koridok::scan

#endif  // KORIDOK_SCAN_KERNELS_H
