// The byte classes as two tables of 16 bytes, for the AVX2 and NEON kernels, which classify bytes
// by table lookups.
#ifndef KORIDOK_INTERNAL_KERNELS_NIBBLE_CLASSES_H
#define KORIDOK_INTERNAL_KERNELS_NIBBLE_CLASSES_H

#include "../scan_contract.h"

namespace koridok::scan {

// One table by a byte's low four bits and one by its high four: a byte is of each class whose bit
// it has in both, and a byte of no class stops a scan, the line feed too. The blanks take two
// bits, the space by its high four bits 2, the others by 0. The digit's bit is the top one, which
// AVX2 gathers into a mask as it is: moved there by a shift, it cost every width 1% more
// instructions.
struct NibbleClasses {
  enum : unsigned char { digit_bit = 7, space_bit = 1, control_space_bit = 2 };
  alignas(16) unsigned char low[16];
  alignas(16) unsigned char high[16];
  constexpr NibbleClasses() : low(), high() {
    for (int c = 0; c < 128; ++c) {
      const unsigned char kind = Kind(static_cast<unsigned char>(c));
      int bit = -1;
      if (kind == digit) bit = digit_bit;
      if (c == space) bit = space_bit;
      if (kind == blank && c != space) bit = control_space_bit;
      if (bit < 0) continue;
      low[c % 16] = static_cast<unsigned char>(low[c % 16] | 1 << bit);
      high[c / 16] = static_cast<unsigned char>(high[c / 16] | 1 << bit);
    }
  }
};
inline constexpr NibbleClasses nibble_classes;

// Whether the tables give every byte the class that Kind gives it.
constexpr bool NibbleClassesMatchKinds() {
  for (int c = 0; c < 256; ++c) {
    const int classes = c < 128 ? nibble_classes.low[c % 16] & nibble_classes.high[c / 16] : 0;
    const unsigned char kind = classes == 0                               ? other
                               : classes == 1 << NibbleClasses::digit_bit ? digit
                                                                          : blank;
    if (kind != Kind(static_cast<unsigned char>(c))) return false;
  }
  return true;
}
static_assert(NibbleClassesMatchKinds());

}  // namespace koridok::scan

#endif  // KORIDOK_INTERNAL_KERNELS_NIBBLE_CLASSES_H
