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

// The value of the `length` (1 to 10) digits at `p`: the digits before the last eight, times
// 10^8, and the last eight.
inline std::uint64_t TenDigitsValue(const char* p, int length) {
  if (length <= 8) return static_cast<unsigned>(EightDigits(p, length));
  std::uint64_t high = static_cast<unsigned char>(p[0] - '0');
  if (length == 10) high = high * 10 + static_cast<unsigned char>(p[1] - '0');
  return high * 100000000 + static_cast<unsigned>(EightDigits(p + length - 8, 8));
}

// The same into `value`, or false where it is past INT_MAX.
inline bool TenDigits(const char* p, int length, int& value) {
  const std::uint64_t v = TenDigitsValue(p, length);
  if (v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// The eight bytes at `p`, the first lowest, with the top bit of each byte that is no digit set
// and every other bit clear. A byte is a digit where its high four bits are 3 and its low four
// bits plus 6 do not carry into them; no carry crosses a byte, since each addend stays below 0x80
// within its byte.
inline std::uint64_t NonDigitTopBits(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  v = FirstByteLowest(v);
  const std::uint64_t high = v & 0xf0f0f0f0f0f0f0f0u;
  const std::uint64_t low_carry =
      ((v & 0x0f0f0f0f0f0f0f0fu) + 0x0606060606060606u) & 0x1010101010101010u;
  const std::uint64_t off = (high ^ 0x3030303030303030u) | low_carry;
  return (((off & 0x7f7f7f7f7f7f7f7fu) + 0x7f7f7f7f7f7f7f7fu) | off) & 0x8080808080808080u;
}

// How many of the eight bytes at `p` in a row, from the first, are digits.
inline int LeadingDigits(const char* p) {
  const std::uint64_t other = NonDigitTopBits(p);
  return other == 0 ? 8 : __builtin_ctzll(other) / 8;
}

}  // namespace koridok::scan

#endif  // KORIDOK_INTERNAL_KERNELS_EIGHT_DIGITS_H
