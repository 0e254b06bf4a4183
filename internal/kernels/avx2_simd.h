// What AVX2 calls the vector operations that the AVX2 kernel runs on 32 bytes at a time: loads and
// stores, comparisons, table lookups, multiply-adds, widenings, moves between the 128-bit lanes.
// For a file that has the x86 intrinsics or portable stand-ins of them and defines
// KORIDOK_KERNEL_NAMESPACE and KORIDOK_AVX2 as avx2.h says.
#ifndef KORIDOK_INTERNAL_KERNELS_AVX2_SIMD_H
#define KORIDOK_INTERNAL_KERNELS_AVX2_SIMD_H

#ifndef KORIDOK_KERNEL_NAMESPACE
#error "define KORIDOK_KERNEL_NAMESPACE as the namespace of this copy of the kernel"
#endif

#include <cstdint>

#include "byte_order.h"
#include "unseen.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE {

// The operations as static functions, so that the slot path of slot_numbers.h takes them as a
// type.
struct avx2 {
  // 32 bytes, or 16-, 32- or 64-bit lanes, in two 128-bit lanes that most instructions keep apart.
  using Vector = __m256i;
  using Half = __m128i;  // one 128-bit lane
  using Bytes = Vector;

  KORIDOK_AVX2 static Vector Load(const void* p) {
    return _mm256_loadu_si256(static_cast<const Vector*>(p));
  }
  KORIDOK_AVX2 static Half LoadHalf(const void* p) {  // 16-byte aligned
    return _mm_load_si128(static_cast<const Half*>(p));
  }
  KORIDOK_AVX2 static void Store(int* out, Vector v) {
    _mm256_storeu_si256(reinterpret_cast<Vector*>(out), v);
  }
  KORIDOK_AVX2 static void StoreHalf(int* out, Half v) {
    _mm_storeu_si128(reinterpret_cast<Half*>(out), v);
  }

  // Constants, whole: written as 32 bytes, a constant is loaded whole where the registers run out,
  // and no 32-byte vector is kept on the stack.
  KORIDOK_AVX2 static Vector Splat(char c) { return _mm256_set1_epi8(c); }
  // Byte A in every byte of `a`, and B in every byte of `b`, read from memory through a pointer the
  // compiler does not see into: g++ builds Splat's constants from immediates, three instructions
  // each, and builds them again for every four numbers in a loop short of registers, as the loop of
  // up to ten digits is. Not on Windows, where g++ then keeps a vector of that loop on the stack,
  // which it does not align there.
  template <char A, char B>
  struct SplatPair {
    alignas(32) char a[32];
    alignas(32) char b[32];
    constexpr SplatPair() : a(), b() {
      for (char& x : a) x = A;
      for (char& x : b) x = B;
    }
  };
  template <char A, char B>
  static constexpr SplatPair<A, B> splat_pairs{};
  template <char A, char B>
  KORIDOK_AVX2 static void SplatsFromMemory(Vector& a, Vector& b) {
#ifdef _WIN32
    a = Splat(A);
    b = Splat(B);
#else
    const SplatPair<A, B>* p = Unseen(&splat_pairs<A, B>);
    a = _mm256_load_si256(reinterpret_cast<const Vector*>(p->a));
    b = _mm256_load_si256(reinterpret_cast<const Vector*>(p->b));
#endif
  }
  KORIDOK_AVX2 static Vector Zero() { return _mm256_setzero_si256(); }
  // The same 16 bytes in each 128-bit lane.
  template <char B0, char B1, char B2, char B3, char B4, char B5, char B6, char B7, char B8,
            char B9, char B10, char B11, char B12, char B13, char B14, char B15>
  KORIDOK_AVX2 static Vector EachLane() {
    return _mm256_setr_epi8(B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11, B12, B13, B14, B15,
                            B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11, B12, B13, B14, B15);
  }
  // Bytes A, B, A, B, ..., as byte-by-byte multiplications pair them: laid out byte by byte, not as
  // 16-bit numbers, whose bytes only x86 orders low first, so the emulated kernel reads the same on
  // a big-endian processor.
  template <char A, char B>
  KORIDOK_AVX2 static Vector BytePairs() {
    return EachLane<A, B, A, B, A, B, A, B, A, B, A, B, A, B, A, B>();
  }
  // The same for 16-bit and 32-bit lanes.
  template <short A, short B>
  KORIDOK_AVX2 static Vector WordPairs() {
    return _mm256_setr_epi16(A, B, A, B, A, B, A, B, A, B, A, B, A, B, A, B);
  }
  template <int A, int B>
  KORIDOK_AVX2 static Vector Int32Pairs() {
    return _mm256_setr_epi32(A, B, A, B, A, B, A, B);
  }

  KORIDOK_AVX2 static Vector Add(Vector a, Vector b) { return _mm256_add_epi8(a, b); }
  KORIDOK_AVX2 static Vector Sub(Vector a, Vector b) { return _mm256_sub_epi8(a, b); }
  KORIDOK_AVX2 static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  KORIDOK_AVX2 static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  // The bits of `a` that `b` does not have.
  KORIDOK_AVX2 static Vector AndNot(Vector a, Vector b) { return _mm256_andnot_si256(b, a); }

  // 0xff for each byte equal to the other's.
  KORIDOK_AVX2 static Vector Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  // 0xff for each byte of `x` that is `n` or more, unsigned: AVX2 compares bytes signed only, and
  // the unsigned maximum gives it in two instructions.
  KORIDOK_AVX2 static Vector AtLeast(Vector x, Vector n) {
    return _mm256_cmpeq_epi8(_mm256_max_epu8(x, n), x);
  }

  // Bit i: the top bit of byte i.
  KORIDOK_AVX2 static std::uint64_t TopBits(Vector v) { return unsigned(_mm256_movemask_epi8(v)); }

  // Each byte's high four bits, as a byte.
  KORIDOK_AVX2 static Vector HighNibbles(Vector v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0f));
  }
  // The bytes of each 128-bit lane of `table` that `indices` pick in the same lane, by their low
  // four bits; 0 for an index from 0x80 up.
  KORIDOK_AVX2 static Vector Lookup(Vector table, Vector indices) {
    return _mm256_shuffle_epi8(table, indices);
  }
  // The same with one 16-byte table, aligned, for both lanes.
  KORIDOK_AVX2 static Vector Lookup(const unsigned char (&table)[16], Vector indices) {
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(LoadHalf(table)), indices);
  }
  KORIDOK_AVX2 static Half Lookup(Half table, Half indices) {
    return _mm_shuffle_epi8(table, indices);
  }

  // Each `Lane`-bit lane with its bytes moved `Bytes` toward the lane's first byte in memory:
  // toward its low end, or its high end on a big-endian processor.
  template <int Lane, int Bytes>
  KORIDOK_AVX2 static Vector TowardFirstByte(Vector v) {
    static_assert(Lane == 32 || Lane == 64 || Lane == 128);
    if constexpr (Lane == 32) {
      return big_endian ? _mm256_slli_epi32(v, 8 * Bytes) : _mm256_srli_epi32(v, 8 * Bytes);
    } else if constexpr (Lane == 64) {
      return big_endian ? _mm256_slli_epi64(v, 8 * Bytes) : _mm256_srli_epi64(v, 8 * Bytes);
    } else {
      // Whole 128-bit lanes keep their bytes in memory's order on either processor.
      return _mm256_bsrli_epi128(v, Bytes);
    }
  }

  // The pairs of unsigned bytes of `bytes` times the signed bytes of `weights`, summed into 16
  // bits.
  KORIDOK_AVX2 static Vector MultiplyAddBytes(Vector bytes, Vector weights) {
    return _mm256_maddubs_epi16(bytes, weights);
  }
  // The pairs of 16-bit lanes of `words` times those of `weights`, summed into 32 bits.
  KORIDOK_AVX2 static Vector MultiplyAddWords(Vector words, Vector weights) {
    return _mm256_madd_epi16(words, weights);
  }
  // The pairs of bytes of `bytes` weighed by A and B and summed into 16 bits, and the same for the
  // pairs of 16-bit lanes of `words` into 32 bits.
  template <char A, char B>
  KORIDOK_AVX2 static Vector WeighBytePairs(Vector bytes) {
    return MultiplyAddBytes(bytes, BytePairs<A, B>());
  }
  template <short A, short B>
  KORIDOK_AVX2 static Vector WeighWordPairs(Vector words) {
    return MultiplyAddWords(words, WordPairs<A, B>());
  }
  // The 32-bit lanes of `a` times those of `b`, the low 32 bits of each product.
  KORIDOK_AVX2 static Vector MultiplyInt32s(Vector a, Vector b) { return _mm256_mullo_epi32(a, b); }
  // The lesser of each pair of 32-bit lanes, unsigned.
  KORIDOK_AVX2 static Vector MinUnsigned32s(Vector a, Vector b) { return _mm256_min_epu32(a, b); }
  // The sums of the pairs of 32-bit lanes of `a`, then of `b`, in each 128-bit lane.
  KORIDOK_AVX2 static Vector PairSums32(Vector a, Vector b) { return _mm256_hadd_epi32(a, b); }
  // Whether the top bit of any 32-bit lane is set.
  KORIDOK_AVX2 static bool AnyTopBit32(Vector v) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(v)) != 0;
  }
  // The 32-bit lanes A, B, C and D of `v`, counted across both 128-bit lanes.
  template <int A, int B, int C, int D>
  KORIDOK_AVX2 static Half Pick32s(Vector v) {
    return _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(A, B, C, D, A, B, C, D)));
  }
  // The 32-bit lanes of `a`, then of `b`, as 16-bit lanes, in each 128-bit lane; saturated.
  KORIDOK_AVX2 static Vector PackWords(Vector a, Vector b) { return _mm256_packus_epi32(a, b); }
  // The bytes of the low, and of the high, eight byte positions of each 128-bit lane of `a` and `b`
  // in turn.
  KORIDOK_AVX2 static Vector InterleaveLow(Vector a, Vector b) {
    return _mm256_unpacklo_epi8(a, b);
  }
  KORIDOK_AVX2 static Vector InterleaveHigh(Vector a, Vector b) {
    return _mm256_unpackhi_epi8(a, b);
  }
  // The eight 16-bit lanes of `v` as 32-bit lanes.
  KORIDOK_AVX2 static Vector Widen(Half v) { return _mm256_cvtepu16_epi32(v); }

  KORIDOK_AVX2 static Half LowHalf(Vector v) { return _mm256_castsi256_si128(v); }
  KORIDOK_AVX2 static Half HighHalf(Vector v) { return _mm256_extracti128_si256(v, 1); }
  KORIDOK_AVX2 static Vector Join(Half low, Half high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }
  // The 64-bit lanes 0 and 2, the first of each 128-bit lane.
  KORIDOK_AVX2 static Half FirstOfEachLane(Vector v) {
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(v, 0x08));
  }
  // Four 32-bit, or two 64-bit, lanes from general registers.
  KORIDOK_AVX2 static Half Lanes(int a, int b, int c, int d) {
    const Half v = _mm_insert_epi32(_mm_cvtsi32_si128(a), b, 1);
    return _mm_insert_epi32(_mm_insert_epi32(v, c, 2), d, 3);
  }
  KORIDOK_AVX2 static Half Lanes(long long a, long long b) {
    return _mm_insert_epi64(_mm_cvtsi64_si128(a), b, 1);
  }

  // The count of trailing zeros, 64 for 0.
  KORIDOK_AVX2 static std::uint64_t TrailingZeros(std::uint64_t x) { return _tzcnt_u64(x); }
};

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_AVX2_SIMD_H
