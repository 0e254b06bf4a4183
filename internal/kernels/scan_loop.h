// The loop that every scan kernel shares: a chunk at a time, the numbers of a chunk taken one by
// one or, by a kernel that converts a chunk's numbers at once, all together. A kernel's parts are
// a struct with static functions that the loop is instantiated with:
//
//   Classify(p)         the masks of the chunk at `p`
//   converts_chunks     whether the kernel converts a chunk's numbers at once; if so, also:
//   ShortNumbers(p, lasts, out)
//                       stores the numbers of up to three digits of the 64 bytes at `p` whose last
//                       digits `lasts` selects, reading from `p - 2` on
//   UpToFourDigits(p, lasts, count, out)
//                       stores the `count` numbers of up to four digits whose last digits `lasts`
//                       selects, bit i for byte p + i, each the digits that end there; reads from
//                       `p - 3` on
//   UpToEightDigits(p, lasts, count, out)
//                       the same for numbers of up to eight digits, reading from `p - 7` on
//   UpToTenDigits(p, lasts, nines, count, out)
//                       the same for at most eight numbers of up to ten digits, of which those
//                       of nine and ten end where `nines` says, reading from `p - 15` on; false
//                       if one is past INT_MAX
//   StreamLong<tens>(q, end, out, out_end)
//                       StreamLongNumbers for the kernel, in a function compiled for its
//                       processor that is not inlined
//   cells_past          how many cells a chunk may write past its last number
//   own_short_loop      whether the kernel has a streaming loop of short numbers of its own,
//                       Stream(q, end, out, out_end), which then takes the place of
//                       StreamShortNumbers<K, false> and returns the route it stopped at
//   StreamMostlyShort(q, end, out, out_end)
//                       StreamShortNumbers<K, true> in a function compiled for its processor
//                       that is not inlined
#ifndef KORIDOK_INTERNAL_KERNELS_SCAN_LOOP_H
#define KORIDOK_INTERNAL_KERNELS_SCAN_LOOP_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include "../scan_contract.h"
#include "eight_digits.h"

namespace koridok::scan {

// The places that take a chunk: the streaming loop of short numbers (in either instance), a
// kernel's own loop of short numbers, the loops of up to eight and of up to ten digits, and the
// single chunk path. A chunk sent the slower way changes no cell, so the tests' copy of the
// kernels defines KORIDOK_CHUNK_TAKEN(place) before it includes them, to count which place takes
// each chunk; the library's counts nothing. Nor does a call of a loop of longer numbers that
// takes no chunk, which the same copy counts by KORIDOK_LOOP_IDLE(idle) where `idle` is true, or
// a conversion that spends a vector of lanes on no number, which it tells from
// KORIDOK_CONVERTING(numbers), where a kernel starts converting `numbers` numbers, and
// KORIDOK_LANES(lanes), where it converts a vector of `lanes` of them.
enum class Place { short_numbers, kernel_short_numbers, up_to_eight, up_to_ten, single_chunk };
#ifndef KORIDOK_CHUNK_TAKEN
#define KORIDOK_CHUNK_TAKEN(place)
#endif
#ifndef KORIDOK_LOOP_IDLE
#define KORIDOK_LOOP_IDLE(idle)
#endif
#ifndef KORIDOK_CONVERTING
#define KORIDOK_CONVERTING(numbers)
#endif
#ifndef KORIDOK_LANES
#define KORIDOK_LANES(lanes)
#endif

// Bit i of each mask stands for byte i of a chunk.
struct Masks {
  std::uint64_t digits;
  std::uint64_t line_ends;
  std::uint64_t stops;  // neither a digit nor a blank: a line feed or another byte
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

// Moves `q`, just past the last chunk a streaming loop took, whose digits were `digits`, back to
// the first digit of a number at its end: the loops leave that number to what comes next, which
// sees where it ends.
inline void LeaveLastNumber(const char*& q, std::uint64_t digits) {
  if (digits >> 63) q -= LeadingOnes(digits);
}

// Which bytes of a chunk have a digit one, two and three bytes before them.
struct DigitsBefore {
  std::uint64_t d1, d2, d3;
};

// The same from the chunk's digits `digits` and those of the chunk before, `carried`.
inline DigitsBefore DigitsBeforeOf(std::uint64_t digits, std::uint64_t carried) {
  return {digits << 1 | carried >> 63, digits << 2 | carried >> 62, digits << 3 | carried >> 61};
}

// The conversions by which a kernel takes the numbers of a chunk at once, for numbers of up to
// three, four, eight and ten digits; `mostly_short` takes them as numbers of up to three digits,
// then converts again one by one in a general register the one or two longer ones. `none` leaves
// the chunk to the conversion one by one in a general register, up to the first number that the
// exact reading takes.
enum class Conversion { short_numbers, mostly_short, up_to_four, up_to_eight, up_to_ten, none };

// Of the numbers whose last digits `lasts` selects, bit i for byte i - 1 of a chunk whose runs of
// four digits are `fours`, those of four digits or more; the chunk before's runs `before_fours`
// tell of the one that ends at its last byte.
inline std::uint64_t LongNumberEnds(std::uint64_t lasts, std::uint64_t fours,
                                    std::uint64_t before_fours) {
  return lasts & (fours << 1 | before_fours >> 63);
}

// What the chunk before carries into a chunk: its digits, and the bytes at which four, five and
// nine of them end.
struct Carried {
  std::uint64_t digits = 0;
  std::uint64_t fours = 0;
  std::uint64_t fives = 0;
  std::uint64_t nines = 0;
};

// Which conversion takes the chunk with masks `m` and digits before its bytes `b`, the chunk
// before having carried `c`, which then carries this chunk's: the one place that says so, for the
// streaming loops and the single chunk path alike. A chunk's numbers are those that end from the
// byte before it to the one before its last; one that ends at its last byte is the next chunk's.
// The loop of short numbers takes chunks of numbers of up to three digits between blanks, and
// in its second instance mostly short ones, the loops of longer numbers those of up to eight and
// of up to ten digits, and the single chunk path all of these by width; none takes a chunk with a
// stop or with eleven digits in a row. `short_expected` says which answer the caller expects, for
// the layout of the code alone: tested first, the short chunk cost the loop of longer numbers 9%
// more instructions on eight digits, and tested last, the loop of short numbers 5% more on two
// and three digits, with the AVX2 kernel. `mostly_short` says whether the caller takes that route;
// only a loop of short numbers may.
template <bool short_expected, bool mostly_short = short_expected>
inline Conversion RouteOf(const Masks& m, const DigitsBefore& b, Carried& c) {
  const std::uint64_t fours = m.digits & b.d1 & b.d2 & b.d3;  // bit i: bytes i - 3 to i are digits
  if constexpr (short_expected) {
    // A number that ends at the chunk before's last byte is this chunk's: after a mostly short
    // chunk, it may be a long one.
    if (__builtin_expect((m.stops | fours | c.fours >> 63) == 0, 1)) {
      c = {m.digits, 0, 0, 0};
      return Conversion::short_numbers;
    }
    // One or two longer numbers among short ones, as a sentinel among short lap times, where the
    // loop of short numbers is: the conversion one by one counts the digits of each, and stops at
    // eleven. Not in a chunk of digits alone: the loops leave a number that runs on into the next
    // chunk to it from its first digit, which must be within the chunk.
    if constexpr (mostly_short) {
      std::uint64_t longs = LongNumberEnds(b.d1 & ~m.digits, fours, c.fours);
      longs &= longs - 1;
      if ((m.stops | (longs & (longs - 1))) == 0 && ~m.digits != 0) {
        c = {m.digits, fours, 0, 0};
        return Conversion::mostly_short;
      }
    }
  }
  // Bit i: bytes i - 4 to i, and i - 8 to i, are digits, from where four digits end in this chunk
  // and in the one before.
  const std::uint64_t before_fours = c.fours;
  const std::uint64_t fives = fours & (fours << 1 | before_fours >> 63);
  const std::uint64_t nines = fives & (fours << 5 | before_fours >> 59);
  // A number of five or nine digits or more that ends at the last byte of the chunk before is
  // this chunk's to convert.
  const std::uint64_t fives_before = c.fives >> 63;
  const std::uint64_t nines_before = c.nines >> 63;
  c = {m.digits, fours, fives, nines};
  if ((m.stops | nines | nines_before) != 0) {
    // Bit i: bytes i - 10 to i are digits, eleven or more, which the exact reading takes.
    if ((m.stops | (nines & (fours << 7 | before_fours >> 57))) != 0) return Conversion::none;
    return Conversion::up_to_ten;
  }
  if (fours == 0) return Conversion::short_numbers;
  if ((fives | fives_before) != 0) return Conversion::up_to_eight;
  return Conversion::up_to_four;
}

// The last digits of the numbers of nine and ten digits of a chunk that the route of up to ten
// digits takes, bit i for byte q - 1 + i as of the numbers' masks, from what the chunk before
// carried `before` and what this one carries `c`.
inline std::uint64_t NineDigitNumbers(std::uint64_t lasts, const Carried& before,
                                      const Carried& c) {
  return lasts & (c.nines << 1 | before.nines >> 63);
}

// Adds to the numbers of nine and ten digits whose last digits `nines` selects among those that
// `lasts` selects, bit i for byte p + i, stored at `out` as their last eight digits, the one or two
// digits before those; false if one is past INT_MAX.
inline bool AddHighDigits(const char* p, std::uint64_t lasts, std::uint64_t nines, int* out) {
  for (; nines != 0; nines &= nines - 1) {
    const int i = LowestBit(nines);
    const char* ninth = p + i - 8;
    std::uint64_t high = static_cast<unsigned char>(*ninth - first_digit);
    if (IsDigit(ninth[-1])) high += 10 * static_cast<unsigned char>(ninth[-1] - first_digit);
    int& cell = out[PopCount(lasts & LowBits(i))];
    const std::uint64_t value = high * 100000000 + static_cast<unsigned>(cell);
    if (value > INT_MAX) return false;
    cell = static_cast<int>(value);
  }
  return true;
}

// Stores the `count` numbers of up to ten digits whose last digits `lasts` selects, bit i for byte
// p + i, at `out`, those of nine and ten digits selected by `nines` too; false if one is past
// INT_MAX. A chunk of more than eight numbers holds mostly shorter ones, as where a sentinel stands
// among short numbers: the conversion of up to eight digits takes them all, and those few have
// their first digits added in a general register. On a table of short numbers with every
// sixteenth 999999999, the kernels' conversion of up to ten digits took 17% more instructions
// with AVX2, whose slots of sixteen bytes hold two numbers to a vector rather than four, and 31%
// more with NEON. Marked unlikely: laid out as the likely branch, it cost nine- and ten-digit
// numbers 7% more instructions with AVX2.
template <class K>
inline bool ChunkUpToTenDigits(const char* p, std::uint64_t lasts, std::uint64_t nines,
                               std::size_t count, int* out) {
  if (__builtin_expect(count > 8, 0)) {
    K::UpToEightDigits(p, lasts, count, out);
    return AddHighDigits(p, lasts, nines, out);
  }
  return K::UpToTenDigits(p, lasts, nines, count, out);
}

// Stores again, one by one in a general register, the numbers of four digits or more whose last
// digits `longs` selects among those that `lasts` selects, bit i for byte p + i, at `out`, where
// the conversion of short numbers stored them as their last three digits; false if one has more
// than ten digits or is past INT_MAX. A number that ends at `p` may have begun before it, in the
// chunk before. Each number's digits are counted from the masks, the chunk's `digits` and the
// chunk before's `carried` (bit i for byte p + 1 + i, and p + 1 + i - 64), and only those before
// its last three are read: counted from the bytes and read whole, they made a whole run on short
// lap times with every sixteenth a sentinel take 5% more instructions with AVX2.
inline bool LongNumbersOneByOne(const char* p, std::uint64_t lasts, std::uint64_t longs,
                                std::uint64_t digits, std::uint64_t carried, int* out) {
  for (; longs != 0; longs &= longs - 1) {
    const int i = LowestBit(longs);
    // The digits in a row that end at p + i, from the masks moved to put that byte at the top
    // bit: shifted twice, so that no shift is by 64.
    const int length = LeadingOnes(digits << 1 << (63 - i) | carried >> i);
    // Four digits at least, as `longs` holds: one comparison tests both bounds, and a count
    // below four, which no chunk's masks give, would also go to the exact reading.
    if (unsigned(length - 4) > 6) return false;
    int& cell = out[PopCount(lasts & LowBits(i))];
    const std::uint64_t value =
        std::uint64_t(EightDigits(p + i + 1 - length, length - 3)) * 1000 + unsigned(cell);
    if (value > INT_MAX) return false;
    cell = static_cast<int>(value);
  }
  return true;
}

// The streaming loop of a kernel whose ShortNumbers(p, lasts, out) stores the numbers of up to
// three digits of the 64 bytes at `p` whose last digits `lasts` selects: it converts chunk after
// chunk of short numbers between blanks, for as long as they come and the cells last. Each chunk
// takes the numbers that end before its last byte, and a number ending at the last byte with the
// next chunk, so that no chunk looks at the byte after it, and a number that runs on into the next
// chunk is carried in the digit mask instead of starting the next chunk at its first digit: where
// a chunk starts never waits for the masks of the one before. With `few_long`, it also takes the
// chunks that RouteOf finds mostly short. Leaves `q` at the first chunk of anything else, or at
// the first digit of a number running into it, and returns the route of that chunk.
template <class K, bool few_long>
inline Conversion StreamShortNumbers(const char*& position, const char* end, int*& cells,
                                     int* out_end) {
  // The position and the output stay in registers, as in ScanChunks: through the references, the
  // second instance, a function of its own, stored both and loaded them again at every chunk, and
  // the first, whose references reach the calls of the loops of longer numbers, kept them in
  // memory too.
  const char* q = position;
  int* out = cells;
  // The digits of the chunk before, and its runs of four digits, which only a mostly short chunk
  // has.
  Carried carried;
  std::size_t room = std::size_t(out_end - out);
  Conversion stopped_at = Conversion::none;
  while (std::size_t(end - q) >= chunk) {
    const Masks m = K::Classify(q);
    const DigitsBefore b = DigitsBeforeOf(m.digits, carried.digits);
    const std::uint64_t lasts = b.d1 & ~m.digits;  // bit i: a number ends at byte i - 1
    const std::size_t numbers = PopCount(lasts);
    Carried c = carried;
    const Conversion conversion = RouteOf<true>(m, b, c);
    if (conversion > (few_long ? Conversion::mostly_short : Conversion::short_numbers) ||
        numbers > room) {
      stopped_at = conversion;
      break;
    }
    K::ShortNumbers(q - 1, lasts, out);
    if constexpr (few_long) {
      if (conversion == Conversion::mostly_short &&
          !LongNumbersOneByOne(q - 1, lasts, LongNumberEnds(lasts, c.fours, carried.fours),
                               m.digits, carried.digits, out)) {
        break;
      }
    }
    out += numbers;
    room -= numbers;
    q += chunk;
    carried = c;
    KORIDOK_CHUNK_TAKEN(Place::short_numbers);
  }
  LeaveLastNumber(q, carried.digits);
  position = q;
  cells = out;
  return stopped_at;
}

// The streaming loops of the same kernels for chunks of numbers of four to eight digits, and with
// `tens`, of nine and ten digits too, each converted by UpToFourDigits, UpToEightDigits or
// UpToTenDigits, which but for AVX-512's UpToFourDigits cost by the number rather than by the
// chunk, as the loop of short numbers does. Each stops as that loop does, and also at a chunk of
// short numbers, which that loop takes for less, and returns the route of the chunk it stopped
// at. A loop of its own, in a function of its own, keeps the constants of each loop in registers:
// taken in the loop of up to eight digits, even in a branch seldom run or by a call, numbers of
// nine and ten digits cost four- to eight-digit numbers 5 to 10% more instructions.
template <class K, bool tens>
inline Conversion StreamLongNumbers(const char*& position, const char* end, int*& cells,
                                    int* out_end) {
  // The position and the output stay in registers, as in ScanChunks.
  const char* q = position;
  int* out = cells;
  Carried carried;
  std::size_t room = std::size_t(out_end - out);
  Conversion stopped_at = Conversion::none;
  // Counted down rather than compared with the end, which leaves a register free: with AVX2, 0.5%
  // fewer instructions on four to ten digits. The loop of short numbers, counted so, took 1.5%
  // fewer on two and three digits but ran 1% slower on an AMD EPYC (Zen 5).
  for (std::size_t chunks = std::size_t(end - q) / chunk; chunks != 0; --chunks) {
    const Masks m = K::Classify(q);
    const DigitsBefore b = DigitsBeforeOf(m.digits, carried.digits);
    const std::uint64_t lasts = b.d1 & ~m.digits;
    const std::size_t numbers = PopCount(lasts);
    Carried next = carried;
    const Conversion conversion = RouteOf<false>(m, b, next);
    if (conversion == Conversion::short_numbers) {
      stopped_at = conversion;
      break;
    }
    // The loop of up to eight digits stops at a chunk of up to ten, which the other loop takes.
    if (conversion >= (tens ? Conversion::none : Conversion::up_to_ten) || numbers > room) {
      stopped_at = conversion;
      break;
    }
    if (conversion == Conversion::up_to_four) {
      K::UpToFourDigits(q - 1, lasts, numbers, out);
    } else if (tens && conversion == Conversion::up_to_ten) {
      if (!ChunkUpToTenDigits<K>(q - 1, lasts, NineDigitNumbers(lasts, carried, next), numbers,
                                 out)) {
        break;
      }
    } else {
      K::UpToEightDigits(q - 1, lasts, numbers, out);
    }
    out += numbers;
    room -= numbers;
    q += chunk;
    carried = next;
    KORIDOK_CHUNK_TAKEN(tens ? Place::up_to_ten : Place::up_to_eight);
  }
  KORIDOK_LOOP_IDLE(q == position);
  LeaveLastNumber(q, carried.digits);
  position = q;
  cells = out;
  return stopped_at;
}

// The kernel's streaming loop of short numbers; returns the route of the chunk it stopped at.
template <class K>
inline Conversion Stream(const char*& q, const char* end, int*& out, int* out_end) {
  // A chunk of short numbers with one or two longer ones is left to a second instance of the
  // loop, which takes both kinds of chunk: taken in the first, it cost two- and three-digit
  // numbers 7% more instructions with AVX2.
  Conversion stopped_at;
  if constexpr (K::own_short_loop) {
    stopped_at = K::Stream(q, end, out, out_end);
  } else {
    stopped_at = StreamShortNumbers<K, false>(q, end, out, out_end);
  }
  if (stopped_at == Conversion::mostly_short) {
    stopped_at = K::StreamMostlyShort(q, end, out, out_end);
  }
  return stopped_at;
}

// One chunk at `q`, whatever it holds: its numbers go to `out`, and `q` moves to where the scan
// goes on.
template <class K>
Stop ScanChunk(const char*& q, int*& out, int* out_end) {
  KORIDOK_CHUNK_TAKEN(Place::single_chunk);
  const Masks m = K::Classify(q);
  const int stop = m.stops ? LowestBit(m.stops) : int(chunk);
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
  // A chunk that the streaming loops refused, such as the one in which a line ends, is converted
  // as they would, up to where it stops, by the route they take, unless it holds eleven digits in
  // a row, a number past INT_MAX or more numbers than the cells left. Every number there ends
  // before the chunk's last byte.
  if constexpr (K::converts_chunks) {
    const Masks within{digits, 0, 0};
    const DigitsBefore b = DigitsBeforeOf(digits, 0);
    const std::uint64_t lasts = b.d1 & ~digits;
    const std::size_t numbers = PopCount(lasts);
    Carried nothing;
    const Conversion conversion = RouteOf<false>(within, b, nothing);
    if (conversion != Conversion::none && numbers <= std::size_t(out_end - out)) {
      bool converted = true;
      if (conversion == Conversion::short_numbers) {
        K::ShortNumbers(q - 1, lasts, out);
      } else if (conversion == Conversion::up_to_four) {
        K::UpToFourDigits(q - 1, lasts, numbers, out);
      } else {
        // Nine and ten digits as in the loop of up to ten digits when it meets many shorter
        // numbers: the kernels' conversion of up to ten digits here too made the AVX2 kernel's
        // outer loop keep a vector on the stack, which its build for Windows must not.
        K::UpToEightDigits(q - 1, lasts, numbers, out);
        if (conversion == Conversion::up_to_ten) {
          converted = AddHighDigits(q - 1, lasts, NineDigitNumbers(lasts, Carried{}, nothing), out);
        }
      }
      if (converted) {
        out += numbers;
        // The last cells of a row usually end in the chunk of its line feed.
        if (out == out_end) {
          q += HighestBit(lasts);
          return Stop::full;
        }
        digits = 0;
      }
    }
  }
  std::uint64_t firsts = digits & ~(digits << 1);
  std::uint64_t lasts = digits & ~(digits >> 1);
  for (; firsts; firsts &= firsts - 1, lasts &= lasts - 1) {
    const int first = LowestBit(firsts);
    const int last = LowestBit(lasts);
    // Up to eight digits as before the conversion of ten, which would cost the portable kernel's
    // numbers a comparison more. The longer ones' first digit is found from the last, which keeps
    // the shorter ones' from being worked out ahead of the test, an instruction more a number.
    const int length = last - first + 1;
    if (length <= 8) {
      *out = EightDigits(q + first, length);
    } else if (length > 10 || !TenDigits(q + last + 1 - length, length, *out)) {
      q += first;
      return Stop::exact;
    }
    if (++out == out_end) {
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
    if constexpr (K::converts_chunks) {
      static_assert(K::cells_past <= cells_slack, "a chunk's stores stay within the slack");
      // The loops hand chunks to each other for as long as one of them takes a chunk. The route
      // that the loop of short numbers stopped at says which loop to try next: asked first, the
      // loop of up to eight digits only stopped again at a chunk of up to ten digits, or of a
      // line end, which no loop takes. Those calls cost every line about a hundred instructions
      // with AVX2, 1% of a whole run on two- and three-digit numbers.
      for (;;) {
        Conversion at = Stream<K>(q, end, out, out_end);
        if (at == Conversion::none) break;
        const char* const from = q;
        if (at != Conversion::up_to_ten) at = K::template StreamLong<false>(q, end, out, out_end);
        if (at == Conversion::up_to_ten) at = K::template StreamLong<true>(q, end, out, out_end);
        if (at != Conversion::short_numbers || q == from) break;
      }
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

#endif  // KORIDOK_INTERNAL_KERNELS_SCAN_LOOP_H
