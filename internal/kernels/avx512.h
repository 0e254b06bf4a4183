// The AVX-512 kernel: the whole chunk at once, its numbers converted at once, with a streaming loop
// of its own.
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

// For a byte permutation that gives sixteen numbers an 8-byte slot each, in two vectors of eight:
// byte 8s + j of vector v takes the position of the number that goes to slot s of v. Packing the
// two vectors interleaves them 128-bit lane by 128-bit lane, two numbers of each, so vector 0
// takes numbers 0, 1, 4, 5, 8, 9, 12 and 13, and vector 1 the others, to come out in order.
struct SlotNumbers {
  alignas(64) unsigned char of[2][64];
  constexpr SlotNumbers() : of() {
    for (int v = 0; v < 2; ++v) {
      for (int s = 0; s < 8; ++s) {
        for (int j = 0; j < 8; ++j)
          of[v][8 * s + j] = static_cast<unsigned char>(4 * (s / 2) + 2 * v + s % 2);
      }
    }
  }
};
inline constexpr SlotNumbers slot_numbers;

// The whole chunk at once, with 64-bit masks. The digits one and two bytes before each byte are
// its tens and hundreds where they belong to its number; the bytes of the numbers' last digits are
// compressed to the front, paired and weighed into up to 32 16-bit values, and unpacked to cells.
struct Avx512 {
  static constexpr bool converts_chunks = true;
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
    return {digits, line_ends, ~(digits | whitespace) | line_ends};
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

  // Eight numbers' slots, from the positions of the numbers' last digits at the front of
  // `positions` and the 71 bytes from p - 7 on, 64 of them in `low` and the last 64 in `high`: the
  // eight bytes that end at each number's last digit.
  KORIDOK_AVX512 static __m512i Slots(__m512i numbers, __m512i positions, __m512i low,
                                      __m512i high) {
    // Byte j of a slot: p - 7 + position + j.
    const __m512i offsets =
        _mm512_broadcastq_epi64(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7));
    __m512i at = _mm512_add_epi8(_mm512_permutexvar_epi8(numbers, positions), offsets);
    // Past `low`, byte p - 7 + at is at in `high`, from its first byte at p, as 64 + at - 7.
    at = _mm512_mask_add_epi8(at, _mm512_cmpge_epu8_mask(at, _mm512_set1_epi8(64)), at,
                              _mm512_set1_epi8(64 - 7));
    return _mm512_permutex2var_epi8(low, at, high);
  }

  // `marks` with each byte's mark on each byte before it in its 64-bit lane as well.
  KORIDOK_AVX512 static __m512i MarkBefore(__m512i marks) {
    if constexpr (big_endian) {
      marks = _mm512_or_si512(marks, _mm512_slli_epi64(marks, 8));
      marks = _mm512_or_si512(marks, _mm512_slli_epi64(marks, 16));
      return _mm512_or_si512(marks, _mm512_slli_epi64(marks, 32));
    } else {
      marks = _mm512_or_si512(marks, _mm512_srli_epi64(marks, 8));
      marks = _mm512_or_si512(marks, _mm512_srli_epi64(marks, 16));
      return _mm512_or_si512(marks, _mm512_srli_epi64(marks, 32));
    }
  }

  // Each slot's number as two 32-bit values, its first and its last four digits, as in the AVX2
  // kernel.
  KORIDOK_AVX512 static __m512i FourDigitValues(__m512i slots) {
    const __m512i x = _mm512_sub_epi8(slots, _mm512_set1_epi8(first_digit));
    const __m512i other =
        MarkBefore(_mm512_movm_epi8(_mm512_cmpge_epu8_mask(x, _mm512_set1_epi8(digit_values))));
    const __m512i pairs =
        _mm512_maddubs_epi16(_mm512_andnot_si512(other, x),
                             _mm512_broadcast_i32x4(_mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1,
                                                                  10, 1, 10, 1, 10, 1)));
    return _mm512_madd_epi16(
        pairs, _mm512_broadcast_i32x4(_mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1)));
  }

  KORIDOK_AVX512 static void NumbersOfEight(const char* p, std::uint64_t lasts, std::size_t count,
                                            int* out) {
    const __m512i iota = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i positions = _mm512_maskz_compress_epi8(lasts, iota);
    const __m512i low = _mm512_loadu_si512(p - 7);
    const __m512i high = _mm512_loadu_si512(p);
    const __m512i weights =
        _mm512_broadcast_i32x4(_mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    for (std::size_t k = 0; k < count; k += 16) {
      const __m512i first =
          _mm512_add_epi8(_mm512_load_si512(slot_numbers.of[0]), _mm512_set1_epi8(char(k)));
      const __m512i second =
          _mm512_add_epi8(_mm512_load_si512(slot_numbers.of[1]), _mm512_set1_epi8(char(k)));
      const __m512i a = FourDigitValues(Slots(first, positions, low, high));
      const __m512i b = FourDigitValues(Slots(second, positions, low, high));
      _mm512_storeu_si512(out + k, _mm512_madd_epi16(_mm512_packus_epi32(a, b), weights));
    }
  }

  // Numbers of up to four digits take the same way as longer ones, sixteen at a time.
  KORIDOK_AVX512 static void NumbersOfFour(const char* p, std::uint64_t lasts, std::size_t count,
                                           int* out) {
    NumbersOfEight(p, lasts, count, out);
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

  __attribute__((noinline, flatten)) KORIDOK_AVX512 static bool StreamLong(const char*& q,
                                                                           const char* end,
                                                                           int*& out,
                                                                           int* out_end) {
    return StreamLongNumbers<Avx512>(q, end, out, out_end);
  }
};

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_AVX512_H
