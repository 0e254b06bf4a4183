// What AVX-512 calls the vector operations that the AVX-512 kernel runs on 64 bytes at a time:
// loads and stores, comparisons into mask registers, a masked move, byte compression and
// permutation, multiply-adds, widenings, and the 64-bit lanes' leading zeros and shifts. For a file
// that has the x86 intrinsics or portable stand-ins of them and defines KORIDOK_KERNEL_NAMESPACE
// and KORIDOK_AVX512 as avx512.h says.
#ifndef KORIDOK_INTERNAL_KERNELS_AVX512_SIMD_H
#define KORIDOK_INTERNAL_KERNELS_AVX512_SIMD_H

#ifndef KORIDOK_KERNEL_NAMESPACE
#error "define KORIDOK_KERNEL_NAMESPACE as the namespace of this copy of the kernel"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_order.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE::avx512 {

// 64 bytes, or 16-, 32- or 64-bit lanes, in four 128-bit lanes; bit i of a mask for byte i.
using Vector = __m512i;
// The masks of every byte and of every 64-bit lane. Some operations take them, with zeros for the
// lanes left out, the same instruction as their plain forms: g++ 12 warns that the undefined
// vector those start from is used before it is set, in some functions that inline them.
constexpr std::uint64_t every_byte = ~std::uint64_t{0};
constexpr unsigned char every_lane64 = 0xff;

KORIDOK_AVX512 inline Vector Load(const void* p) { return _mm512_loadu_si512(p); }
KORIDOK_AVX512 inline Vector LoadAligned(const void* p) { return _mm512_load_si512(p); }
KORIDOK_AVX512 inline void Store(int* out, Vector v) { _mm512_storeu_si512(out, v); }
// The eight bytes at `p` first, zeros after them.
KORIDOK_AVX512 inline Vector LoadEight(const char* p) {
  long long eight;
  std::memcpy(&eight, p, sizeof eight);
  return _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, eight);
}
// Eight cells, in 256 bits.
using Cells = __m256i;
// The low 32 bits of each 64-bit lane, as eight cells.
KORIDOK_AVX512 inline Cells LowHalves(Vector v) { return _mm512_cvtepi64_epi32(v); }
KORIDOK_AVX512 inline void Store(int* out, Cells c) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), c);
}
KORIDOK_AVX512 inline void StoreLowHalves(int* out, Vector v) { Store(out, LowHalves(v)); }
// Whether the top bit of any of the cells is set: their signs in a general register, fewer
// instructions than a test of bit 31 of each 64-bit lane before they are narrowed, whose mask
// g++ built again at every chunk.
KORIDOK_AVX512 inline bool AnyTopBit(Cells c) {
  return _mm256_movemask_ps(_mm256_castsi256_ps(c)) != 0;
}

KORIDOK_AVX512 inline Vector Splat(char c) { return _mm512_set1_epi8(c); }
KORIDOK_AVX512 inline Vector Zero() { return _mm512_setzero_si512(); }
// A vector of the same two lanes, A then B, over and over, kept in memory, so that the kernel
// loads it where it is used rather than building it from immediates or holding a register: in the
// streaming loop of longer numbers, built in the loop, the constants cost four-digit numbers 3%.
// The lanes are laid out one by one, as the multiplications pair them, not as the bytes of wider
// numbers, whose order only x86 fixes, so the emulated kernel reads the same on a big-endian
// processor.
template <class Lane, Lane A, Lane B>
struct Pairs {
  alignas(64) Lane of[64 / sizeof(Lane)];
  constexpr Pairs() : of() {
    for (std::size_t i = 0; i < 64 / sizeof(Lane); ++i) of[i] = i % 2 ? B : A;
  }
};
template <class Lane, Lane A, Lane B>
inline constexpr Pairs<Lane, A, B> pairs;

template <char A, char B>
KORIDOK_AVX512 inline Vector BytePairs() {
  return LoadAligned(pairs<char, A, B>.of);
}
// The same two 16-bit lanes, A then B, over and over.
template <short A, short B>
KORIDOK_AVX512 inline Vector WordPairs() {
  return LoadAligned(pairs<short, A, B>.of);
}
// The same two 32-bit lanes, A then B, over and over.
template <int A, int B>
KORIDOK_AVX512 inline Vector Int32Pairs() {
  return LoadAligned(pairs<int, A, B>.of);
}
// Each 64-bit lane `n`.
KORIDOK_AVX512 inline Vector Int64s(long long n) { return _mm512_set1_epi64(n); }

KORIDOK_AVX512 inline Vector Add(Vector a, Vector b) { return _mm512_add_epi8(a, b); }
KORIDOK_AVX512 inline Vector Sub(Vector a, Vector b) { return _mm512_sub_epi8(a, b); }
// Byte by byte, unsigned: `a` + `b`, or 255 where that is more; `a` - `b`, or 0 where that is less.
KORIDOK_AVX512 inline Vector AddSaturated(Vector a, Vector b) { return _mm512_adds_epu8(a, b); }
KORIDOK_AVX512 inline Vector SubSaturated(Vector a, Vector b) { return _mm512_subs_epu8(a, b); }
KORIDOK_AVX512 inline Vector And(Vector a, Vector b) { return _mm512_and_si512(a, b); }
KORIDOK_AVX512 inline Vector Or(Vector a, Vector b) { return _mm512_or_si512(a, b); }
KORIDOK_AVX512 inline Vector Add64(Vector a, Vector b) { return _mm512_add_epi64(a, b); }
KORIDOK_AVX512 inline Vector Sub64(Vector a, Vector b) { return _mm512_sub_epi64(a, b); }
// The low 32 bits of the products of the 32-bit lanes.
KORIDOK_AVX512 inline Vector MultiplyInt32s(Vector a, Vector b) { return _mm512_mullo_epi32(a, b); }
// Each 64-bit lane's count of zero bits above its highest set bit: 64 for 0.
KORIDOK_AVX512 inline Vector LeadingZeros64(Vector v) { return _mm512_lzcnt_epi64(v); }
// Each 64-bit lane shifted by the count in the same lane of `counts`; by 64 or more, to 0.
KORIDOK_AVX512 inline Vector ShiftLeft64(Vector v, Vector counts) {
  return _mm512_maskz_sllv_epi64(every_lane64, v, counts);
}
KORIDOK_AVX512 inline Vector ShiftRight64(Vector v, Vector counts) {
  return _mm512_maskz_srlv_epi64(every_lane64, v, counts);
}
template <int Bits>
KORIDOK_AVX512 inline Vector ShiftRight64(Vector v) {
  return _mm512_srli_epi64(v, Bits);
}
// `v` where `mask` is set, 0 elsewhere.
KORIDOK_AVX512 inline Vector KeepWhere(std::uint64_t mask, Vector v) {
  return _mm512_maskz_mov_epi8(mask, v);
}
// Where `mask` is set, byte i of the same 128-bit lane of `table` for each byte i of `indices`,
// which is below 16; 0 elsewhere.
KORIDOK_AVX512 inline Vector LookupWhere(std::uint64_t mask, Vector table, Vector indices) {
  return _mm512_maskz_shuffle_epi8(mask, table, indices);
}
// Each 64-bit lane the byte of `v` that the lane's bytes of `positions`, all the same, name, as a
// number: taken into every byte of the lane and shifted down from the top, it needs no mask of
// the lanes' lowest bytes, which g++ built again at every chunk.
KORIDOK_AVX512 inline Vector ByteOfEach64(Vector v, Vector positions) {
  return _mm512_srli_epi64(_mm512_maskz_permutexvar_epi8(every_byte, positions, v), 56);
}
// Each 16-bit lane shifted left; by less than 8, no bit of a byte moves past the byte above.
template <int Bits>
KORIDOK_AVX512 inline Vector ShiftWordsLeft(Vector v) {
  return _mm512_slli_epi16(v, Bits);
}

// The bytes where `a` is below `b`, unsigned.
KORIDOK_AVX512 inline std::uint64_t Below(Vector a, Vector b) {
  return _mm512_cmplt_epu8_mask(a, b);
}
KORIDOK_AVX512 inline std::uint64_t Equal(Vector a, Vector b) {
  return _mm512_cmpeq_epi8_mask(a, b);
}

// The bytes of `v` that `mask` selects, in order, at the front; zeros after them.
KORIDOK_AVX512 inline Vector Compress(std::uint64_t mask, Vector v) {
  return _mm512_maskz_compress_epi8(mask, v);
}
// Byte i: byte indices[i] of `table`, by its low six bits.
KORIDOK_AVX512 inline Vector Permute(Vector table, Vector indices) {
  return _mm512_maskz_permutexvar_epi8(every_byte, indices, table);
}
// Byte i: byte indices[i] of `a`, or of `b` for an index from 64 to 127, by its low seven bits.
KORIDOK_AVX512 inline Vector Permute(Vector a, Vector indices, Vector b) {
  return _mm512_permutex2var_epi8(a, indices, b);
}

// The pairs of unsigned bytes of `bytes` times the signed bytes of `weights`, summed into 16 bits.
KORIDOK_AVX512 inline Vector MultiplyAddBytes(Vector bytes, Vector weights) {
  return _mm512_maddubs_epi16(bytes, weights);
}
// The pairs of 16-bit lanes of `words` times those of `weights`, summed into 32 bits.
KORIDOK_AVX512 inline Vector MultiplyAddWords(Vector words, Vector weights) {
  return _mm512_madd_epi16(words, weights);
}
// The 32-bit lanes of `a` and `b` as 16-bit ones, limited to 0 to 65535: in each 128-bit lane,
// the four of `a`, then the four of `b`.
KORIDOK_AVX512 inline Vector NarrowInt32s(Vector a, Vector b) { return _mm512_packus_epi32(a, b); }
// The low, and the high, four 16-bit lanes of each 128-bit lane of `v`, as 32-bit lanes.
KORIDOK_AVX512 inline Vector WidenLowWords(Vector v) {
  return big_endian ? _mm512_unpacklo_epi16(Zero(), v) : _mm512_unpacklo_epi16(v, Zero());
}
KORIDOK_AVX512 inline Vector WidenHighWords(Vector v) {
  return big_endian ? _mm512_unpackhi_epi16(Zero(), v) : _mm512_unpackhi_epi16(v, Zero());
}

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE::avx512

#endif  // KORIDOK_INTERNAL_KERNELS_AVX512_SIMD_H
