// The NEON kernel of ARM: a 64-byte chunk as four 16-byte vectors, short numbers converted a chunk
// at a time, with the streaming loop of the kernels that do.
//
// The kernel's parts, for a file that has the NEON intrinsics or portable stand-ins of them and
// defines KORIDOK_KERNEL_NAMESPACE as the namespace that its copy of the parts goes in and
// KORIDOK_NEON as what compiles a function for NEON: the library compiles them for arm64, whose
// processors all have NEON, and for 32-bit ARM processors that have it (arm.cpp), and the tests
// again as plain code over SIMDe, so that the kernel is checked on any processor. Two steps have
// a single instruction on arm64 only, and take two elsewhere. The kernel's entry is declared in
// kernels.h.
#ifndef KORIDOK_INTERNAL_KERNELS_NEON_H
#define KORIDOK_INTERNAL_KERNELS_NEON_H

#ifndef KORIDOK_KERNEL_NAMESPACE
#error "define KORIDOK_KERNEL_NAMESPACE as the namespace of this copy of the kernel"
#endif
#ifndef KORIDOK_NEON
#error "define KORIDOK_NEON as what compiles a function for NEON, if anything"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan_loop.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE {

// Each number of up to three digits gets its value at its last digit, in 16 bits, and eight byte
// positions at a time are packed to the front by a table lookup and widened to cells. NEON has no
// instruction that gathers a bit from each byte: each byte keeps the bit of its place in its group
// of eight, and pairwise additions sum the groups into bytes.
struct Neon {
  static constexpr bool short_numbers = true;
  // Each pack stores eight cells from where the one before ended.
  static constexpr std::size_t cells_past = 8;

  KORIDOK_NEON static uint8x16_t Load(const char* p) {
    return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
  }

  KORIDOK_NEON static uint8x16_t Splat(char c) { return vdupq_n_u8(static_cast<std::uint8_t>(c)); }

  // 0xff for each digit byte; `value` gets the digit's value there and 0 elsewhere.
  KORIDOK_NEON static uint8x16_t Digits(const char* p, uint8x16_t& value) {
    const uint8x16_t x = vsubq_u8(Load(p), Splat(first_digit));
    const uint8x16_t is_digit = vcltq_u8(x, vdupq_n_u8(digit_values));
    value = vandq_u8(x, is_digit);
    return is_digit;
  }

  // The sums of the pairs of bytes of `a`, then of `b`.
  KORIDOK_NEON static uint8x16_t PairSums(uint8x16_t a, uint8x16_t b) {
#if defined(__aarch64__)
    return vpaddq_u8(a, b);
#else
    return vcombine_u8(vpadd_u8(vget_low_u8(a), vget_high_u8(a)),
                       vpadd_u8(vget_low_u8(b), vget_high_u8(b)));
#endif
  }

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

  // The high half of `v` widened, and the same plus the products of the high halves of `a` and
  // `b`.
  KORIDOK_NEON static uint32x4_t WidenHigh(uint16x8_t v) {
#if defined(__aarch64__)
    return vmovl_high_u16(v);
#else
    return vmovl_u16(vget_high_u16(v));
#endif
  }
  KORIDOK_NEON static uint16x8_t WidenHighAddProducts(uint8x16_t v, uint8x16_t a, uint8x16_t b) {
#if defined(__aarch64__)
    return vmlal_high_u8(vmovl_high_u8(v), a, b);
#else
    return vmlal_u8(vmovl_u8(vget_high_u8(v)), vget_high_u8(a), vget_high_u8(b));
#endif
  }

  // The 64 bytes of four vectors of 0 or 0xff, as sums of four bytes' bits: byte j of the result
  // holds the bits of bytes 4j to 4j + 3.
  KORIDOK_NEON static uint8x16_t Quads(const uint8x16_t (&v)[4]) {
    static constexpr std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t w = vld1q_u8(weights);
    return PairSums(PairSums(vandq_u8(v[0], w), vandq_u8(v[1], w)),
                    PairSums(vandq_u8(v[2], w), vandq_u8(v[3], w)));
  }

  // The two masks whose quads are `a` and `b`: one last pairwise addition sums each group of eight
  // bytes' bits into a byte, byte k of a mask for bytes 8k to 8k + 7.
  KORIDOK_NEON static void Masks2(uint8x16_t a, uint8x16_t b, std::uint64_t& mask_a,
                                  std::uint64_t& mask_b) {
    std::uint8_t bytes[16];
    vst1q_u8(bytes, PairSums(a, b));
    std::memcpy(&mask_a, bytes, sizeof mask_a);
    std::memcpy(&mask_b, bytes + 8, sizeof mask_b);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    mask_a = __builtin_bswap64(mask_a);
    mask_b = __builtin_bswap64(mask_b);
#endif
  }

  KORIDOK_NEON static Masks Classify(const char* p) {
    uint8x16_t digits[4];
    uint8x16_t line_ends[4];
    uint8x16_t others[4];
    for (int k = 0; k < 4; ++k) {
      const uint8x16_t v = Load(p + 16 * k);
      uint8x16_t value;
      digits[k] = Digits(p + 16 * k, value);
      const uint8x16_t blank =
          vorrq_u8(vcltq_u8(vsubq_u8(v, Splat(first_control_space)), vdupq_n_u8(control_spaces)),
                   vceqq_u8(v, Splat(space)));
      line_ends[k] = vceqq_u8(v, Splat(line_feed));
      others[k] = vmvnq_u8(vorrq_u8(digits[k], blank));
    }
    Masks m{0, 0, 0};
    std::uint64_t unused = 0;
    Masks2(Quads(digits), Quads(line_ends), m.digits, m.line_ends);
    const uint8x16_t other_quads = Quads(others);
    Masks2(other_quads, other_quads, m.others, unused);
    return m;
  }

  // Stores the eight 16-bit `values` that `mask` selects as cells at `out`. The table's byte
  // pairs move whole 16-bit lanes, in whichever order the processor keeps a lane's bytes.
  KORIDOK_NEON static int* Pack(uint16x8_t values, std::uint64_t mask, int* out) {
    const unsigned selected = unsigned(mask & 0xff);
    const uint16x8_t packed = vreinterpretq_u16_u8(
        Lookup(vreinterpretq_u8_u16(values), vld1q_u8(left_pack.of[selected])));
    auto* cells = reinterpret_cast<std::uint32_t*>(out);
    vst1q_u32(cells, vmovl_u16(vget_low_u16(packed)));
    vst1q_u32(cells + 4, WidenHigh(packed));
    return out + left_pack.count[selected];
  }

  // Stores the numbers of the 64 bytes at `p` whose last digits `lasts` selects. The digits before
  // each byte come from the bytes themselves, loaded one and two bytes back, which is cheaper than
  // turning masks into bytes.
  KORIDOK_NEON static void ShortNumbers(const char* p, std::uint64_t lasts, int* out) {
    for (int k = 0; k < 4; ++k) {
      const char* h = p + 16 * k;
      // The ones count only at a number's last digit, which is a digit. The digits one and two
      // bytes before each byte count where they belong to its number.
      const uint8x16_t ones = vsubq_u8(Load(h), Splat(first_digit));
      uint8x16_t tens;
      uint8x16_t hundreds;
      const uint8x16_t tens_digit = Digits(h - 1, tens);
      Digits(h - 2, hundreds);
      hundreds = vandq_u8(hundreds, tens_digit);
      // Ones and tens fit a byte; the hundreds are added in 16 bits.
      const uint8x16_t low = vmlaq_u8(ones, tens, vdupq_n_u8(10));
      const uint16x8_t first =
          vmlal_u8(vmovl_u8(vget_low_u8(low)), vget_low_u8(hundreds), vdup_n_u8(100));
      const uint16x8_t second = WidenHighAddProducts(low, hundreds, vdupq_n_u8(100));
      const std::uint64_t m = lasts >> (16 * k);
      out = Pack(first, m, out);
      out = Pack(second, m >> 8, out);
    }
  }

  // The bytes give the digits before each byte themselves; the mask is for the AVX-512 kernel.
  KORIDOK_NEON static void ChunkNumbers(const char* p, std::uint64_t, std::uint64_t lasts,
                                        int* out) {
    ShortNumbers(p, lasts, out);
  }

  KORIDOK_NEON static void Stream(const char*& q, const char* end, int*& out, int* out_end) {
    StreamShortNumbers<Neon>(q, end, out, out_end);
  }
};

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_NEON_H
