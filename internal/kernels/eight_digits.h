// The conversion of up to ten digits in a general register, which every kernel falls back on for
// a number that its vectors do not take.
#ifndef KORIDOK_INTERNAL_KERNELS_EIGHT_DIGITS_H
#define KORIDOK_INTERNAL_KERNELS_EIGHT_DIGITS_H

#include <climits>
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

// The value of the `length` (1 to 10) digits at `p` in `value`, or false where it is past INT_MAX:
// the digits before the last eight, times 10^8, and the last eight.
inline bool TenDigits(const char* p, int length, int& value) {
  if (length <= 8) {
    value = EightDigits(p, length);
    return true;
  }
  std::uint64_t high = static_cast<unsigned char>(p[0] - '0');
  if (length == 10) high = high * 10 + static_cast<unsigned char>(p[1] - '0');
  const std::uint64_t v = high * 100000000 + static_cast<unsigned>(EightDigits(p + length - 8, 8));
  if (v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace koridok::scan

#endif  // KORIDOK_INTERNAL_KERNELS_EIGHT_DIGITS_H
