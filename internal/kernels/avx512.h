// The AVX-512 kernel: the whole chunk at once, its numbers converted at once, with a streaming loop
// of its own, over the operations of avx512_simd.h.
//
// The kernel's parts, for a file that has the x86 intrinsics or portable stand-ins of them and
// defines KORIDOK_KERNEL_NAMESPACE as the namespace that its copy of the parts goes in and
// KORIDOK_AVX512 as what compiles a function for AVX-512: the library compiles them for the
// processors that have AVX-512 (x86.cpp), and the tests again as plain code over SIMDe, so that the
// kernel is checked on any processor. The kernel's entry is declared in kernels.h.
#ifndef KORIDOK_INTERNAL_KERNELS_AVX512_H
#define KORIDOK_INTERNAL_KERNELS_AVX512_H

#include <cstddef>
#include <cstdint>

#include "avx512_simd.h"
#include "scan_loop.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE {

// For a byte permutation of two vectors: bytes 2k and 2k + 1 take byte n of the first and of the
// second, the pair of number n. The numbers are laid out so that widening the low and the high
// four 16-bit lanes of each 128-bit lane, which crosses no lane, gives numbers 0 to 15 and 16 to 31
// in order: lane j holds numbers 4j to 4j + 3, then 16 + 4j to 16 + 4j + 3.
struct Interleave {
  alignas(64) unsigned char of[64];
  constexpr Interleave() : of() {
    for (int k = 0; k < 32; ++k) {
      const int lane = k / 8;
      const int i = k % 8;
      const int n = i < 4 ? 4 * lane + i : 16 + 4 * lane + i - 4;
      of[2 * k] = static_cast<unsigned char>(n);
      of[2 * k + 1] = static_cast<unsigned char>(64 + n);
    }
  }
};
inline constexpr Interleave interleave;

// For gathering numbers eight bytes each, eight to a vector, a 64-bit lane each: the positions of
// a chunk's bytes; for byte j of a vector, the number it is of, j / 8 of the first eight or of the
// eight after the first sixteen, and its byte of the eight, the number's last digit in the highest
// byte of the 64-bit lane whichever order the processor keeps a lane's bytes in. And the numbers of
// two such vectors whose 32-bit lanes narrow into one vector of 16-bit lanes, which takes two
// 64-bit lanes of the first vector, then two of the second, in each 128-bit lane: lane s of the
// first holds number 4 (s / 2) + s % 2 of sixteen, lane s of the second the number two after it.
// And ten times each digit, in each 128-bit lane for a lookup, 30 for those from 3 up.
struct LaneTables {
  alignas(64) unsigned char positions[64];
  alignas(64) unsigned char numbers[2][64];
  alignas(64) unsigned char bytes[64];
  alignas(64) unsigned char paired[2][2][64];
  alignas(64) unsigned char capped_tens[64];
  constexpr LaneTables() : positions(), numbers(), bytes(), paired(), capped_tens() {
    for (int j = 0; j < 64; ++j) {
      positions[j] = static_cast<unsigned char>(j);
      for (int k = 0; k < 2; ++k) numbers[k][j] = static_cast<unsigned char>(16 * k + j / 8);
      bytes[j] = static_cast<unsigned char>(big_endian ? 7 - j % 8 : j % 8);
      const int s = j / 8;
      for (int k = 0; k < 2; ++k) {
        for (int v = 0; v < 2; ++v) {
          paired[k][v][j] = static_cast<unsigned char>(16 * k + 4 * (s / 2) + s % 2 + 2 * v);
        }
      }
      const int digit = j % 16;
      capped_tens[j] = static_cast<unsigned char>(digit < 3 ? 10 * digit : digit < 10 ? 30 : 0);
    }
  }
};
inline constexpr LaneTables lane_tables;

// The whole chunk at once, with 64-bit masks. The digits one, two and three bytes before each
// byte are its tens, hundreds and thousands where they belong to its number; at the bytes of the
// numbers' last digits, the values of two digits each are compressed to the front, paired and
// weighed into up to 32 16-bit values of four digits, and widened to cells. Numbers of up to four
// digits cost by the chunk; longer ones by each eight numbers, gathered a lane each.
struct Avx512 {
  static constexpr bool converts_chunks = true;
  static constexpr bool own_short_loop = true;
  // Cells a chunk may write past its last number: its values are stored sixteen cells at a time,
  // two stores whatever the count, however few numbers the chunk holds.
  static constexpr std::size_t cells_past = 32;

  KORIDOK_AVX512 static Masks Classify(const char* p) {
    const avx512::Vector v = avx512::Load(p);
    const std::uint64_t digits =
        avx512::Below(avx512::Sub(v, avx512::Splat(first_digit)), avx512::Splat(digit_values));
    const std::uint64_t line_ends = avx512::Equal(v, avx512::Splat(line_feed));
    const std::uint64_t whitespace =
        avx512::Below(avx512::Sub(v, avx512::Splat(first_control_space)),
                      avx512::Splat(control_spaces)) |
        avx512::Equal(v, avx512::Splat(space));
    return {digits, line_ends, ~(digits | whitespace) | line_ends};
  }

  // Each byte at `p` less '0' into `value`, and the mask of the bytes where that is a digit.
  KORIDOK_AVX512 static std::uint64_t DigitMask(const char* p, avx512::Vector& value) {
    value = avx512::Sub(avx512::Load(p), avx512::Splat(first_digit));
    return avx512::Below(value, avx512::Splat(digit_values));
  }

  // `ones` + 10 `tens`, byte by byte, for digits: shifting 16-bit lanes multiplies the tens by 8
  // and 2 without a carry from one byte into the next, since no digit exceeds 9.
  KORIDOK_AVX512 static avx512::Vector PlusTenfold(avx512::Vector ones, avx512::Vector tens) {
    return avx512::Add(
        ones, avx512::Add(avx512::ShiftWordsLeft<3>(tens), avx512::ShiftWordsLeft<1>(tens)));
  }

  // The 16-bit values `low` + 100 `high` of the bytes that `lasts` selects, each below 100, laid
  // out as `interleave` says.
  KORIDOK_AVX512 static avx512::Vector Values(avx512::Vector low, avx512::Vector high,
                                              std::uint64_t lasts) {
    const avx512::Vector pairs =
        avx512::Permute(avx512::Compress(lasts, low), avx512::LoadAligned(interleave.of),
                        avx512::Compress(lasts, high));
    return avx512::MultiplyAddBytes(pairs, avx512::BytePairs<1, 100>());
  }

  // Stores as cells the values `low` + 100 `high` of the bytes that `lasts` selects. A chunk holds
  // at most 32 numbers; the cells past them are slack.
  KORIDOK_AVX512 static void Convert(avx512::Vector low, avx512::Vector high, std::uint64_t lasts,
                                     int* out) {
    const avx512::Vector values = Values(low, high, lasts);
    avx512::Store(out, avx512::WidenLowWords(values));
    avx512::Store(out + 16, avx512::WidenHighWords(values));
  }

  // The digits one to `Back` bytes before each byte of the 64 at `p`, digit[k] for k bytes back,
  // each 0 where it is no digit of the number that ends at the byte; digit[0] is the byte's own.
  template <int Back>
  KORIDOK_AVX512 static void DigitsBack(const char* p, avx512::Vector (&digit)[Back + 1]) {
    DigitMask(p, digit[0]);
    std::uint64_t run = ~std::uint64_t{0};
    for (int k = 1; k <= Back; ++k) {
      run &= DigitMask(p - k, digit[k]);
      digit[k] = avx512::KeepWhere(run, digit[k]);
    }
  }

  // The tens and hundreds come from the bytes before each byte, as in the streaming loop.
  KORIDOK_AVX512 static void ShortNumbers(const char* p, std::uint64_t lasts, int* out) {
    avx512::Vector digit[3];
    DigitsBack<2>(p, digit);
    Convert(PlusTenfold(digit[0], digit[1]), digit[2], lasts, out);
  }

  // Four-digit numbers too take the whole chunk at once, at a cost by the chunk rather than by the
  // number: on an AMD EPYC (Zen 5), 60% faster than loading each number's slot from a general
  // register as the AVX2 kernel does. Gathering each number's bytes by a byte permutation of the
  // chunk from the compressed positions of the last digits, sixteen numbers of four bytes to a
  // vector, measured 25% slower on the same processor: clearing the bytes before each number's
  // first digit, from the gathered digit masks in general registers, cost more than the loads it
  // saved.
  KORIDOK_AVX512 static void UpToFourDigits(const char* p, std::uint64_t lasts, std::size_t,
                                            int* out) {
    avx512::Vector digit[4];
    DigitsBack<3>(p, digit);
    Convert(PlusTenfold(digit[0], digit[1]), PlusTenfold(digit[2], digit[3]), lasts, out);
  }

  // Byte p + i as entry i + 7 of the two tables `low` and `high`, from seven bytes before `p` to
  // 64 after it: a digit as 118 to 127, anything else as 255, so that the top bit marks what is
  // no digit; and the positions of the last digits that `lasts` selects, in order, in `ends`.
  static constexpr char digit_offset = 118;
  struct Tables {
    avx512::Vector low, high, ends;
  };
  // A digit of `bytes` as 118 to 127, anything else as 255.
  KORIDOK_AVX512 static avx512::Vector TableOf(avx512::Vector bytes) {
    return avx512::AddSaturated(avx512::Sub(bytes, avx512::Splat(first_digit)),
                                avx512::Splat(digit_offset));
  }
  KORIDOK_AVX512 static Tables TablesOf(const char* p, std::uint64_t lasts) {
    return {TableOf(avx512::Load(p - 7)), TableOf(avx512::LoadEight(p + 57)),
            avx512::Compress(lasts, avx512::LoadAligned(lane_tables.positions))};
  }

  // For the eight numbers that `numbers` names, each 64-bit lane's bytes the position of the
  // number's last digit.
  KORIDOK_AVX512 static avx512::Vector LastDigits(const Tables& t, const unsigned char* numbers) {
    return avx512::Permute(t.ends, avx512::LoadAligned(numbers));
  }

  // For the numbers of `at`, a 64-bit lane each: the values of the first and of the last four of
  // the eight bytes that end at the number's last digit, in the lane's 32-bit halves. The highest
  // byte of the lane that is no digit, whose top bit the leading zeros find, and every byte below
  // it are shifted out and back as zeros. For 12345 after "9 ", ending at p + i, the lane takes
  // entries i to i + 7, the bytes " 9 12345": 255, 127, 255, 119 to 123, the first lowest. The top
  // bit of the second 255 is bit 23: the cut is 24 bits, which leaves 0, 0, 0 and 119 to 123; less
  // the offset, 0, 0, 0 and 1 to 5, whose fours are 1 and 2345.
  KORIDOK_AVX512 static avx512::Vector Halves(const Tables& t, avx512::Vector at) {
    // Byte j: the entry of byte j % 8 of the eight that end at the lane's last digit, counted
    // from the first of them, or from the last on a big-endian processor.
    const avx512::Vector window =
        avx512::Permute(t.low, avx512::Add(at, avx512::LoadAligned(lane_tables.bytes)), t.high);
    const avx512::Vector cut = avx512::Sub64(
        avx512::Int64s(64), avx512::LeadingZeros64(avx512::And(window, avx512::Splat(char(0x80)))));
    const avx512::Vector digits = avx512::SubSaturated(
        avx512::ShiftLeft64(avx512::ShiftRight64(window, cut), cut), avx512::Splat(digit_offset));
    return avx512::MultiplyAddWords(
        avx512::MultiplyAddBytes(
            digits, big_endian ? avx512::BytePairs<1, 10>() : avx512::BytePairs<10, 1>()),
        big_endian ? avx512::WordPairs<1, 100>() : avx512::WordPairs<100, 1>());
  }

  // Each lane's halves weighed and added, in its low 32 bits.
  KORIDOK_AVX512 static avx512::Vector EightDigitValues(avx512::Vector halves) {
    const avx512::Vector weighed = avx512::MultiplyInt32s(
        halves, big_endian ? avx512::Int32Pairs<1, 10000>() : avx512::Int32Pairs<10000, 1>());
    return avx512::Add64(weighed, avx512::ShiftRight64<32>(weighed));
  }

  // Numbers 16k to 16k + 7, narrowed to cells.
  KORIDOK_AVX512 static void EightNumbers(const Tables& t, int k, int* out) {
    KORIDOK_LANES(8);
    avx512::StoreLowHalves(out, EightDigitValues(Halves(t, LastDigits(t, lane_tables.numbers[k]))));
  }

  // Numbers 16k to 16k + 15: the halves of two vectors of eight, each below 10000, narrowed into
  // 16-bit pairs of one vector, which a single multiply-add weighs into sixteen cells, in the
  // order that `lane_tables.paired` gathers them in. On five- and six-digit numbers, 10% faster
  // than narrowing the 64-bit lanes of each vector, on an AMD EPYC (Zen 5).
  KORIDOK_AVX512 static void SixteenNumbers(const Tables& t, int k, int* out) {
    KORIDOK_LANES(16);
    avx512::Store(out,
                  avx512::MultiplyAddWords(
                      avx512::NarrowInt32s(Halves(t, LastDigits(t, lane_tables.paired[k][0])),
                                           Halves(t, LastDigits(t, lane_tables.paired[k][1]))),
                      big_endian ? avx512::WordPairs<1, 10000>() : avx512::WordPairs<10000, 1>()));
  }

  // Longer numbers take a 64-bit lane each, eight numbers to a vector: the eight bytes that end at
  // the number's last digit, gathered from the chunk by a byte permutation, with the last digit in
  // the lane's highest byte. The highest byte that is no digit, which the lane's leading zeros
  // find, goes with every byte below it, shifted out of the lane and back as zeros, all within
  // vector registers; multiply-adds weigh the rest. On an AMD EPYC (Zen 5), 40% faster on
  // eight-digit numbers than taking the digits up to seven bytes before every byte of the chunk,
  // and 9% faster on five and six digits, where a chunk holds two vectors of numbers. Sixteen
  // numbers of four bytes to a vector, the four before them in a second vector, measured 6%
  // faster on five and six digits but 6% and 15% slower on four and eight.
  KORIDOK_AVX512 static void UpToEightDigits(const char* p, std::uint64_t lasts, std::size_t count,
                                             int* out) {
    KORIDOK_CONVERTING(count);
    if (count > 8) return ManyNumbers(p, lasts, count, out);
    EightNumbers(TablesOf(p, lasts), 0, out);
  }

  // Chunks of more than eight numbers, as five- and six-digit numbers fill, in a function of their
  // own: inlined, the streaming loop of longer numbers no longer kept its constants in registers,
  // and four- and eight-digit numbers were 10% and 8% slower. A chunk holds at most 32 numbers.
  __attribute__((noinline)) KORIDOK_AVX512 static void ManyNumbers(const char* p,
                                                                   std::uint64_t lasts,
                                                                   std::size_t count, int* out) {
    const Tables t = TablesOf(p, lasts);
    SixteenNumbers(t, 0, out);
    if (count <= 16) return;
    if (count <= 24) return EightNumbers(t, 1, out + 16);
    SixteenNumbers(t, 1, out + 16);
  }

  // The streaming loop of short numbers that the other kernels take from scan_loop.h, with the
  // masks of the bytes one, two and three before each byte taken from comparisons of their own:
  // they are loaded anyway, and comparing them costs less than carrying the digits of the chunk
  // before through shifts and moves between registers. Combining the masks with the mask
  // registers' own instructions, which saves the moves, measured slower still. Returns the route of
  // the chunk it stopped at, as StreamShortNumbers does, without what the chunk before carried:
  // the loop that takes it sees it again.
  KORIDOK_AVX512 static Conversion Stream(const char*& q, const char* end, int*& out,
                                          int* out_end) {
    const char* const start = q;
    // Bit i stands for byte i - 1. The byte before the first chunk may end a number already read.
    std::uint64_t taken = ~std::uint64_t{1};
    // Unrolled twice, the loop made the scan alone 10% faster on an AMD EPYC; four times, no
    // faster. The AVX2 loop gained nothing from it.
#pragma GCC unroll 2
    while (std::size_t(end - q) >= chunk) {
      const Masks m = Classify(q);
      avx512::Vector ones, tens, hundreds;
      const std::uint64_t d1 = DigitMask(q - 1, ones);
      const std::uint64_t d2 = DigitMask(q - 2, tens);
      const std::uint64_t d3 = DigitMask(q - 3, hundreds);
      const std::uint64_t lasts = d1 & ~m.digits & taken;
      const std::size_t numbers = PopCount(lasts);
      Carried carried;
      if (RouteOf<true, false>(m, {d1, d2, d3}, carried) != Conversion::short_numbers ||
          numbers > std::size_t(out_end - out)) {
        break;
      }
      Convert(PlusTenfold(ones, avx512::KeepWhere(d2, tens)), avx512::KeepWhere(d2 & d3, hundreds),
              lasts, out);
      out += numbers;
      q += chunk;
      taken = ~std::uint64_t{0};
      KORIDOK_CHUNK_TAKEN(Place::kernel_short_numbers);
    }
    // The route of the chunk it stopped at, found again out of the loop: found in it, the loop of
    // short numbers ran 7% slower on an AMD EPYC (Zen 5).
    Conversion stopped_at = Conversion::none;
    if (std::size_t(end - q) >= chunk) {
      avx512::Vector unused;
      Carried carried;
      stopped_at = RouteOf<true>(
          Classify(q),
          {DigitMask(q - 1, unused), DigitMask(q - 2, unused), DigitMask(q - 3, unused)}, carried);
    }
    if (q != start) LeaveLastNumber(q, Classify(q - chunk).digits);
    return stopped_at;
  }

  __attribute__((noinline, flatten)) KORIDOK_AVX512 static Conversion StreamMostlyShort(
      const char*& q, const char* end, int*& out, int* out_end) {
    return StreamShortNumbers<Avx512, true>(q, end, out, out_end);
  }

  // Numbers of up to ten digits, at most eight, which the loop of up to ten digits gives this
  // conversion, those of nine and ten ending at the bytes that `nines` selects: each number's last
  // eight digits as those of numbers of up to eight digits are converted, and the one or two before
  // them for the whole chunk at once, as the short numbers' digits are. Every byte where nine
  // digits end takes the digit eight bytes before it, and where ten end, ten times the one nine
  // before; each lane takes the byte of its number's last digit. For 2147483647 ending at p + i,
  // the lane of the last eight holds 47483647, and byte i of the digits before them 1 + 10 * 2:
  // 21 * 10^8 + 47483647. A tens digit from 3 up counts as 30: the sum stays below 2^32 and is past
  // INT_MAX exactly when the number is, which bit 31 of every sum tells; false if one is.
  KORIDOK_AVX512 static bool UpToTenDigits(const char* p, std::uint64_t lasts, std::uint64_t nines,
                                           std::size_t, int* out) {
    const Tables t = TablesOf(p, lasts);
    const avx512::Vector at = LastDigits(t, lane_tables.numbers[0]);
    avx512::Vector ninth, tenth;
    DigitMask(p - 8, ninth);
    const std::uint64_t tens = nines & DigitMask(p - 9, tenth);
    const avx512::Vector high =
        avx512::Add(avx512::KeepWhere(nines, ninth),
                    avx512::LookupWhere(tens, avx512::LoadAligned(lane_tables.capped_tens), tenth));
    const avx512::Vector sums = avx512::Add64(
        EightDigitValues(Halves(t, at)),
        avx512::MultiplyInt32s(avx512::ByteOfEach64(high, at), avx512::Int64s(100000000)));
    const avx512::Cells cells = avx512::LowHalves(sums);
    avx512::Store(out, cells);
    return !avx512::AnyTopBit(cells);
  }

  template <bool tens>
  __attribute__((noinline, flatten)) KORIDOK_AVX512 static Conversion StreamLong(const char*& q,
                                                                                 const char* end,
                                                                                 int*& out,
                                                                                 int* out_end) {
    return StreamLongNumbers<Avx512, tens>(q, end, out, out_end);
  }
};

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_AVX512_H
