// The AVX2 kernel: a 64-byte chunk as two 32-byte halves, its numbers converted at once, over the
// operations of avx2_simd.h.
//
// The kernel's parts, for a file that has the x86 intrinsics or portable stand-ins of them and
// defines KORIDOK_KERNEL_NAMESPACE as the namespace that its copy of the parts goes in and
// KORIDOK_AVX2 as what compiles a function for AVX2: the library compiles them for the processors
// that have AVX2 (x86.cpp), and the tests again as plain code over SIMDe, so that the kernel is
// checked on any processor. The kernel's entry is declared in kernels.h.
#ifndef KORIDOK_INTERNAL_KERNELS_AVX2_H
#define KORIDOK_INTERNAL_KERNELS_AVX2_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "avx2_simd.h"
#include "left_pack.h"
#include "nibble_classes.h"
#include "scan_loop.h"
#include "slot_numbers.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE {

// A chunk is two halves of 32 bytes; each number of up to three digits gets its value at its last
// digit, in 16 bits, and eight byte positions at a time are packed to the front by a shuffle from
// a table and widened to cells. Longer numbers each have the four or eight bytes that end at their
// last digit loaded into a slot of their own, and are converted eight or four at a time.
struct Avx2 {
  static constexpr bool converts_chunks = true;
  static constexpr bool own_short_loop = false;
  // A pack stores eight cells from where the one before ended, of which at most four can be
  // numbers, each a digit and a blank at least; longer numbers are stored eight or four at a time.
  static constexpr std::size_t cells_past = 8;
  using Slots = SlotNumbers<avx2>;

  // A vector of 0xff for each byte at `p` that is no digit, which AVX2 compares for in fewer
  // instructions than for a digit; `value` gets the digit's value there and 0 elsewhere.
  KORIDOK_AVX2 static avx2::Vector NonDigitBytes(const char* p, avx2::Vector& value) {
    const avx2::Vector x = avx2::Sub(avx2::Load(p), avx2::Splat(first_digit));
    const avx2::Vector not_digit = avx2::AtLeast(x, avx2::Splat(digit_values));
    value = avx2::AndNot(x, not_digit);
    return not_digit;
  }

  // Each byte's classes as bits, from one lookup by its low four bits and one by its high four: a
  // byte is of the classes whose bit both lookups give. The low four bits pick 0 for a byte from
  // 0x80 up, for which the lookup gives 0; the lookups take fewer instructions and fewer
  // registers than comparisons.
  KORIDOK_AVX2 static avx2::Vector Classes(avx2::Vector v) {
    return avx2::And(avx2::Lookup(nibble_classes.low, v),
                     avx2::Lookup(nibble_classes.high, avx2::HighNibbles(v)));
  }

  // The streaming loops take the digits and the stops alone; the line feeds are left to the
  // compiler to drop there.
  KORIDOK_AVX2 static Masks Classify(const char* p) {
    Masks m{0, 0, 0};
    for (int half = 0; half < 2; ++half) {
      const avx2::Vector v = avx2::Load(p + 32 * half);
      const avx2::Vector c = Classes(v);
      const auto shift = 32 * half;
      static_assert(NibbleClasses::digit_bit == 7, "the byte mask reads the digit's bit");
      m.digits |= avx2::TopBits(c) << shift;
      m.line_ends |= avx2::TopBits(avx2::Equal(v, avx2::Splat(line_feed))) << shift;
      m.stops |= avx2::TopBits(avx2::Equal(c, avx2::Zero())) << shift;
    }
    return m;
  }

  // Stores the eight 16-bit `values` that `mask` selects as cells at `out`.
  KORIDOK_AVX2 static int* Pack(avx2::Half values, std::uint64_t mask, int* out) {
    const unsigned selected = unsigned(mask & 0xff);
    avx2::Store(out, avx2::Widen(avx2::Lookup(values, avx2::LoadHalf(left_pack.of[selected]))));
    // Counted in the offset of its shuffle, which holds the mask's bits moved up, rather than in
    // the mask, the count needs no copy of the mask: with AVX2, two- and three-digit numbers
    // cost 6% fewer instructions.
    return out + PopCount(std::uint64_t{selected} * sizeof left_pack.of[0]);
  }

  // Stores the numbers of the 64 bytes at `p` whose last digits `lasts` selects. The digits before
  // each byte come from the bytes themselves, which is cheaper here than turning masks into bytes.
  KORIDOK_AVX2 static void ShortNumbers(const char* p, std::uint64_t lasts, int* out) {
    // Each byte's 16-bit value is ones + 10 tens + 100 hundreds, as pairs (ones + 10 tens,
    // hundreds) weighed by (1, 100).
    const avx2::Vector weights = avx2::BytePairs<1, 100>();
    const avx2::Vector ten_times =
        avx2::EachLane<0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0>();
    for (int half = 0; half < 2; ++half) {
      const char* h = p + 32 * half;
      // The ones count only at a number's last digit, which is a digit. The digits one and two
      // bytes before each byte count where they belong to its number; a number running on from the
      // chunk before has its first digits in the bytes before this one.
      const avx2::Vector ones = avx2::Sub(avx2::Load(h), avx2::Splat(first_digit));
      avx2::Vector tens, hundreds;
      const avx2::Vector tens_not_digit = NonDigitBytes(h - 1, tens);
      NonDigitBytes(h - 2, hundreds);
      hundreds = avx2::AndNot(hundreds, tens_not_digit);
      const avx2::Vector low = avx2::Add(ones, avx2::Lookup(ten_times, tens));
      // In each 128-bit lane, interleaving takes eight byte positions: a holds positions 0 to 7
      // and 16 to 23 of the half, b positions 8 to 15 and 24 to 31.
      const avx2::Vector a = avx2::MultiplyAddBytes(avx2::InterleaveLow(low, hundreds), weights);
      const avx2::Vector b = avx2::MultiplyAddBytes(avx2::InterleaveHigh(low, hundreds), weights);
      const std::uint64_t m = lasts >> (32 * half);
      out = Pack(avx2::LowHalf(a), m, out);
      out = Pack(avx2::LowHalf(b), m >> 8, out);
      out = Pack(avx2::HighHalf(a), m >> 16, out);
      out = Pack(avx2::HighHalf(b), m >> 24, out);
    }
  }

  // The `Word` of bytes at `p` that ends at the next number's last digit that `lasts` selects,
  // which is then taken off. Past the last number, the bytes that end at p + 64, whose value is
  // slack: the count of trailing zeros of 0 is 64.
  template <class Word>
  KORIDOK_AVX2 static Word NextSlot(const char* p, std::uint64_t& lasts) {
    Word slot;
    std::memcpy(&slot, p + avx2::TrailingZeros(lasts) + 1 - sizeof slot, sizeof slot);
    lasts &= lasts - 1;
    return slot;
  }

  // The next four numbers' slots of four bytes, for numbers of up to four digits.
  KORIDOK_AVX2 static avx2::Half FourSlotsOfFour(const char* p, std::uint64_t& lasts) {
    const int a = NextSlot<int>(p, lasts);
    const int b = NextSlot<int>(p, lasts);
    const int c = NextSlot<int>(p, lasts);
    return avx2::Lanes(a, b, c, NextSlot<int>(p, lasts));
  }

  // The next two numbers' slots of eight bytes.
  KORIDOK_AVX2 static avx2::Half TwoSlotsOfEight(const char* p, std::uint64_t& lasts) {
    const long long first = NextSlot<long long>(p, lasts);
    return avx2::Lanes(first, NextSlot<long long>(p, lasts));
  }

  // Numbers of up to four digits, eight at a time, each in a 32-bit lane from the start.
  KORIDOK_AVX2 static void UpToFourDigits(const char* p, std::uint64_t lasts, std::size_t count,
                                          int* out) {
    for (std::size_t k = 0; k < count; k += 8) {
      const avx2::Half low = FourSlotsOfFour(p, lasts);
      const avx2::Vector slots = avx2::Join(low, FourSlotsOfFour(p, lasts));
      avx2::Store(out + k, Slots::FourDigitValues(Slots::NumberDigits<4>(slots)));
    }
  }

  // Numbers of up to eight digits, four at a time, each as its first and last four digits, which
  // one more multiplication joins. Packed with themselves, numbers 0 and 1 come out in the first
  // 128-bit lane, 2 and 3 in the second. One loop of fours, rather than eights and a last four,
  // keeps its constants in registers.
  KORIDOK_AVX2 static void UpToEightDigits(const char* p, std::uint64_t lasts, std::size_t count,
                                           int* out) {
    for (std::size_t k = 0; k < count; k += 4) {
      const avx2::Half n01 = TwoSlotsOfEight(p, lasts);
      const avx2::Vector slots = avx2::Join(n01, TwoSlotsOfEight(p, lasts));
      const avx2::Vector fours = Slots::FourDigitValues(Slots::NumberDigits<8>(slots));
      const avx2::Vector values =
          avx2::MultiplyAddWords(avx2::PackWords(fours, fours), avx2::WordPairs<10000, 1>());
      avx2::StoreHalf(out + k, avx2::FirstOfEachLane(values));
    }
  }

  // The next two numbers' slots of sixteen bytes, one to a 128-bit lane.
  KORIDOK_AVX2 static avx2::Vector TwoSlotsOfSixteen(const char* p, std::uint64_t& lasts) {
    const avx2::Half first = NextSlot<avx2::Half>(p, lasts);
    return avx2::Join(first, NextSlot<avx2::Half>(p, lasts));
  }

  // Each number of the two in `slots`, one to a 128-bit lane, from the sixteen bytes that end at
  // its last digit, as its digits before the last eight and its last eight, together with those
  // of the two in `more`: (0, 2) as 32-bit lanes of the first 128-bit lane, (1, 3) of the second.
  // The digits before the last eight, at most 99, count as at most 22 times 10^8, which keeps the
  // sum below 2^32 and past INT_MAX exactly when the number is: the sign of every sum tells.
  KORIDOK_AVX2 static avx2::Vector TenDigitParts(avx2::Vector slots, avx2::Vector more) {
    const avx2::Vector parts =
        avx2::MultiplyAddWords(avx2::PackWords(slots, more), avx2::WordPairs<10000, 1>());
    return avx2::MultiplyInt32s(avx2::MinUnsigned32s(parts, avx2::Int32Pairs<22, -1>()),
                                avx2::Int32Pairs<100000000, 1>());
  }

  // The four values of four digits of the next two numbers of up to ten digits, one to a 128-bit
  // lane, of which the first is 0 and the second holds the digits before the last eight.
  KORIDOK_AVX2 static avx2::Vector NextTwoUpToTenDigits(const char* p, std::uint64_t& lasts,
                                                        avx2::Vector zeros, avx2::Vector tens) {
    return Slots::FourDigitValues(
        Slots::NumberDigits<16>(TwoSlotsOfSixteen(p, lasts), zeros, tens));
  }

  // Numbers of up to ten digits, four at a time, and the last one or two as two; false if one is
  // past INT_MAX. Nine- and ten-digit numbers come six or seven and five or six to a chunk: the
  // last two alone cost the pair that is not there no conversion.
  KORIDOK_AVX2 static bool UpToTenDigits(const char* p, std::uint64_t lasts, std::uint64_t,
                                         std::size_t count, int* out) {
    avx2::Vector zeros, tens;
    avx2::SplatsFromMemory<first_digit, digit_values>(zeros, tens);
    std::size_t k = 0;
    for (; k + 2 < count; k += 4) {
      const avx2::Vector n01 = NextTwoUpToTenDigits(p, lasts, zeros, tens);
      const avx2::Vector weighed = TenDigitParts(n01, NextTwoUpToTenDigits(p, lasts, zeros, tens));
      // Numbers (0, 2, 0, 2) and (1, 3, 1, 3).
      const avx2::Vector values = avx2::PairSums32(weighed, weighed);
      if (avx2::AnyTopBit32(values)) return false;
      avx2::StoreHalf(out + k, avx2::Pick32s<0, 4, 1, 5>(values));
    }
    if (k < count) {
      const avx2::Vector n01 = NextTwoUpToTenDigits(p, lasts, zeros, tens);
      const avx2::Vector weighed = TenDigitParts(n01, n01);
      // Numbers (0, 0, 0, 0) and (1, 1, 1, 1).
      const avx2::Vector values = avx2::PairSums32(weighed, weighed);
      if (avx2::AnyTopBit32(values)) return false;
      avx2::StoreHalf(out + k, avx2::Pick32s<0, 4, 1, 5>(values));
    }
    return true;
  }

  template <bool tens>
  __attribute__((noinline, flatten)) KORIDOK_AVX2 static Conversion StreamLong(const char*& q,
                                                                               const char* end,
                                                                               int*& out,
                                                                               int* out_end) {
    return StreamLongNumbers<Avx2, tens>(q, end, out, out_end);
  }

  __attribute__((noinline, flatten)) KORIDOK_AVX2 static Conversion StreamMostlyShort(
      const char*& q, const char* end, int*& out, int* out_end) {
    return StreamShortNumbers<Avx2, true>(q, end, out, out_end);
  }
};

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_AVX2_H
