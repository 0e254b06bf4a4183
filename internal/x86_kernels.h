// The x86 kernels' parts, for the loop of scan_loop.h. Include after the intrinsics of
// <immintrin.h>, or portable stand-ins of them, and after defining KORIDOK_AVX2 and
// KORIDOK_AVX512 as what compiles a function for those vector units: the library's scan_kernels.cpp
// compiles them for the processors that have the units, and the tests compile them again as
// portable code, so that every kernel is checked on any processor.
#ifndef KORIDOK_INTERNAL_X86_KERNELS_H
#define KORIDOK_INTERNAL_X86_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "scan_loop.h"

namespace koridok {
namespace scan {
namespace {

// For each 8-bit mask, the byte shuffle that moves the 16-bit values it selects to the front.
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
constexpr LeftPack left_pack;

// Thirty-two bytes at a time. A chunk is two halves; each number of up to three digits gets its
// value at its last digit, in 16 bits, and eight byte positions at a time are packed to the front
// by a shuffle from a table and widened to cells.
struct Avx2 {
  static constexpr bool short_numbers = true;
  // Cells a chunk may write past its last number: each pack stores eight from where the one before
  // ended.
  static constexpr std::size_t cells_past = 8;

  KORIDOK_AVX2 static __m256i Load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
  }

  // 0xff for each digit byte; `value` gets the digit's value there and 0 elsewhere.
  KORIDOK_AVX2 static __m256i Digits(const char* p, __m256i& value) {
    const __m256i x = _mm256_sub_epi8(Load(p), _mm256_set1_epi8('0'));
    const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(9)), x);
    value = _mm256_and_si256(x, is_digit);
    return is_digit;
  }

  KORIDOK_AVX2 static void Stream(const char*& q, const char* end, int*& out, int* out_end) {
    scan::Stream<Avx2>(q, end, out, out_end);
  }

  KORIDOK_AVX2 static Masks Classify(const char* p) {
    Masks m{0, 0, 0};
    for (int half = 0; half < 2; ++half) {
      const __m256i v = Load(p + 32 * half);
      __m256i value;
      const __m256i d = Digits(p + 32 * half, value);
      // Tab to carriage return, the line feed among them, and the space.
      const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8('\t'));
      const __m256i s =
          _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(4)), t),
                          _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')));
      const __m256i lf = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'));
      const auto shift = 32 * half;
      m.digits |= std::uint64_t(unsigned(_mm256_movemask_epi8(d))) << shift;
      m.line_ends |= std::uint64_t(unsigned(_mm256_movemask_epi8(lf))) << shift;
      m.others |= std::uint64_t(~unsigned(_mm256_movemask_epi8(_mm256_or_si256(d, s)))) << shift;
    }
    return m;
  }

  // Stores the eight 16-bit `values` that `mask` selects as cells at `out`.
  KORIDOK_AVX2 static int* Pack(__m128i values, std::uint64_t mask, int* out) {
    const unsigned selected = unsigned(mask & 0xff);
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i*>(left_pack.of[selected]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_cvtepu16_epi32(_mm_shuffle_epi8(values, shuffle)));
    return out + PopCount(selected);
  }

  // The digits before each byte come from the bytes themselves, which is cheaper here than
  // turning the masks back into bytes; the masks are for the AVX-512 kernel.
  KORIDOK_AVX2 static void ShortNumbers(const char* p, Lookback, std::uint64_t lasts, int* out) {
    // Each byte's 16-bit value is ones + 10 tens + 100 hundreds, as pairs (ones + 10 tens,
    // hundreds) weighed by (1, 100). The weights are laid out byte by byte, as the multiplication
    // pairs them, rather than as 16-bit numbers, whose bytes only x86 orders low first: so the
    // emulated kernel reads the same on a big-endian processor.
    const __m256i weights =
        _mm256_setr_epi8(1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1,
                         100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100);
    // Ten times a digit, for each 128-bit lane.
    const __m256i ten_times = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0));
    for (int half = 0; half < 2; ++half) {
      const char* h = p + 32 * half;
      // The ones count only at a number's last digit, which is a digit. The digits one and two
      // bytes before each byte count where they belong to its number; a number running on from the
      // chunk before has its first digits in the bytes before this one.
      const __m256i ones = _mm256_sub_epi8(Load(h), _mm256_set1_epi8('0'));
      __m256i tens, hundreds;
      const __m256i tens_digit = Digits(h - 1, tens);
      Digits(h - 2, hundreds);
      hundreds = _mm256_and_si256(hundreds, tens_digit);
      const __m256i low = _mm256_add_epi8(ones, _mm256_shuffle_epi8(ten_times, tens));
      // In each 128-bit lane, unpacking interleaves eight byte positions: a holds positions 0 to
      // 7 and 16 to 23 of the half, b positions 8 to 15 and 24 to 31.
      const __m256i a = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(low, hundreds), weights);
      const __m256i b = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(low, hundreds), weights);
      const std::uint64_t m = lasts >> (32 * half);
      out = Pack(_mm256_castsi256_si128(a), m, out);
      out = Pack(_mm256_castsi256_si128(b), m >> 8, out);
      out = Pack(_mm256_extracti128_si256(a, 1), m >> 16, out);
      out = Pack(_mm256_extracti128_si256(b, 1), m >> 24, out);
    }
  }
};

// For a byte permutation of two vectors: bytes 2k and 2k + 1 take byte n of the first and of the
// second, the pair of number n. The numbers are laid out so that unpacking the low and the high
// four 16-bit lanes of each 128-bit lane, which crosses no lane, gives numbers 0 to 15 and 16 to 31
// in order: lane j holds numbers 4j to 4j + 3, then 16 + 4j to 16 + 4j + 3.
struct Interleave {
  alignas(64) unsigned char of[64];
  constexpr Interleave() : of() {
    for (int k = 0; k < 32; ++k) {
      const int lane = k / 8;
      const int i = k % 8;
      const int n = i < 4 ? 4 * lane + i : 16 + 4 * lane + i - 4;
      of[2 * k] = static_cast<unsigned char>(n);
      of[2 * k + 1] = static_cast<unsigned char>(64 + n);
    }
  }
};
constexpr Interleave interleave;

// The whole chunk at once, with 64-bit masks. The digits one and two bytes before each byte are
// its tens and hundreds where they belong to its number; the bytes of the numbers' last digits are
// compressed to the front, paired and weighed into up to 32 16-bit values, and widened to cells.
struct Avx512 {
  static constexpr bool short_numbers = true;
  // Cells a chunk may write past its last number: two stores of sixteen, however few numbers the
  // chunk holds.
  static constexpr std::size_t cells_past = 32;

  KORIDOK_AVX512 static Masks Classify(const char* p) {
    const __m512i v = _mm512_loadu_si512(p);
    const std::uint64_t digits =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('0')), _mm512_set1_epi8(10));
    const std::uint64_t line_ends = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
    // Tab to carriage return, the line feed among them, and the space.
    const std::uint64_t blanks =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('\t')), _mm512_set1_epi8(5)) |
        _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' '));
    return {digits, line_ends, ~(digits | blanks)};
  }

  // Each byte at `p` less '0', and where that is a digit.
  KORIDOK_AVX512 static std::uint64_t Digits(const char* p, __m512i& value) {
    value = _mm512_sub_epi8(_mm512_loadu_si512(p), _mm512_set1_epi8('0'));
    return _mm512_cmplt_epu8_mask(value, _mm512_set1_epi8(10));
  }

  // Stores as cells the numbers whose last digits `lasts` selects, from the digits at each byte
  // and the two bytes before it, each 0 where it is no digit of the number. Only the ones need not
  // be 0 elsewhere.
  KORIDOK_AVX512 static void Convert(__m512i ones, __m512i tens, __m512i hundreds,
                                     std::uint64_t lasts, int* out) {
    // Ones and ten tens fit a byte. Shifting 16-bit lanes multiplies the tens by 8 and 2 without a
    // carry from one byte into the next, since no digit exceeds 9.
    const __m512i low = _mm512_add_epi8(
        ones, _mm512_add_epi8(_mm512_slli_epi16(tens, 3), _mm512_slli_epi16(tens, 1)));
    // The pairs (ones + 10 tens, hundreds) of the numbers, laid out as `interleave` says, weighed
    // (1, 100). The weights are laid out byte by byte, as the multiplication pairs them, so that
    // the emulated kernel reads the same on a big-endian processor.
    const __m512i pairs = _mm512_permutex2var_epi8(_mm512_maskz_compress_epi8(lasts, low),
                                                   _mm512_load_si512(interleave.of),
                                                   _mm512_maskz_compress_epi8(lasts, hundreds));
    const __m512i weights = _mm512_broadcast_i32x4(
        _mm_setr_epi8(1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100));
    const __m512i values = _mm512_maddubs_epi16(pairs, weights);
    // Each value and a zero above it make a cell; the zero comes first on a big-endian processor,
    // where only the emulated kernel runs. A chunk holds at most 32 numbers; the cells past them
    // are slack.
    const __m512i zero = _mm512_setzero_si512();
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    _mm512_storeu_si512(out, _mm512_unpacklo_epi16(zero, values));
    _mm512_storeu_si512(out + 16, _mm512_unpackhi_epi16(zero, values));
#else
    _mm512_storeu_si512(out, _mm512_unpacklo_epi16(values, zero));
    _mm512_storeu_si512(out + 16, _mm512_unpackhi_epi16(values, zero));
#endif
  }

  KORIDOK_AVX512 static void ShortNumbers(const char* p, Lookback digits, std::uint64_t lasts,
                                          int* out) {
    const __m512i zero = _mm512_set1_epi8('0');
    Convert(_mm512_sub_epi8(_mm512_loadu_si512(p), zero),
            _mm512_maskz_sub_epi8(digits.tens, _mm512_loadu_si512(p - 1), zero),
            _mm512_maskz_sub_epi8(digits.hundreds, _mm512_loadu_si512(p - 2), zero), lasts, out);
  }

  // The streaming loop of scan_loop.h, with the masks of the bytes one, two and three before each
  // byte taken from comparisons of their own: they are loaded anyway, and comparing them costs less
  // than carrying the digits of the chunk before through shifts and moves between registers.
  // Combining the masks with the mask registers' own instructions, which saves the moves, measured
  // slower still.
  KORIDOK_AVX512 static void Stream(const char*& q, const char* end, int*& out, int* out_end) {
    const char* const start = q;
    // Bit i stands for byte i - 1. The byte before the first chunk may end a number already read.
    std::uint64_t taken = ~std::uint64_t{1};
    // Unrolled twice, the loop made the scan alone 10% faster on an AMD EPYC; four times, no
    // faster. The AVX2 loop gained nothing from it.
#pragma GCC unroll 2
    while (std::size_t(end - q) >= chunk) {
      const Masks m = Classify(q);
      __m512i ones, tens, hundreds;
      const std::uint64_t d1 = Digits(q - 1, ones);
      const std::uint64_t d2 = Digits(q - 2, tens);
      const std::uint64_t d3 = Digits(q - 3, hundreds);
      const std::uint64_t lasts = d1 & ~m.digits & taken;
      const std::size_t numbers = PopCount(lasts);
      if (!Streams(m, d1, d2, d3) || numbers > std::size_t(out_end - out)) break;
      Convert(ones, _mm512_maskz_mov_epi8(d2, tens), _mm512_maskz_mov_epi8(d2 & d3, hundreds),
              lasts, out);
      out += numbers;
      q += chunk;
      taken = ~std::uint64_t{0};
    }
    if (q != start) LeaveLastNumber(q, Classify(q - chunk).digits);
  }
};

}  // namespace
}  // namespace scan
}  // namespace koridok

#endif  // KORIDOK_INTERNAL_X86_KERNELS_H
