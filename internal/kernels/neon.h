// The NEON kernel of ARM: a 64-byte chunk as four 16-byte vectors, its numbers converted at once,
// with the streaming loop of the kernels that do.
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
// positions at a time are packed to the front by a table lookup and widened to cells. Longer
// numbers each have the eight bytes that end at their last digit loaded into a slot of their own,
// and are converted four at a time. NEON has no instruction that gathers a bit from each byte: each
// byte keeps the bit of its place in its group of eight, and pairwise additions sum the groups
// into bytes.
struct Neon {
  static constexpr bool converts_chunks = true;
  // Each pack stores eight cells from where the one before ended, of which at most four can be
  // numbers, each a digit and a blank at least; longer numbers are stored four at a time.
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
  KORIDOK_NEON static void MasksOfQuads(uint8x16_t a, uint8x16_t b, std::uint64_t& mask_a,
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

  // Each byte's classes as bits, from one lookup by its low four bits and one by its high four:
  // a byte is of the classes whose bit both lookups give, and none from 0x80 up, whose high four
  // bits find no bit. The lookups take fewer instructions than comparisons.
  KORIDOK_NEON static uint8x16_t Classes(uint8x16_t v) {
    const uint8x16_t low = Lookup(vld1q_u8(nibble_classes.low), vandq_u8(v, vdupq_n_u8(0x0f)));
    return vandq_u8(low, Lookup(vld1q_u8(nibble_classes.high), vshrq_n_u8(v, 4)));
  }

  // The digits and the stops share the last pairwise additions, which the streaming loops need
  // alone; the line feeds' are left to the compiler to drop there.
  KORIDOK_NEON static Masks Classify(const char* p) {
    uint8x16_t digits[4];
    uint8x16_t stops[4];
    uint8x16_t line_ends[4];
    for (int k = 0; k < 4; ++k) {
      const uint8x16_t v = Load(p + 16 * k);
      const uint8x16_t c = Classes(v);
      digits[k] = vtstq_u8(c, vdupq_n_u8(1 << NibbleClasses::digit_bit));
      stops[k] = vceqq_u8(c, vdupq_n_u8(0));
      line_ends[k] = vceqq_u8(v, Splat(line_feed));
    }
    Masks m{0, 0, 0};
    std::uint64_t unused = 0;
    MasksOfQuads(Quads(digits), Quads(stops), m.digits, m.stops);
    const uint8x16_t line_end_quads = Quads(line_ends);
    MasksOfQuads(line_end_quads, line_end_quads, m.line_ends, unused);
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

  // The first of the `width` bytes that end at the next number's last digit, and that number
  // taken off `ends`, a mask of last digits whose bit 63 - i stands for byte p + i: ARM counts
  // leading zeros in one instruction, and trailing ones in two. Past the last number, the bytes
  // that end at p + 63, whose value is slack.
  KORIDOK_NEON static const char* NextSlot(const char* p, std::uint64_t& ends, int width) {
    const int i = __builtin_clzll(ends | 1);
    ends &= ~(std::uint64_t{1} << 63 >> i);
    return p + i + 1 - width;
  }

  // Each byte of `slots` less '0', and 0 where that is no digit, and on every byte before it in
  // its slot of `Width` bytes: the marks move toward the slot's first byte, the low end of the
  // slot's lane, or its high end on a big-endian processor.
  template <int Width>
  KORIDOK_NEON static uint8x16_t NumberDigits(uint8x16_t slots) {
    const uint8x16_t x = vsubq_u8(slots, Splat(first_digit));
    const uint8x16_t marks = vcgeq_u8(x, vdupq_n_u8(digit_values));
    if constexpr (Width == 4) {
      uint32x4_t m = vreinterpretq_u32_u8(marks);
      if constexpr (big_endian) {
        m = vorrq_u32(m, vshlq_n_u32(m, 8));
        m = vorrq_u32(m, vshlq_n_u32(m, 16));
      } else {
        m = vorrq_u32(m, vshrq_n_u32(m, 8));
        m = vorrq_u32(m, vshrq_n_u32(m, 16));
      }
      return vbicq_u8(x, vreinterpretq_u8_u32(m));
    } else {
      uint64x2_t m = vreinterpretq_u64_u8(marks);
      if constexpr (big_endian) {
        m = vorrq_u64(m, vshlq_n_u64(m, 8));
        m = vorrq_u64(m, vshlq_n_u64(m, 16));
        m = vorrq_u64(m, vshlq_n_u64(m, 32));
      } else {
        m = vorrq_u64(m, vshrq_n_u64(m, 8));
        m = vorrq_u64(m, vshrq_n_u64(m, 16));
        m = vorrq_u64(m, vshrq_n_u64(m, 32));
      }
      return vbicq_u8(x, vreinterpretq_u8_u64(m));
    }
  }

  // Each four digits of `digits` as a 32-bit value.
  KORIDOK_NEON static uint32x4_t FourDigitValues(uint8x16_t digits) {
    static constexpr std::uint8_t tens[16] = {10, 1, 10, 1, 10, 1, 10, 1,
                                              10, 1, 10, 1, 10, 1, 10, 1};
    static constexpr std::uint16_t hundreds[8] = {100, 1, 100, 1, 100, 1, 100, 1};
    const uint16x8_t pairs = vpaddlq_u8(vmulq_u8(digits, vld1q_u8(tens)));
    return vpaddlq_u16(vmulq_u16(pairs, vld1q_u16(hundreds)));
  }

  // The sums of the pairs of 32-bit lanes of `a`, then of `b`.
  KORIDOK_NEON static uint32x4_t PairSums(uint32x4_t a, uint32x4_t b) {
#if defined(__aarch64__)
    return vpaddq_u32(a, b);
#else
    return vcombine_u32(vpadd_u32(vget_low_u32(a), vget_high_u32(a)),
                        vpadd_u32(vget_low_u32(b), vget_high_u32(b)));
#endif
  }

  // The four bytes at `p` as a 32-bit lane holds them.
  KORIDOK_NEON static std::uint32_t Word(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }

  // Numbers of up to four digits, four at a time, each in a 32-bit lane from the start.
  KORIDOK_NEON static void NumbersOfFour(const char* p, std::uint64_t lasts, std::size_t count,
                                         int* out) {
    std::uint64_t ends = ReverseBits(lasts);
    for (std::size_t k = 0; k < count; k += 4) {
      uint32x4_t slots = vdupq_n_u32(Word(NextSlot(p, ends, 4)));
      slots = vsetq_lane_u32(Word(NextSlot(p, ends, 4)), slots, 1);
      slots = vsetq_lane_u32(Word(NextSlot(p, ends, 4)), slots, 2);
      slots = vsetq_lane_u32(Word(NextSlot(p, ends, 4)), slots, 3);
      vst1q_u32(reinterpret_cast<std::uint32_t*>(out + k),
                FourDigitValues(NumberDigits<4>(vreinterpretq_u8_u32(slots))));
    }
  }

  // The next two numbers, each as its first four digits times 10000 and its last four digits.
  KORIDOK_NEON static uint32x4_t TwoNumbersOfEight(const char* p, std::uint64_t& ends) {
    const uint8x8_t first = vld1_u8(reinterpret_cast<const std::uint8_t*>(NextSlot(p, ends, 8)));
    const uint8x8_t second = vld1_u8(reinterpret_cast<const std::uint8_t*>(NextSlot(p, ends, 8)));
    static constexpr std::uint32_t ten_thousands[4] = {10000, 1, 10000, 1};
    return vmulq_u32(FourDigitValues(NumberDigits<8>(vcombine_u8(first, second))),
                     vld1q_u32(ten_thousands));
  }

  // Numbers of up to eight digits, four at a time.
  KORIDOK_NEON static void NumbersOfEight(const char* p, std::uint64_t lasts, std::size_t count,
                                          int* out) {
    std::uint64_t ends = ReverseBits(lasts);
    for (std::size_t k = 0; k < count; k += 4) {
      const uint32x4_t first = TwoNumbersOfEight(p, ends);
      vst1q_u32(reinterpret_cast<std::uint32_t*>(out + k),
                PairSums(first, TwoNumbersOfEight(p, ends)));
    }
  }

  KORIDOK_NEON static void Stream(const char*& q, const char* end, int*& out, int* out_end) {
    StreamShortNumbers<Neon>(q, end, out, out_end);
  }

  __attribute__((noinline, flatten)) KORIDOK_NEON static bool StreamLong(const char*& q,
                                                                         const char* end, int*& out,
                                                                         int* out_end) {
    return StreamLongNumbers<Neon>(q, end, out, out_end);
  }
};

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_NEON_H
