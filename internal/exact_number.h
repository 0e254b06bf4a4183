// The exact reading of one number: what the kernels leave, read as a stream's `>>` reads it, a
// number of up to ten digits in a general register and a longer one byte by byte. Inline, since it
// runs at every block's end and at every number the kernels leave.
#ifndef KORIDOK_INTERNAL_EXACT_NUMBER_H
#define KORIDOK_INTERNAL_EXACT_NUMBER_H

#include <algorithm>
#include <climits>
#include <cstdint>

#include "block_reader.h"
#include "kernels/eight_digits.h"
#include "scan_contract.h"

namespace koridok {

enum class NumberRead { ok, failed, exhausted };

// Reads the next integer of the current line exactly as `>> int` reads it from a stream holding
// only that line: a value out of range gives the nearest limit and fails, a sign or anything
// else without a digit gives 0 and fails, and a line with nothing left fails untouched.
inline NumberRead ReadInt(BlockReader& b, int& out) {
  using scan::IsBlank;
  using scan::IsDigit;
  for (;;) {
    while (IsBlank(*b.p)) ++b.p;
    if (b.p != b.end) break;
    if (!b.Fill()) return NumberRead::exhausted;
  }
  if (*b.p == '\n') return NumberRead::exhausted;
  bool negative = false;
  if (*b.p == '+' || *b.p == '-') {
    negative = *b.p == '-';
    ++b.p;
    if (!b.HaveByte() || !IsDigit(*b.p)) {
      out = 0;
      return NumberRead::failed;
    }
  } else if (!IsDigit(*b.p)) {
    out = 0;
    return NumberRead::failed;
  }
  std::uint64_t magnitude = 0;
  // A number of up to ten digits that ends well inside the block, as most do, is read in a
  // general register; its magnitude is exact, past INT_MIN's too.
  const int run = b.end - b.p >= 16 ? scan::LeadingDigits(b.p) : 0;
  const int length = run < 8 ? run : 8 + scan::LeadingDigits(b.p + 8);
  if (run != 0 && length <= 10) {
    magnitude = scan::TenDigitsValue(b.p, length);
    b.p += length;
  } else {
    // Saturates just past the magnitude of INT_MIN, so that any longer number still overflows.
    constexpr std::uint64_t cap = std::uint64_t{1} << 31 | 1;
    for (;;) {
      while (IsDigit(*b.p)) {
        magnitude = std::min(magnitude * 10 + static_cast<unsigned char>(*b.p - '0'), cap);
        ++b.p;
      }
      if (b.p != b.end || !b.Fill()) break;
    }
  }
  if (negative) {
    if (magnitude > std::uint64_t{1} << 31) {
      out = INT_MIN;
      return NumberRead::failed;
    }
    out = static_cast<int>(-static_cast<std::int64_t>(magnitude));
  } else {
    if (magnitude > INT_MAX) {
      out = INT_MAX;
      return NumberRead::failed;
    }
    out = static_cast<int>(magnitude);
  }
  return NumberRead::ok;
}

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_EXACT_NUMBER_H
