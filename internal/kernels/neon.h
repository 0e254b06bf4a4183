// The NEON kernel of ARM: a 64-byte chunk as four 16-byte vectors, its numbers converted at once,
// over the operations of neon_simd.h.
//
// The kernel's parts, for a file that has the NEON intrinsics or portable stand-ins of them and
// defines KORIDOK_KERNEL_NAMESPACE as the namespace that its copy of the parts goes in and
// KORIDOK_NEON as what compiles a function for NEON: the library compiles them for arm64, whose
// processors all have NEON, and for 32-bit ARM processors that have it (arm.cpp), and the tests
// again as plain code over SIMDe, so that the kernel is checked on any processor. The kernel's
// entry is declared in kernels.h.
#ifndef KORIDOK_INTERNAL_KERNELS_NEON_H
#define KORIDOK_INTERNAL_KERNELS_NEON_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "left_pack.h"
#include "neon_simd.h"
#include "nibble_classes.h"
#include "scan_loop.h"
#include "slot_numbers.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE {

// Each number of up to three digits gets its value at its last digit, in 16 bits, and eight byte
// positions at a time are packed to the front by a table lookup and widened to cells. Longer
// numbers each have the eight bytes that end at their last digit (four, where no number of the
// chunk is longer) loaded into a slot of their own, and are converted four at a time. NEON has no
// instruction that gathers a bit from each byte: each byte keeps the bit of its place in its group
// of eight, and pairwise additions sum the groups into bytes.
struct Neon {
  static constexpr bool converts_chunks = true;
  static constexpr bool own_short_loop = false;
  // A pack stores eight cells from where the one before ended, of which at most four can be
  // numbers, each a digit and a blank at least; longer numbers are stored four at a time.
  static constexpr std::size_t cells_past = 8;
  using Slots = SlotNumbers<neon>;

  // A vector of 0xff for each byte at `p` that is a digit; `value` gets the digit's value there
  // and 0 elsewhere.
  KORIDOK_NEON static uint8x16_t DigitBytes(const char* p, uint8x16_t& value) {
    const uint8x16_t x = neon::Sub(neon::Load(p), neon::Splat(first_digit));
    const uint8x16_t is_digit = neon::Below(x, neon::Splat(digit_values));
    value = neon::And(x, is_digit);
    return is_digit;
  }

  // The 64 bytes of four vectors of 0 or 0xff, as sums of four bytes' bits: byte j of the result
  // holds the bits of bytes 4j to 4j + 3.
  KORIDOK_NEON static uint8x16_t Quads(const uint8x16_t (&v)[4]) {
    static constexpr std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t w = neon::Load(weights);
    return neon::PairSums(neon::PairSums(neon::And(v[0], w), neon::And(v[1], w)),
                          neon::PairSums(neon::And(v[2], w), neon::And(v[3], w)));
  }

  // The two masks whose quads are `a` and `b`: one last pairwise addition sums each group of eight
  // bytes' bits into a byte, byte k of a mask for bytes 8k to 8k + 7.
  KORIDOK_NEON static void MasksOfQuads(uint8x16_t a, uint8x16_t b, std::uint64_t& mask_a,
                                        std::uint64_t& mask_b) {
    neon::Words(neon::PairSums(a, b), mask_a, mask_b);
  }

  // Each byte's classes as bits, from one lookup by its low four bits and one by its high four:
  // a byte is of the classes whose bit both lookups give, and none from 0x80 up, whose high four
  // bits find no bit. The lookups take fewer instructions than comparisons.
  KORIDOK_NEON static uint8x16_t Classes(uint8x16_t v) {
    const uint8x16_t low =
        neon::Lookup(neon::Load(nibble_classes.low), neon::And(v, neon::Splat(0x0f)));
    return neon::And(low, neon::Lookup(neon::Load(nibble_classes.high), neon::HighNibbles(v)));
  }

  // The digits and the stops share the last pairwise additions, which the streaming loops need
  // alone; the line feeds' are left to the compiler to drop there.
  KORIDOK_NEON static Masks Classify(const char* p) {
    uint8x16_t digits[4];
    uint8x16_t stops[4];
    uint8x16_t line_ends[4];
    for (int k = 0; k < 4; ++k) {
      const uint8x16_t v = neon::Load(p + 16 * k);
      const uint8x16_t c = Classes(v);
      digits[k] = neon::AnyBits(c, neon::Splat(char(1 << NibbleClasses::digit_bit)));
      stops[k] = neon::Equal(c, neon::Splat(0));
      line_ends[k] = neon::Equal(v, neon::Splat(line_feed));
    }
    Masks m{0, 0, 0};
    std::uint64_t unused = 0;
    MasksOfQuads(Quads(digits), Quads(stops), m.digits, m.stops);
    // g++ for arm64 moved the digit mask from its vector again for each of its five uses in the
    // loops, four instructions a chunk more.
    m.digits = InGeneralRegister(m.digits);
    const uint8x16_t line_end_quads = Quads(line_ends);
    MasksOfQuads(line_end_quads, line_end_quads, m.line_ends, unused);
    return m;
  }

  // Stores the eight 16-bit `values` that `mask` selects, as many as its low byte of `counts`, as
  // cells at `out`.
  KORIDOK_NEON static int* Pack(uint16x8_t values, std::uint64_t mask, std::uint64_t counts,
                                int* out) {
    const uint16x8_t packed = neon::Lookup(values, neon::Load(left_pack.of[mask & 0xff]));
    neon::Store(out, neon::WidenLow(packed));
    neon::Store(out + 4, neon::WidenHigh(packed));
    return out + (counts & 0xff);
  }

  // Stores the numbers of the 64 bytes at `p` whose last digits `lasts` selects. The digits before
  // each byte come from the bytes themselves, loaded one and two bytes back, which is cheaper than
  // turning masks into bytes.
  KORIDOK_NEON static void ShortNumbers(const char* p, std::uint64_t lasts, int* out) {
    // How many numbers each eight bytes hold, counted for the chunk at once: looked up by each
    // eight's mask, the count cost two instructions more an eight for its address.
    const std::uint64_t counts = neon::BitCountsOfBytes(lasts);
    for (int k = 0; k < 4; ++k) {
      const char* h = p + 16 * k;
      // The ones count only at a number's last digit, which is a digit. The digits one and two
      // bytes before each byte count where they belong to its number.
      const uint8x16_t ones = neon::Sub(neon::Load(h), neon::Splat(first_digit));
      uint8x16_t tens;
      uint8x16_t hundreds;
      const uint8x16_t tens_digit = DigitBytes(h - 1, tens);
      DigitBytes(h - 2, hundreds);
      hundreds = neon::And(hundreds, tens_digit);
      // Ones and tens fit a byte; the hundreds are added in 16 bits.
      const uint8x16_t low = neon::AddProducts(ones, tens, neon::Splat(10));
      const uint16x8_t first = neon::WidenLowAddProducts(low, hundreds, neon::Splat(100));
      const uint16x8_t second = neon::WidenHighAddProducts(low, hundreds, neon::Splat(100));
      const std::uint64_t m = lasts >> (16 * k);
      const std::uint64_t c = counts >> (16 * k);
      out = Pack(first, m, c, out);
      out = Pack(second, m >> 8, c >> 8, out);
    }
  }

  // The first of the `width` bytes that end at the next number's last digit, and that number
  // taken off `ends`, a mask of last digits whose bit 63 - i stands for byte p + i: ARM counts
  // leading zeros in one instruction, and trailing ones in two. Past the last number, the bytes
  // that end at p + 63, whose value is slack.
  KORIDOK_NEON static const char* NextSlot(const char* p, std::uint64_t& ends, int width) {
    const int i = __builtin_clzll(ends | 1);
    ends &= ~(std::uint64_t{1} << 63 >> i);
    return p + i + 1 - width;
  }

  // The four bytes at `p` as a 32-bit lane holds them.
  KORIDOK_NEON static std::uint32_t Word(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }

  // Numbers of up to four digits, four at a time, each in a 32-bit lane from the start.
  KORIDOK_NEON static void UpToFourDigits(const char* p, std::uint64_t lasts, std::size_t count,
                                          int* out) {
    std::uint64_t ends = neon::ReverseBits(lasts);
    for (std::size_t k = 0; k < count; k += 4) {
      const std::uint32_t a = Word(NextSlot(p, ends, 4));
      const std::uint32_t b = Word(NextSlot(p, ends, 4));
      const std::uint32_t c = Word(NextSlot(p, ends, 4));
      const uint32x4_t slots = neon::Lanes(a, b, c, Word(NextSlot(p, ends, 4)));
      neon::Store(out + k, Slots::FourDigitValues(Slots::NumberDigits<4>(neon::AsBytes(slots))));
    }
  }

  // The next two numbers, each as its first four digits times 10000 and its last four digits.
  KORIDOK_NEON static uint32x4_t NextTwoUpToEightDigits(const char* p, std::uint64_t& ends) {
    const char* first = NextSlot(p, ends, 8);
    const uint8x16_t slots = neon::Load(first, NextSlot(p, ends, 8));
    static constexpr std::uint32_t ten_thousands[4] = {10000, 1, 10000, 1};
    return neon::Multiply(Slots::FourDigitValues(Slots::NumberDigits<8>(slots)),
                          neon::Load32(ten_thousands));
  }

  // Numbers of up to eight digits, four at a time.
  KORIDOK_NEON static void UpToEightDigits(const char* p, std::uint64_t lasts, std::size_t count,
                                           int* out) {
    std::uint64_t ends = neon::ReverseBits(lasts);
    for (std::size_t k = 0; k < count; k += 4) {
      const uint32x4_t first = NextTwoUpToEightDigits(p, ends);
      neon::Store(out + k, neon::PairSums(first, NextTwoUpToEightDigits(p, ends)));
    }
  }

  // The constants of the conversion of up to ten digits. Read through a pointer the compiler does
  // not see into, they are read once a chunk: g++ for arm64 built the address of each again and
  // loaded it for every four numbers, two instructions each, in a loop short of registers, which
  // cost nine- and ten-digit numbers 3 and 4% more instructions.
  struct TenDigitConstants {
    std::uint8_t tens[16];
    std::uint16_t hundreds[8];
    // The second of the four values of four digits holds the digits before the last eight, at
    // most 99, which count as at most 22 times 10^8: that keeps the sum below 2^32 and past
    // INT_MAX exactly when the number is. The first is 0.
    std::uint32_t limits[4];
    std::uint32_t weights[4];
  };
  static constexpr TenDigitConstants ten_digit_constants = {
      {10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1},
      {100, 1, 100, 1, 100, 1, 100, 1},
      {0, 22, ~0u, ~0u},
      {0, 100000000, 10000, 1}};
  struct TenDigitWeights {
    uint8x16_t tens;
    uint16x8_t hundreds;
    uint32x4_t limits, weights;
  };

  // The next number of up to ten digits, from the sixteen bytes that end at its last digit, as
  // four values of four digits weighed, which then add up to it.
  KORIDOK_NEON static uint32x4_t NextUpToTenDigits(const char* p, std::uint64_t& ends,
                                                   const TenDigitWeights& w) {
    const uint32x4_t parts = Slots::FourDigitValues(
        Slots::NumberDigits<16>(neon::Load(NextSlot(p, ends, 16))), w.tens, w.hundreds);
    return neon::Multiply(neon::Min(parts, w.limits), w.weights);
  }

  // Numbers of up to ten digits, four at a time, and the last one or two as two; false if one is
  // past INT_MAX, which the sign of its sum tells. Nine- and ten-digit numbers come six or seven
  // and five or six to a chunk: the last two alone cost the two that are not there no conversion.
  KORIDOK_NEON static bool UpToTenDigits(const char* p, std::uint64_t lasts, std::uint64_t,
                                         std::size_t count, int* out) {
    const TenDigitConstants* constants = Unseen(&ten_digit_constants);
    const TenDigitWeights w{neon::Load(constants->tens), neon::Load16(constants->hundreds),
                            neon::Load32(constants->limits), neon::Load32(constants->weights)};
    std::uint64_t ends = neon::ReverseBits(lasts);
    uint32x4_t past = neon::Splat32(0);
    std::size_t k = 0;
    for (; k + 2 < count; k += 4) {
      const uint32x4_t a = NextUpToTenDigits(p, ends, w);
      const uint32x4_t b = NextUpToTenDigits(p, ends, w);
      const uint32x4_t c = NextUpToTenDigits(p, ends, w);
      const uint32x4_t values =
          neon::PairSums(neon::PairSums(a, b), neon::PairSums(c, NextUpToTenDigits(p, ends, w)));
      past = neon::Or(past, values);
      neon::Store(out + k, values);
    }
    if (k < count) {
      const uint32x4_t a = NextUpToTenDigits(p, ends, w);
      const uint32x4_t ab = neon::PairSums(a, NextUpToTenDigits(p, ends, w));
      // Numbers (0, 1, 0, 1).
      const uint32x4_t values = neon::PairSums(ab, ab);
      past = neon::Or(past, values);
      neon::Store(out + k, values);
    }
    return !neon::AnyTopBit(past);
  }

  template <bool tens>
  __attribute__((noinline, flatten)) KORIDOK_NEON static Conversion StreamLong(const char*& q,
                                                                               const char* end,
                                                                               int*& out,
                                                                               int* out_end) {
    return StreamLongNumbers<Neon, tens>(q, end, out, out_end);
  }

  __attribute__((noinline, flatten)) KORIDOK_NEON static Conversion StreamMostlyShort(
      const char*& q, const char* end, int*& out, int* out_end) {
    return StreamShortNumbers<Neon, true>(q, end, out, out_end);
  }
};

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_NEON_H
