// What AVX-512 calls the vector operations that the AVX-512 kernel runs on 64 bytes at a time:
// loads and stores, comparisons into mask registers, masked operations, byte permutations and
// compression, multiply-adds, widenings. For a file that has the x86 intrinsics or portable
// stand-ins of them and defines KORIDOK_KERNEL_NAMESPACE and KORIDOK_AVX512 as avx512.h says.
#ifndef KORIDOK_INTERNAL_KERNELS_AVX512_SIMD_H
#define KORIDOK_INTERNAL_KERNELS_AVX512_SIMD_H

#ifndef KORIDOK_KERNEL_NAMESPACE
#error "define KORIDOK_KERNEL_NAMESPACE as the namespace of this copy of the kernel"
#endif

#include <cstdint>

#include "byte_order.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE::avx512 {

// 64 bytes, or 16-, 32- or 64-bit lanes, in four 128-bit lanes; bit i of a mask for byte i.
using Vector = __m512i;

KORIDOK_AVX512 inline Vector Load(const void* p) { return _mm512_loadu_si512(p); }
KORIDOK_AVX512 inline Vector LoadAligned(const void* p) { return _mm512_load_si512(p); }
KORIDOK_AVX512 inline void Store(int* out, Vector v) { _mm512_storeu_si512(out, v); }

KORIDOK_AVX512 inline Vector Splat(char c) { return _mm512_set1_epi8(c); }
KORIDOK_AVX512 inline Vector Zero() { return _mm512_setzero_si512(); }
// The same 16 bytes, or eight 16-bit lanes, in each 128-bit lane; the bytes are laid out byte by
// byte, as byte-by-byte multiplications pair them, not as 16-bit numbers, whose bytes only x86
// orders low first, so the emulated kernel reads the same on a big-endian processor.
template <char B0, char B1, char B2, char B3, char B4, char B5, char B6, char B7, char B8, char B9,
          char B10, char B11, char B12, char B13, char B14, char B15>
KORIDOK_AVX512 inline Vector EachLane() {
  return _mm512_broadcast_i32x4(
      _mm_setr_epi8(B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11, B12, B13, B14, B15));
}
template <char A, char B>
KORIDOK_AVX512 inline Vector BytePairs() {
  return EachLane<A, B, A, B, A, B, A, B, A, B, A, B, A, B, A, B>();
}
template <short A, short B>
KORIDOK_AVX512 inline Vector WordPairs() {
  return _mm512_broadcast_i32x4(_mm_setr_epi16(A, B, A, B, A, B, A, B));
}
// Bytes 0 to 7 in each 64-bit lane.
KORIDOK_AVX512 inline Vector EachQuadIota() {
  return _mm512_broadcastq_epi64(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7));
}
// Bytes 0 to 63.
KORIDOK_AVX512 inline Vector Iota() {
  return _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                         44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                         25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                         5, 4, 3, 2, 1, 0);
}

KORIDOK_AVX512 inline Vector Add(Vector a, Vector b) { return _mm512_add_epi8(a, b); }
KORIDOK_AVX512 inline Vector Sub(Vector a, Vector b) { return _mm512_sub_epi8(a, b); }
KORIDOK_AVX512 inline Vector Or(Vector a, Vector b) { return _mm512_or_si512(a, b); }
// The bits of `a` that `b` does not have.
KORIDOK_AVX512 inline Vector AndNot(Vector a, Vector b) { return _mm512_andnot_si512(b, a); }
// `a` + `b` where `mask` is set, `v` elsewhere.
KORIDOK_AVX512 inline Vector AddWhere(Vector v, std::uint64_t mask, Vector a, Vector b) {
  return _mm512_mask_add_epi8(v, mask, a, b);
}
// `a` - `b` where `mask` is set, 0 elsewhere.
KORIDOK_AVX512 inline Vector SubWhere(std::uint64_t mask, Vector a, Vector b) {
  return _mm512_maskz_sub_epi8(mask, a, b);
}
// `v` where `mask` is set, 0 elsewhere.
KORIDOK_AVX512 inline Vector KeepWhere(std::uint64_t mask, Vector v) {
  return _mm512_maskz_mov_epi8(mask, v);
}
// Each 16-bit lane shifted left; by less than 8, no bit of a byte moves past the byte above.
template <int Bits>
KORIDOK_AVX512 inline Vector ShiftWordsLeft(Vector v) {
  return _mm512_slli_epi16(v, Bits);
}

// The bytes where `a` is below, at least, or equal to `b`, unsigned.
KORIDOK_AVX512 inline std::uint64_t Below(Vector a, Vector b) {
  return _mm512_cmplt_epu8_mask(a, b);
}
KORIDOK_AVX512 inline std::uint64_t AtLeast(Vector a, Vector b) {
  return _mm512_cmpge_epu8_mask(a, b);
}
KORIDOK_AVX512 inline std::uint64_t Equal(Vector a, Vector b) {
  return _mm512_cmpeq_epi8_mask(a, b);
}
// 0xff for each byte that `mask` selects, 0 for the others.
KORIDOK_AVX512 inline Vector Bytes(std::uint64_t mask) { return _mm512_movm_epi8(mask); }

// The bytes of `v` that `mask` selects, in order, at the front; zeros after them.
KORIDOK_AVX512 inline Vector Compress(std::uint64_t mask, Vector v) {
  return _mm512_maskz_compress_epi8(mask, v);
}
// Byte i: byte indices[i] of `v`, by its low six bits.
KORIDOK_AVX512 inline Vector Permute(Vector indices, Vector v) {
  return _mm512_permutexvar_epi8(indices, v);
}
// Byte i: byte indices[i] of `a`, or of `b` for an index from 64 to 127, by its low seven bits.
KORIDOK_AVX512 inline Vector Permute(Vector a, Vector indices, Vector b) {
  return _mm512_permutex2var_epi8(a, indices, b);
}

// Each 64-bit lane with its bytes moved `Bytes` toward the lane's first byte in memory: toward its
// low end, or its high end on a big-endian processor.
template <int Bytes>
KORIDOK_AVX512 inline Vector TowardFirstByte(Vector v) {
  return big_endian ? _mm512_slli_epi64(v, 8 * Bytes) : _mm512_srli_epi64(v, 8 * Bytes);
}

// The pairs of unsigned bytes of `bytes` times the signed bytes of `weights`, summed into 16 bits.
KORIDOK_AVX512 inline Vector MultiplyAddBytes(Vector bytes, Vector weights) {
  return _mm512_maddubs_epi16(bytes, weights);
}
// The pairs of 16-bit lanes of `words` times those of `weights`, summed into 32 bits.
KORIDOK_AVX512 inline Vector MultiplyAddWords(Vector words, Vector weights) {
  return _mm512_madd_epi16(words, weights);
}
// The 32-bit lanes of `a`, then of `b`, as 16-bit lanes, in each 128-bit lane; saturated.
KORIDOK_AVX512 inline Vector PackWords(Vector a, Vector b) { return _mm512_packus_epi32(a, b); }
// The low, and the high, four 16-bit lanes of each 128-bit lane of `v`, as 32-bit lanes.
KORIDOK_AVX512 inline Vector WidenLowWords(Vector v) {
  return big_endian ? _mm512_unpacklo_epi16(Zero(), v) : _mm512_unpacklo_epi16(v, Zero());
}
KORIDOK_AVX512 inline Vector WidenHighWords(Vector v) {
  return big_endian ? _mm512_unpackhi_epi16(Zero(), v) : _mm512_unpackhi_epi16(v, Zero());
}

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE::avx512

#endif  // KORIDOK_INTERNAL_KERNELS_AVX512_SIMD_H
