// The AVX-512 kernel: the whole chunk at once, short numbers converted a chunk at a time, with a
// streaming loop of its own.
//
// The kernel's parts, for a file that has the x86 intrinsics or portable stand-ins of them and
// defines KORIDOK_KERNEL_NAMESPACE as the namespace that its copy of the parts goes in and
// KORIDOK_AVX512 as what compiles a function for AVX-512: the library compiles them for the
// processors that have AVX-512 (x86.cpp), and the tests again as plain code over SIMDe, so that the
// kernel is checked on any processor. The kernel's entry is declared in kernels.h.
#ifndef KORIDOK_INTERNAL_KERNELS_AVX512_H
#define KORIDOK_INTERNAL_KERNELS_AVX512_H

#ifndef KORIDOK_KERNEL_NAMESPACE
#error "define KORIDOK_KERNEL_NAMESPACE as the namespace of this copy of the kernel"
#endif

#include <cstddef>
#include <cstdint>

#include "scan_loop.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE {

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
inline constexpr Interleave interleave;

// The whole chunk at once, with 64-bit masks. The digits one and two bytes before each byte are
// its tens and hundreds where they belong to its number; the bytes of the numbers' last digits are
// compressed to the front, paired and weighed into up to 32 16-bit values, and unpacked to cells.
struct Avx512 {
  static constexpr bool short_numbers = true;
  // Cells a chunk may write past its last number: its values are stored sixteen cells at a time,
  // two stores whatever the count, however few numbers the chunk holds.
  static constexpr std::size_t cells_past = 32;

  KORIDOK_AVX512 static Masks Classify(const char* p) {
    const __m512i v = _mm512_loadu_si512(p);
    const std::uint64_t digits = _mm512_cmplt_epu8_mask(
        _mm512_sub_epi8(v, _mm512_set1_epi8(first_digit)), _mm512_set1_epi8(digit_values));
    const std::uint64_t line_ends = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(line_feed));
    const std::uint64_t whitespace =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(first_control_space)),
                               _mm512_set1_epi8(control_spaces)) |
        _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(space));
    return {digits, line_ends, ~(digits | whitespace)};
  }

  // Each byte at `p` less '0', and where that is a digit.
  KORIDOK_AVX512 static std::uint64_t Digits(const char* p, __m512i& value) {
    value = _mm512_sub_epi8(_mm512_loadu_si512(p), _mm512_set1_epi8(first_digit));
    return _mm512_cmplt_epu8_mask(value, _mm512_set1_epi8(digit_values));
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

  // The tens and hundreds come from the digit mask, which the loop has at hand.
  KORIDOK_AVX512 static void ChunkNumbers(const char* p, std::uint64_t digits, std::uint64_t lasts,
                                          int* out) {
    const std::uint64_t tens = digits << 1;
    const std::uint64_t hundreds = tens & digits << 2;
    const __m512i zero = _mm512_set1_epi8(first_digit);
    Convert(_mm512_sub_epi8(_mm512_loadu_si512(p), zero),
            _mm512_maskz_sub_epi8(tens, _mm512_loadu_si512(p - 1), zero),
            _mm512_maskz_sub_epi8(hundreds, _mm512_loadu_si512(p - 2), zero), lasts, out);
  }

  // The streaming loop of the AVX2 kernel, with the masks of the bytes one, two and three before
  // each byte taken from comparisons of their own: they are loaded anyway, and comparing them costs
  // less than carrying the digits of the chunk before through shifts and moves between registers.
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

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_AVX512_H
