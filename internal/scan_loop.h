// The loop that every scan kernel shares, the streaming loop of the AVX2 kernel, and the portable
// kernel. The kernels' parts are structs with static functions that the loops are instantiated
// with; a kernel that converts short numbers a chunk at a time brings its streaming loop.
//
// Everything here has internal linkage: the library compiles it in scan_kernels.cpp, and the tests
// compile it again over portable stand-ins of the x86 intrinsics, so that the two copies never
// meet.
#ifndef KORIDOK_INTERNAL_SCAN_LOOP_H
#define KORIDOK_INTERNAL_SCAN_LOOP_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan_kernels.h"

namespace koridok {
namespace scan {
namespace {

// Bit i of each mask stands for byte i of a chunk.
struct Masks {
  std::uint64_t digits;
  std::uint64_t line_ends;
  std::uint64_t others;  // neither a digit, a blank nor a line feed
};

// Where the digits of numbers of up to three digits are, in the 64 bytes from where a kernel
// converts them. Bit i of `ones`: byte i is a digit; of `tens`: byte i - 1 is one; of `hundreds`:
// bytes i - 1 and i - 2 both are. Bytes before the 64 count where they belong to the number. At the
// last digit of a number, which is the only place a kernel takes a value from, the three give its
// digits from the right.
struct Lookback {
  std::uint64_t ones;
  std::uint64_t tens;
  std::uint64_t hundreds;
};

// Bits 0 to n - 1.
std::uint64_t LowBits(int n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

int LowestBit(std::uint64_t x) { return __builtin_ctzll(x); }  // x is not 0

int HighestBit(std::uint64_t x) { return 63 - __builtin_clzll(x); }  // x is not 0

// How many of the top bits are set.
int LeadingOnes(std::uint64_t x) { return x == ~std::uint64_t{0} ? 64 : 63 - HighestBit(~x); }

std::size_t PopCount(std::uint64_t x) { return std::size_t(__builtin_popcountll(x)); }

// The value of the `length` (1 to 8) digits at `p`: the digits move to the top of a word, behind
// zeros, and pairs, fours and eights of them are combined in three multiplications.
int EightDigits(const char* p, int length) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  v = (v - 0x3030303030303030u) << (8 * (8 - length));
  v = v * 10 + (v >> 8);
  v = ((v & 0x000000ff000000ffu) * (100 + (1000000ull << 32)) +
       ((v >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32))) >>
      32;
  return static_cast<int>(v);
}

// Whether a streaming loop takes a chunk with masks `m`, where `d1`, `d2` and `d3` say which bytes
// have a digit one, two and three bytes before them: nothing but digits and blanks other than the
// line feed, and no number of four digits or more.
bool Streams(const Masks& m, std::uint64_t d1, std::uint64_t d2, std::uint64_t d3) {
  return (m.others | m.line_ends | (m.digits & d1 & d2 & d3)) == 0;
}

// Moves `q`, just past the last chunk a streaming loop took, whose digits were `digits`, back to
// the first digit of a number at its end: the loops leave that number to what comes next, which
// sees where it ends.
void LeaveLastNumber(const char*& q, std::uint64_t digits) {
  if (digits >> 63) q -= LeadingOnes(digits);
}

// One chunk at `q`, whatever it holds: its numbers go to `out`, and `q` moves to where the scan
// goes on. A kernel K gives the chunk's masks.
template <class K>
Stop ScanChunk(const char*& q, int*& out, int* out_end) {
  const Masks m = K::Classify(q);
  const std::uint64_t stops = m.others | m.line_ends;
  const int stop = stops ? LowestBit(stops) : int(chunk);
  const bool at_line_end = stop < int(chunk) && (m.line_ends >> stop & 1);
  std::uint64_t digits = m.digits & LowBits(stop);
  // A number touching the end of the chunk may go on in the next; one touching an other byte is
  // for the exact reading. Either way the chunk ends at its first digit.
  int limit = stop;
  if (!at_line_end && stop > 0 && (digits >> (stop - 1) & 1)) {
    const std::uint64_t non_digits = ~digits & LowBits(stop - 1);
    limit = non_digits ? HighestBit(non_digits) + 1 : 0;
    digits &= LowBits(limit);
  }
  std::uint64_t firsts = digits & ~(digits << 1);
  std::uint64_t lasts = digits & ~(digits >> 1);
  // The chunk in which a line ends is converted like the chunks before it, unless it holds a
  // longer number or more numbers than the cells left.
  if constexpr (K::short_numbers) {
    const std::uint64_t d1 = digits << 1;
    const std::uint64_t d2 = digits << 2;
    const std::size_t numbers = PopCount(lasts);
    if ((digits & d1 & d2 & digits << 3) == 0 && numbers <= std::size_t(out_end - out)) {
      K::ShortNumbers(q, Lookback{digits, d1, d1 & d2}, lasts, out);
      out += numbers;
      // The last cells of a row usually end in the chunk of its line feed.
      if (out == out_end) {
        q += HighestBit(lasts) + 1;
        return Stop::full;
      }
      firsts = 0;
    }
  }
  for (; firsts; firsts &= firsts - 1, lasts &= lasts - 1) {
    const int first = LowestBit(firsts);
    const int last = LowestBit(lasts);
    if (last - first >= 8) {
      q += first;
      return Stop::exact;
    }
    *out++ = EightDigits(q + first, last - first + 1);
    if (out == out_end) {
      q += last + 1;
      return Stop::full;
    }
  }
  q += limit;
  if (stop == int(chunk) && limit > 0) return Stop::more;
  return at_line_end ? Stop::line_end : Stop::exact;
}

// Converts chunk after chunk of short numbers between blanks, 64 bytes at a time, for as long as
// they come and the cells last. Each chunk takes the numbers that end before its last byte, and a
// number ending at the last byte with the next chunk, so that no chunk looks at the byte after it,
// and a number that runs on into the next chunk is carried in the digit mask instead of starting
// the next chunk at its first digit: where a chunk starts never waits for the masks of the one
// before. Leaves `q` at the first chunk of anything else, or at the first digit of a number running
// into it.
template <class K>
void Stream(const char*& q, const char* end, int*& out, int* out_end) {
  std::uint64_t carried = 0;  // the digits of the chunk before
  while (std::size_t(end - q) >= chunk) {
    const Masks m = K::Classify(q);
    const std::uint64_t d = m.digits;
    // Bit i: byte i - 1 is a digit, and so on.
    const std::uint64_t d1 = d << 1 | carried >> 63;
    const std::uint64_t d2 = d << 2 | carried >> 62;
    const std::uint64_t d3 = d << 3 | carried >> 61;
    const std::uint64_t lasts = d1 & ~d;  // bit i: a number ends at byte i - 1
    const std::size_t numbers = PopCount(lasts);
    if (!Streams(m, d1, d2, d3) || numbers > std::size_t(out_end - out)) break;
    K::ShortNumbers(q - 1, Lookback{d1, d2, d2 & d3}, lasts, out);
    out += numbers;
    q += chunk;
    carried = d;
  }
  LeaveLastNumber(q, carried);
}

template <class K>
Scanned ScanChunks(const char*& p, const char* end, int* cells, std::size_t count) {
  // The position and the output stay in registers; `p` is written once, at the end.
  const char* q = p;
  int* out = cells;
  int* const out_end = cells + count;
  Stop stop = Stop::more;
  while (stop == Stop::more) {
    if constexpr (K::short_numbers) {
      static_assert(K::cells_past <= cells_slack, "a chunk's stores stay within the slack");
      K::Stream(q, end, out, out_end);
    }
    if (out == out_end) {
      stop = Stop::full;
    } else if (std::size_t(end - q) < chunk) {
      break;
    } else {
      stop = ScanChunk<K>(q, out, out_end);
    }
  }
  p = q;
  return {std::size_t(out - cells), stop};
}

// Sixteen bytes at a time, in the compilers' generic vectors: NEON on arm64, SSE2 on x86-64, and
// whatever another processor offers, without an intrinsic.
struct Portable {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  using Words = std::uint64_t __attribute__((vector_size(16)));

  static constexpr bool short_numbers = false;

  // Bit i is set where byte i of `is`, 0 or 0xff in each byte, is 0xff. There is no byte mask
  // instruction to rely on: each half's eight bits are gathered into its top byte by one
  // multiplication, in which byte k of the half lands there times 2 to the k, with no carries.
  static std::uint64_t Bits(Bytes is) {
    const Words halves = (Words)(is & 1);
    std::uint64_t bits = 0;
    for (int half = 0; half < 2; ++half) {
      std::uint64_t bytes = halves[half];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      bytes = __builtin_bswap64(bytes);
#endif
      bits |= (bytes * 0x0102040810204080u) >> 56 << (8 * half);
    }
    return bits;
  }

  static Masks Classify(const char* p) {
    Masks m{0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      Bytes v;
      std::memcpy(&v, p + 16 * k, sizeof v);
      const Bytes digit = (Bytes)(v - '0' < 10);
      // Tab to carriage return, the line feed among them, and the space.
      const Bytes blank = (Bytes)((v - '\t' < 5) | (v == ' '));
      const auto shift = 16 * k;
      m.digits |= Bits(digit) << shift;
      m.line_ends |= Bits((Bytes)(v == '\n')) << shift;
      m.others |= Bits(~(digit | blank)) << shift;
    }
    return m;
  }
};

}  // namespace
}  // namespace scan
}  // namespace koridok

#endif  // KORIDOK_INTERNAL_SCAN_LOOP_H
