// The table by which the AVX2 and NEON kernels pack the 16-bit values of the numbers of a chunk to
// the front of a vector.
#ifndef KORIDOK_INTERNAL_KERNELS_LEFT_PACK_H
#define KORIDOK_INTERNAL_KERNELS_LEFT_PACK_H

namespace koridok::scan {

// For each 8-bit mask, the byte shuffle that moves the 16-bit values it selects to the front. The
// byte pairs move whole 16-bit lanes, in whichever order the processor keeps a lane's bytes.
struct LeftPack {
  alignas(16) unsigned char of[256][16];
  constexpr LeftPack() : of() {
    for (int mask = 0; mask < 256; ++mask) {
      int k = 0;
      for (int i = 0; i < 8; ++i) {
        if (mask >> i & 1) {
          of[mask][k++] = static_cast<unsigned char>(2 * i);
          of[mask][k++] = static_cast<unsigned char>(2 * i + 1);
        }
      }
      while (k < 16) of[mask][k++] = 0x80;  // a zero
    }
  }
};
inline constexpr LeftPack left_pack;

}  // namespace koridok::scan

#endif  // KORIDOK_INTERNAL_KERNELS_LEFT_PACK_H
