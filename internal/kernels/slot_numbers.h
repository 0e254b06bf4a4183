// What the AVX2 and NEON kernels share of their conversions of longer numbers: each number has
// the 4, 8 or 16 bytes that end at its last digit in a slot of its own, cleared before its first
// digit and weighed four digits at a time, over the operations that both kernels' wrappers
// (avx2_simd.h, neon_simd.h) name alike, given as the type `S`.
//
// For a file that defines KORIDOK_KERNEL_NAMESPACE as the kernels' headers say, and
// KORIDOK_SLOT_NUMBERS as what compiles a function for the one kernel of the file that takes these
// (x86.cpp: AVX2; arm.cpp: NEON; the tests' copy over SIMDe: nothing): a function that passes a
// vector to the wrappers' must be compiled for their processor, which no template can choose.
#ifndef KORIDOK_INTERNAL_KERNELS_SLOT_NUMBERS_H
#define KORIDOK_INTERNAL_KERNELS_SLOT_NUMBERS_H

#ifndef KORIDOK_SLOT_NUMBERS
#error "define KORIDOK_SLOT_NUMBERS as what compiles a function for the kernel that includes this"
#endif

#include "../scan_contract.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE {

template <class S>
struct SlotNumbers {
  using Bytes = typename S::Bytes;

  // Each byte of `slots` less '0', and 0 where that is no digit and on every byte before it in
  // its slot of `Width` bytes: the marks of what is no digit spread toward the slot's first byte
  // by one, two, four and eight bytes, as far as the slot reaches.
  template <int Width>
  KORIDOK_SLOT_NUMBERS static Bytes NumberDigits(Bytes slots) {
    return NumberDigits<Width>(slots, S::Splat(first_digit), S::Splat(digit_values));
  }
  // The same with '0' and 10 in every byte, `zeros` and `tens`, given.
  template <int Width>
  KORIDOK_SLOT_NUMBERS static Bytes NumberDigits(Bytes slots, Bytes zeros, Bytes tens) {
    static_assert(Width == 4 || Width == 8 || Width == 16);
    const Bytes x = S::Sub(slots, zeros);
    Bytes marks = S::AtLeast(x, tens);
    marks = S::Or(marks, S::template TowardFirstByte<8 * Width, 1>(marks));
    marks = S::Or(marks, S::template TowardFirstByte<8 * Width, 2>(marks));
    if constexpr (Width >= 8)
      marks = S::Or(marks, S::template TowardFirstByte<8 * Width, 4>(marks));
    if constexpr (Width == 16) marks = S::Or(marks, S::template TowardFirstByte<128, 8>(marks));
    return S::AndNot(x, marks);
  }

  // Each four digits of `digits`, from the first, as a 32-bit value.
  KORIDOK_SLOT_NUMBERS static auto FourDigitValues(Bytes digits) {
    return S::template WeighWordPairs<100, 1>(S::template WeighBytePairs<10, 1>(digits));
  }
  // The same with the weights loaded already: `tens` 10, 1, 10, 1, ... and `hundreds` 100, 1,
  // 100, 1, ...
  template <class Words>
  KORIDOK_SLOT_NUMBERS static auto FourDigitValues(Bytes digits, Bytes tens, Words hundreds) {
    return S::WeighWordPairs(S::WeighBytePairs(digits, tens), hundreds);
  }
};

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_SLOT_NUMBERS_H
