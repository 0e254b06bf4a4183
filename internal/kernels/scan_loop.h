// The loop that every scan kernel shares: a chunk at a time, the numbers of a chunk taken one by
// one or, by a kernel that converts short numbers a chunk at a time, all at once. A kernel's parts
// are a struct with static functions that the loop is instantiated with:
//
//   Classify(p)                          the masks of the chunk at `p`
//   short_numbers                        whether the kernel converts short numbers a chunk at a
//                                        time; if so, also:
//   ChunkNumbers(p, digits, lasts, out)  stores the numbers of the chunk at `p` whose last digits
//                                        `lasts` selects, of up to three digits each; `digits`
//                                        marks the chunk's digits, none before `p` counting
//   Stream(q, end, out, out_end)         the kernel's streaming loop, for chunks of nothing but
//                                        short numbers and blanks
//   cells_past                           how many cells a chunk may write past its last number
#ifndef KORIDOK_INTERNAL_SCAN_LOOP_H
#define KORIDOK_INTERNAL_SCAN_LOOP_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan_contract.h"

namespace koridok::scan {

// Bit i of each mask stands for byte i of a chunk.
struct Masks {
  std::uint64_t digits;
  std::uint64_t line_ends;
  std::uint64_t others;  // neither a digit, a blank nor a line feed
};

// Bits 0 to n - 1.
inline std::uint64_t LowBits(int n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

inline int LowestBit(std::uint64_t x) { return __builtin_ctzll(x); }  // x is not 0

inline int HighestBit(std::uint64_t x) { return 63 - __builtin_clzll(x); }  // x is not 0

// How many of the top bits are set.
inline int LeadingOnes(std::uint64_t x) {
  return x == ~std::uint64_t{0} ? 64 : 63 - HighestBit(~x);
}

inline std::size_t PopCount(std::uint64_t x) { return std::size_t(__builtin_popcountll(x)); }

// The value of the `length` (1 to 8) digits at `p`: the digits move to the top of a word, behind
// zeros, and pairs, fours and eights of them are combined in three multiplications.
inline int EightDigits(const char* p, int length) {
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

// For each 8-bit mask, the byte shuffle that moves the 16-bit values it selects to the front, and
// how many it selects, for the kernels that convert short numbers to 16-bit values and pack them
// with a table lookup.
struct LeftPack {
  alignas(16) unsigned char of[256][16];
  unsigned char count[256];
  constexpr LeftPack() : of(), count() {
    for (int mask = 0; mask < 256; ++mask) {
      int k = 0;
      for (int i = 0; i < 8; ++i) {
        if (mask >> i & 1) {
          of[mask][k++] = static_cast<unsigned char>(2 * i);
          of[mask][k++] = static_cast<unsigned char>(2 * i + 1);
        }
      }
      count[mask] = static_cast<unsigned char>(k / 2);
      while (k < 16) of[mask][k++] = 0x80;  // a zero
    }
  }
};
inline constexpr LeftPack left_pack;

// Whether a streaming loop takes a chunk with masks `m`, where `d1`, `d2` and `d3` say which bytes
// have a digit one, two and three bytes before them: nothing but digits and blanks other than the
// line feed, and no number of four digits or more.
inline bool Streams(const Masks& m, std::uint64_t d1, std::uint64_t d2, std::uint64_t d3) {
  return (m.others | m.line_ends | (m.digits & d1 & d2 & d3)) == 0;
}

// Moves `q`, just past the last chunk a streaming loop took, whose digits were `digits`, back to
// the first digit of a number at its end: the loops leave that number to what comes next, which
// sees where it ends.
inline void LeaveLastNumber(const char*& q, std::uint64_t digits) {
  if (digits >> 63) q -= LeadingOnes(digits);
}

// The streaming loop of a kernel whose ShortNumbers(p, lasts, out) stores the numbers of up to
// three digits of the 64 bytes at `p` whose last digits `lasts` selects: it converts chunk after
// chunk of short numbers between blanks, for as long as they come and the cells last. Each chunk
// takes the numbers that end before its last byte, and a number ending at the last byte with the
// next chunk, so that no chunk looks at the byte after it, and a number that runs on into the next
// chunk is carried in the digit mask instead of starting the next chunk at its first digit: where
// a chunk starts never waits for the masks of the one before. Leaves `q` at the first chunk of
// anything else, or at the first digit of a number running into it.
template <class K>
inline void StreamShortNumbers(const char*& q, const char* end, int*& out, int* out_end) {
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
    K::ShortNumbers(q - 1, lasts, out);
    out += numbers;
    q += chunk;
    carried = d;
  }
  LeaveLastNumber(q, carried);
}

// One chunk at `q`, whatever it holds: its numbers go to `out`, and `q` moves to where the scan
// goes on.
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
  // A chunk that the streaming loop refused, such as the one in which a line ends, is converted
  // as the streaming loop would, up to where it stops, unless it holds a longer number or more
  // numbers than the cells left.
  if constexpr (K::short_numbers) {
    const std::size_t numbers = PopCount(lasts);
    if ((digits & digits << 1 & digits << 2 & digits << 3) == 0 &&
        numbers <= std::size_t(out_end - out)) {
      K::ChunkNumbers(q, digits, lasts, out);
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

}  // namespace koridok::scan

#endif  // KORIDOK_INTERNAL_SCAN_LOOP_H
