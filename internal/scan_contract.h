// What a scan kernel promises the loader, and the classes of bytes that the number reads tell
// apart. Every kernel, the exact reading and the block reader build on these alone.
#ifndef KORIDOK_INTERNAL_SCAN_CONTRACT_H
#define KORIDOK_INTERNAL_SCAN_CONTRACT_H

#include <cstddef>

namespace koridok::scan {

// The whitespace of the number reads: the space, and the five control characters from the tab to
// the carriage return, the line feed among them. Vector code tests the run of five with one
// subtraction and one unsigned comparison.
constexpr char space = ' ';
constexpr char first_control_space = '\t';
constexpr int control_spaces = 5;
constexpr char line_feed = '\n';
constexpr char first_digit = '0';
constexpr int digit_values = 10;

enum : unsigned char { other = 0, blank = 1, digit = 2 };

// A blank is whitespace but the line feed, which ends a line before a number read meets it.
constexpr unsigned char Kind(unsigned char c) {
  if (c == line_feed) return other;
  if (c == space || unsigned(c - first_control_space) < unsigned(control_spaces)) return blank;
  if (unsigned(c - first_digit) < unsigned(digit_values)) return digit;
  return other;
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

// A kernel looks at this many bytes at once.
constexpr std::size_t chunk = 64;
// A kernel reads up to this many bytes before where it starts, which must be readable.
constexpr std::size_t lookbehind = 16;
// A kernel may write this many cells past the last one it reports.
constexpr std::size_t cells_slack = 32;
// A kernel reads up to this many bytes from a number's first digit, past the end of its data too.
constexpr std::size_t overread = 8;

enum class Stop {
  // None of the other three: less than a whole chunk is left before the end, and what is left is
  // for the exact reading. Inside a kernel's loop, a chunk that ends this way says "go on".
  more,
  line_end,  // at the line feed
  full,      // all the cells asked for are read
  exact,     // what comes next is for the exact reading: a sign or another byte, a number of more
             // than ten digits or past INT_MAX
};

struct Scanned {
  std::size_t count;
  Stop stop;
};

// Reads the plain numbers of the current line, unsigned, of up to ten digits and at most INT_MAX,
// between blanks, from `p` into `cells` (room for `count`, at least 1, plus `cells_slack`), a
// whole chunk before `end` at a time, and leaves `p` where it stopped. `p` must not be inside a
// number, and a number that may go on past the last whole chunk is left to the exact reading. The
// stop is `full` exactly when `count` cells were read, and then `p` is past the last of them and
// not past the next number.
using ScanFunction = Scanned (*)(const char*& p, const char* end, int* cells, std::size_t count);

}  // namespace koridok::scan

#endif  // KORIDOK_INTERNAL_SCAN_CONTRACT_H
