// The conversion of up to eight digits in a general register, which every kernel falls back on for
// a number that its vectors do not take.
#ifndef KORIDOK_INTERNAL_KERNELS_EIGHT_DIGITS_H
#define KORIDOK_INTERNAL_KERNELS_EIGHT_DIGITS_H

#include <cstdint>
#include <cstring>

#include "byte_order.h"

namespace koridok::scan {

// The value of the `length` (1 to 8) digits at `p`: the digits move to the top of a word, behind
// zeros, and pairs, fours and eights of them are combined in three multiplications.
inline int EightDigits(const char* p, int length) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  v = (FirstByteLowest(v) - 0x3030303030303030u) << (8 * (8 - length));
  v = v * 10 + (v >> 8);
  v = ((v & 0x000000ff000000ffu) * (100 + (1000000ull << 32)) +
       ((v >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32))) >>
      32;
  return static_cast<int>(v);
}

}  // namespace koridok::scan

#endif  // KORIDOK_INTERNAL_KERNELS_EIGHT_DIGITS_H
