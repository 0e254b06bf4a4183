// The order in which the processor keeps a word's bytes in memory, for the kernels, which read
// bytes as words and words as bytes.
#ifndef KORIDOK_INTERNAL_KERNELS_BYTE_ORDER_H
#define KORIDOK_INTERNAL_KERNELS_BYTE_ORDER_H

#include <cstdint>

namespace koridok::scan {

// Whether the most significant byte comes first: the kernels build on x86 and ARM, which keep the
// least significant first, but the emulated kernels and the portable one run on such processors
// too, where a shift of a lane moves its bytes the other way.
constexpr bool big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// A word read from memory, with its first byte as its least significant, on either processor.
inline std::uint64_t FirstByteLowest(std::uint64_t word) {
  if constexpr (big_endian) return __builtin_bswap64(word);
  return word;
}

}  // namespace koridok::scan

#endif  // KORIDOK_INTERNAL_KERNELS_BYTE_ORDER_H
