// The AVX2 kernel: a 64-byte chunk as two 32-byte halves, short numbers converted a chunk at a
// time, with a streaming loop of its own.
//
// The kernel's parts, for a file that has the x86 intrinsics or portable stand-ins of them and
// defines KORIDOK_KERNEL_NAMESPACE as the namespace that its copy of the parts goes in and
// KORIDOK_AVX2 as what compiles a function for AVX2: the library compiles them for the processors
// that have AVX2 (x86.cpp), and the tests again as plain code over SIMDe, so that the kernel is
// checked on any processor. The kernel's entry is declared in kernels.h.
#ifndef KORIDOK_INTERNAL_KERNELS_AVX2_H
#define KORIDOK_INTERNAL_KERNELS_AVX2_H

#ifndef KORIDOK_KERNEL_NAMESPACE
#error "define KORIDOK_KERNEL_NAMESPACE as the namespace of this copy of the kernel"
#endif

#include <cstddef>
#include <cstdint>

#include "scan_loop.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE {

// A chunk is two halves of 32 bytes; each number of up to three digits gets its value at its last
// digit, in 16 bits, and eight byte positions at a time are packed to the front by a shuffle from
// a table and widened to cells.
struct Avx2 {
  static constexpr bool short_numbers = true;
  // Each pack stores eight cells from where the one before ended.
  static constexpr std::size_t cells_past = 8;

  KORIDOK_AVX2 static __m256i Load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
  }

  // 0xff for each digit byte; `value` gets the digit's value there and 0 elsewhere.
  KORIDOK_AVX2 static __m256i Digits(const char* p, __m256i& value) {
    const __m256i x = _mm256_sub_epi8(Load(p), _mm256_set1_epi8(first_digit));
    const __m256i is_digit =
        _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(digit_values - 1)), x);
    value = _mm256_and_si256(x, is_digit);
    return is_digit;
  }

  KORIDOK_AVX2 static Masks Classify(const char* p) {
    Masks m{0, 0, 0};
    for (int half = 0; half < 2; ++half) {
      const __m256i v = Load(p + 32 * half);
      __m256i value;
      const __m256i d = Digits(p + 32 * half, value);
      const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(first_control_space));
      const __m256i s = _mm256_or_si256(
          _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(control_spaces - 1)), t),
          _mm256_cmpeq_epi8(v, _mm256_set1_epi8(space)));
      const __m256i lf = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(line_feed));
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

  // Stores the numbers of the 64 bytes at `p` whose last digits `lasts` selects. The digits before
  // each byte come from the bytes themselves, which is cheaper here than turning masks into bytes.
  KORIDOK_AVX2 static void ShortNumbers(const char* p, std::uint64_t lasts, int* out) {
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
      const __m256i ones = _mm256_sub_epi8(Load(h), _mm256_set1_epi8(first_digit));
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

  // The bytes give the digits before each byte themselves; the mask is for the AVX-512 kernel.
  KORIDOK_AVX2 static void ChunkNumbers(const char* p, std::uint64_t, std::uint64_t lasts,
                                        int* out) {
    ShortNumbers(p, lasts, out);
  }

  KORIDOK_AVX2 static void Stream(const char*& q, const char* end, int*& out, int* out_end) {
    StreamShortNumbers<Avx2>(q, end, out, out_end);
  }
};

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_AVX2_H
