// What NEON calls the vector operations that the NEON kernel runs on 16 bytes at a time: loads and
// stores, comparisons, table lookups, pairwise additions, multiplications, widenings. For a file
// that has the NEON intrinsics or portable stand-ins of them and defines KORIDOK_KERNEL_NAMESPACE
// and KORIDOK_NEON as neon.h says. Three steps have a single instruction on arm64 only and take
// more on 32-bit ARM; where the compilers give arm64 the same instructions for the form that both
// have, that form stands alone.
#ifndef KORIDOK_INTERNAL_KERNELS_NEON_SIMD_H
#define KORIDOK_INTERNAL_KERNELS_NEON_SIMD_H

#ifndef KORIDOK_KERNEL_NAMESPACE
#error "define KORIDOK_KERNEL_NAMESPACE as the namespace of this copy of the kernel"
#endif
#ifndef KORIDOK_NEON
#error "define KORIDOK_NEON as what compiles a function for NEON, if anything"
#endif

#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "unseen.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE {

// The operations as static functions, so that the slot path of slot_numbers.h takes them as a
// type.
struct neon {
  using Bytes = uint8x16_t;

  KORIDOK_NEON static uint8x16_t Load(const void* p) {
    return vld1q_u8(static_cast<const std::uint8_t*>(p));
  }
  KORIDOK_NEON static uint16x8_t Load16(const std::uint16_t* p) { return vld1q_u16(p); }
  KORIDOK_NEON static uint32x4_t Load32(const std::uint32_t* p) { return vld1q_u32(p); }
  // Eight bytes from `a`, then eight from `b`.
  KORIDOK_NEON static uint8x16_t Load(const void* a, const void* b) {
    return vcombine_u8(vld1_u8(static_cast<const std::uint8_t*>(a)),
                       vld1_u8(static_cast<const std::uint8_t*>(b)));
  }
  KORIDOK_NEON static void Store(int* out, uint32x4_t v) {
    vst1q_u32(reinterpret_cast<std::uint32_t*>(out), v);
  }
  // The 16 bytes of `v` as two 64-bit words whose lowest byte is the first of their eight, on
  // either processor.
  KORIDOK_NEON static void Words(uint8x16_t v, std::uint64_t& first, std::uint64_t& second) {
    std::uint8_t bytes[16];
    vst1q_u8(bytes, v);
    std::memcpy(&first, bytes, sizeof first);
    std::memcpy(&second, bytes + 8, sizeof second);
    first = FirstByteLowest(first);
    second = FirstByteLowest(second);
  }
  // Four 32-bit lanes from general registers.
  KORIDOK_NEON static uint32x4_t Lanes(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                       std::uint32_t d) {
    uint32x4_t v = vdupq_n_u32(a);
    v = vsetq_lane_u32(b, v, 1);
    v = vsetq_lane_u32(c, v, 2);
    return vsetq_lane_u32(d, v, 3);
  }

  KORIDOK_NEON static uint8x16_t Splat(char c) { return vdupq_n_u8(static_cast<std::uint8_t>(c)); }
  KORIDOK_NEON static uint32x4_t Splat32(std::uint32_t x) { return vdupq_n_u32(x); }

  KORIDOK_NEON static uint8x16_t Sub(uint8x16_t a, uint8x16_t b) { return vsubq_u8(a, b); }
  KORIDOK_NEON static uint8x16_t And(uint8x16_t a, uint8x16_t b) { return vandq_u8(a, b); }
  KORIDOK_NEON static uint32x4_t Or(uint32x4_t a, uint32x4_t b) { return vorrq_u32(a, b); }
  // The lesser of each pair of lanes.
  KORIDOK_NEON static uint32x4_t Min(uint32x4_t a, uint32x4_t b) { return vminq_u32(a, b); }
  // Whether the top bit of any lane is set.
  KORIDOK_NEON static bool AnyTopBit(uint32x4_t v) {
#if defined(__aarch64__)
    return vmaxvq_u32(v) >> 31;
#else
    const uint32x2_t halves = vpmax_u32(vget_low_u32(v), vget_high_u32(v));
    return vget_lane_u32(vpmax_u32(halves, halves), 0) >> 31;
#endif
  }
  // The bits of `a` that `b` does not have.
  KORIDOK_NEON static uint8x16_t AndNot(uint8x16_t a, uint8x16_t b) { return vbicq_u8(a, b); }
  KORIDOK_NEON static uint8x16_t Or(uint8x16_t a, uint8x16_t b) { return vorrq_u8(a, b); }
  // Each byte's high four bits, as a byte.
  KORIDOK_NEON static uint8x16_t HighNibbles(uint8x16_t v) { return vshrq_n_u8(v, 4); }

  // Products, lane by lane, and `v` plus them.
  KORIDOK_NEON static uint8x16_t Multiply(uint8x16_t a, uint8x16_t b) { return vmulq_u8(a, b); }
  KORIDOK_NEON static uint16x8_t Multiply(uint16x8_t a, uint16x8_t b) { return vmulq_u16(a, b); }
  KORIDOK_NEON static uint32x4_t Multiply(uint32x4_t a, uint32x4_t b) { return vmulq_u32(a, b); }
  KORIDOK_NEON static uint8x16_t AddProducts(uint8x16_t v, uint8x16_t a, uint8x16_t b) {
    return vmlaq_u8(v, a, b);
  }

  // 0xff for each byte of `a` below, at least, or equal to that of `b`, unsigned.
  KORIDOK_NEON static uint8x16_t Below(uint8x16_t a, uint8x16_t b) { return vcltq_u8(a, b); }
  KORIDOK_NEON static uint8x16_t AtLeast(uint8x16_t a, uint8x16_t b) { return vcgeq_u8(a, b); }
  KORIDOK_NEON static uint8x16_t Equal(uint8x16_t a, uint8x16_t b) { return vceqq_u8(a, b); }
  // 0xff for each byte of `a` that shares a bit with `b`.
  KORIDOK_NEON static uint8x16_t AnyBits(uint8x16_t a, uint8x16_t b) { return vtstq_u8(a, b); }

  // The bytes of `table` that `indices` pick, 0 for an index of 16 or more.
  KORIDOK_NEON static uint8x16_t Lookup(uint8x16_t table, uint8x16_t indices) {
#if defined(__aarch64__)
    return vqtbl1q_u8(table, indices);
#else
    const uint8x8x2_t halves = {{vget_low_u8(table), vget_high_u8(table)}};
    return vcombine_u8(vtbl2_u8(halves, vget_low_u8(indices)),
                       vtbl2_u8(halves, vget_high_u8(indices)));
#endif
  }

  // The 16-bit lanes of `values` as bytes, looked up as bytes.
  KORIDOK_NEON static uint16x8_t Lookup(uint16x8_t values, uint8x16_t indices) {
    return vreinterpretq_u16_u8(Lookup(vreinterpretq_u8_u16(values), indices));
  }
  KORIDOK_NEON static uint8x16_t AsBytes(uint32x4_t v) { return vreinterpretq_u8_u32(v); }

  // The sums of the pairs of lanes of `a`, then of `b`.
  KORIDOK_NEON static uint8x16_t PairSums(uint8x16_t a, uint8x16_t b) {
#if defined(__aarch64__)
    return vpaddq_u8(a, b);
#else
    return vcombine_u8(vpadd_u8(vget_low_u8(a), vget_high_u8(a)),
                       vpadd_u8(vget_low_u8(b), vget_high_u8(b)));
#endif
  }
  KORIDOK_NEON static uint32x4_t PairSums(uint32x4_t a, uint32x4_t b) {
#if defined(__aarch64__)
    return vpaddq_u32(a, b);
#else
    return vcombine_u32(vpadd_u32(vget_low_u32(a), vget_high_u32(a)),
                        vpadd_u32(vget_low_u32(b), vget_high_u32(b)));
#endif
  }
  // The sums of the pairs of lanes of `v`, each in a lane twice as wide.
  KORIDOK_NEON static uint16x8_t WidePairSums(uint8x16_t v) { return vpaddlq_u8(v); }
  KORIDOK_NEON static uint32x4_t WidePairSums(uint16x8_t v) { return vpaddlq_u16(v); }

  // The pairs of bytes of `bytes` weighed by A and B and summed into 16 bits, and the same for the
  // pairs of 16-bit lanes of `words` into 32 bits.
  template <std::uint8_t A, std::uint8_t B>
  KORIDOK_NEON static uint16x8_t WeighBytePairs(uint8x16_t bytes) {
    static constexpr std::uint8_t weights[16] = {A, B, A, B, A, B, A, B, A, B, A, B, A, B, A, B};
    return WeighBytePairs(bytes, Load(weights));
  }
  template <std::uint16_t A, std::uint16_t B>
  KORIDOK_NEON static uint32x4_t WeighWordPairs(uint16x8_t words) {
    static constexpr std::uint16_t weights[8] = {A, B, A, B, A, B, A, B};
    return WeighWordPairs(words, Load16(weights));
  }
  // The same with the weights, A, B, A, B, ..., given.
  KORIDOK_NEON static uint16x8_t WeighBytePairs(uint8x16_t bytes, uint8x16_t weights) {
    return WidePairSums(Multiply(bytes, weights));
  }
  KORIDOK_NEON static uint32x4_t WeighWordPairs(uint16x8_t words, uint16x8_t weights) {
    return WidePairSums(Multiply(words, weights));
  }
  // The low, and the high, eight bytes of `v` widened to 16 bits, plus the products of those of `a`
  // and `b`.
  KORIDOK_NEON static uint16x8_t WidenLowAddProducts(uint8x16_t v, uint8x16_t a, uint8x16_t b) {
    return vmlal_u8(vmovl_u8(vget_low_u8(v)), vget_low_u8(a), vget_low_u8(b));
  }
  KORIDOK_NEON static uint16x8_t WidenHighAddProducts(uint8x16_t v, uint8x16_t a, uint8x16_t b) {
#if defined(__aarch64__)
    return vmlal_high_u8(vmovl_high_u8(v), a, b);
#else
    return vmlal_u8(vmovl_u8(vget_high_u8(v)), vget_high_u8(a), vget_high_u8(b));
#endif
  }
  // The low, and the high, four 16-bit lanes of `v` widened to 32 bits.
  KORIDOK_NEON static uint32x4_t WidenLow(uint16x8_t v) { return vmovl_u16(vget_low_u16(v)); }
  KORIDOK_NEON static uint32x4_t WidenHigh(uint16x8_t v) { return vmovl_u16(vget_high_u16(v)); }

  // Each byte of `x` as its count of set bits.
  KORIDOK_NEON static std::uint64_t BitCountsOfBytes(std::uint64_t x) {
    return vget_lane_u64(vreinterpret_u64_u8(vcnt_u8(vreinterpret_u8_u64(vcreate_u64(x)))), 0);
  }

  // `x` with its bits in the opposite order: the bits of each byte reversed, then the bytes. 32-bit
  // ARM's NEON has no instruction for the bytes' bits, and its compilers no builtin for a word's:
  // pairs, nibbles and bits swap in turn.
  KORIDOK_NEON static std::uint64_t ReverseBits(std::uint64_t x) {
#if defined(__arm__)
    x = (x >> 1 & 0x5555555555555555) | (x & 0x5555555555555555) << 1;
    x = (x >> 2 & 0x3333333333333333) | (x & 0x3333333333333333) << 2;
    x = (x >> 4 & 0x0f0f0f0f0f0f0f0f) | (x & 0x0f0f0f0f0f0f0f0f) << 4;
    return __builtin_bswap64(x);
#else
    const uint8x8_t bytes = vreinterpret_u8_u64(vcreate_u64(x));
    return vget_lane_u64(vreinterpret_u64_u8(vrev64_u8(vrbit_u8(bytes))), 0);
#endif
  }

  // Each `Lane`-bit lane of `v` with its bytes moved `Bytes` toward the lane's first byte in
  // memory: toward its low end, or its high end on a big-endian processor.
  template <int Lane, int Bytes>
  KORIDOK_NEON static uint8x16_t TowardFirstByte(uint8x16_t v) {
    static_assert(Lane == 32 || Lane == 64 || Lane == 128);
    if constexpr (Lane == 128) {
      return vextq_u8(v, vdupq_n_u8(0), Bytes);
    } else if constexpr (Lane == 32) {
      const uint32x4_t lanes = vreinterpretq_u32_u8(v);
      return vreinterpretq_u8_u32(big_endian ? vshlq_n_u32(lanes, 8 * Bytes)
                                             : vshrq_n_u32(lanes, 8 * Bytes));
    } else {
      const uint64x2_t lanes = vreinterpretq_u64_u8(v);
      return vreinterpretq_u8_u64(big_endian ? vshlq_n_u64(lanes, 8 * Bytes)
                                             : vshrq_n_u64(lanes, 8 * Bytes));
    }
  }
};

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_NEON_SIMD_H
