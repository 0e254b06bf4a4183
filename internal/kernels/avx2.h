// The AVX2 kernel: a 64-byte chunk as two 32-byte halves, its numbers converted at once.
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
#include <cstring>

#include "scan_loop.h"

namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE {

// A chunk is two halves of 32 bytes; each number of up to three digits gets its value at its last
// digit, in 16 bits, and eight byte positions at a time are packed to the front by a shuffle from
// a table and widened to cells. Longer numbers each have the four or eight bytes that end at their
// last digit loaded into a slot of their own, and are converted eight or four at a time.
struct Avx2 {
  static constexpr bool converts_chunks = true;
  // Each pack stores eight cells from where the one before ended, of which at most four can be
  // numbers, each a digit and a blank at least; longer numbers are stored eight or four at a time.
  static constexpr std::size_t cells_past = 8;

  KORIDOK_AVX2 static __m256i Load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
  }

  // 0xff for each byte of `x`, bytes less '0', that is no digit. The test shares its constant
  // with the line feed's.
  KORIDOK_AVX2 static __m256i NotDigits(__m256i x) {
    return _mm256_cmpeq_epi8(_mm256_max_epu8(x, _mm256_set1_epi8(digit_values)), x);
  }

  // 0xff for each byte at `p` that is no digit; `value` gets the digit's value there and 0
  // elsewhere.
  KORIDOK_AVX2 static __m256i NotDigits(const char* p, __m256i& value) {
    const __m256i x = _mm256_sub_epi8(Load(p), _mm256_set1_epi8(first_digit));
    const __m256i not_digit = NotDigits(x);
    value = _mm256_andnot_si256(not_digit, x);
    return not_digit;
  }

  // Each byte's classes as bits, from one lookup by its low four bits and one by its high four: a
  // byte is of the classes whose bit both lookups give. The low four bits pick 0 for a byte from
  // 0x80 up, for which the shuffle gives 0; the lookups take fewer instructions and fewer
  // registers than comparisons.
  KORIDOK_AVX2 static __m256i Classes(__m256i v) {
    const __m256i low = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(nibble_classes.low))),
        v);
    const __m256i high = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(nibble_classes.high))),
        _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0f)));
    return _mm256_and_si256(low, high);
  }

  // Bit i of the mask: byte i of the 32 has `bit` among its classes.
  template <int Bit>
  KORIDOK_AVX2 static std::uint64_t ClassMask(__m256i classes) {
    // The class's bit moves to the top of its byte: a 16-bit shift by less than 8 leaves each
    // byte's top bit to a bit of the byte itself, in either byte order.
    return unsigned(_mm256_movemask_epi8(_mm256_slli_epi16(classes, 7 - Bit)));
  }

  // Bit i of the mask: byte i of the 32 is 0xff.
  KORIDOK_AVX2 static std::uint64_t Mask(__m256i bytes) {
    return unsigned(_mm256_movemask_epi8(bytes));
  }

  // The streaming loops take the digits and the stops alone; the line feeds are left to the
  // compiler to drop there.
  KORIDOK_AVX2 static Masks Classify(const char* p) {
    Masks m{0, 0, 0};
    for (int half = 0; half < 2; ++half) {
      const __m256i v = Load(p + 32 * half);
      const __m256i c = Classes(v);
      const auto shift = 32 * half;
      m.digits |= ClassMask<NibbleClasses::digit_bit>(c) << shift;
      m.line_ends |= Mask(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(line_feed))) << shift;
      m.stops |= Mask(_mm256_cmpeq_epi8(c, _mm256_setzero_si256())) << shift;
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
    // Ten times a digit, for each 128-bit lane: written whole, so that the compiler loads it
    // whole where it runs out of registers, and keeps no 32-byte vector on the stack.
    const __m256i ten_times =
        _mm256_setr_epi8(0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 40,
                         50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0);
    for (int half = 0; half < 2; ++half) {
      const char* h = p + 32 * half;
      // The ones count only at a number's last digit, which is a digit. The digits one and two
      // bytes before each byte count where they belong to its number; a number running on from the
      // chunk before has its first digits in the bytes before this one.
      const __m256i ones = _mm256_sub_epi8(Load(h), _mm256_set1_epi8(first_digit));
      __m256i tens, hundreds;
      const __m256i tens_not_digit = NotDigits(h - 1, tens);
      NotDigits(h - 2, hundreds);
      hundreds = _mm256_andnot_si256(tens_not_digit, hundreds);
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

  // The `Word` of bytes at `p` that ends at the next number's last digit that `lasts` selects,
  // which is then taken off. Past the last number, the bytes that end at p + 64, whose value is
  // slack: the instruction that counts trailing zeros counts 64 in 0.
  template <class Word>
  KORIDOK_AVX2 static Word NextSlot(const char* p, std::uint64_t& lasts) {
    Word slot;
    std::memcpy(&slot, p + _tzcnt_u64(lasts) + 1 - sizeof slot, sizeof slot);
    lasts &= lasts - 1;
    return slot;
  }

  // The next four numbers' slots of four bytes, for numbers of up to four digits.
  KORIDOK_AVX2 static __m128i FourSlotsOfFour(const char* p, std::uint64_t& lasts) {
    __m128i slots = _mm_cvtsi32_si128(NextSlot<int>(p, lasts));
    slots = _mm_insert_epi32(slots, NextSlot<int>(p, lasts), 1);
    slots = _mm_insert_epi32(slots, NextSlot<int>(p, lasts), 2);
    return _mm_insert_epi32(slots, NextSlot<int>(p, lasts), 3);
  }

  // The next two numbers' slots of eight bytes.
  KORIDOK_AVX2 static __m128i TwoSlotsOfEight(const char* p, std::uint64_t& lasts) {
    const __m128i first = _mm_cvtsi64_si128(NextSlot<long long>(p, lasts));
    return _mm_insert_epi64(first, NextSlot<long long>(p, lasts), 1);
  }

  // Each byte of `slots` less '0', and 0xff where that is no digit, and on every byte before it
  // in its slot of `Width` bytes: the marks move toward the slot's first byte, the low end of the
  // slot's lane, or its high end on a big-endian processor.
  template <int Width>
  KORIDOK_AVX2 static __m256i NumberDigits(__m256i slots) {
    const __m256i x = _mm256_sub_epi8(slots, _mm256_set1_epi8(first_digit));
    __m256i marks = NotDigits(x);
    for (int bits = 8; bits < 8 * Width; bits *= 2) {
      const __m256i moved =
          Width == 4
              ? (big_endian ? _mm256_slli_epi32(marks, bits) : _mm256_srli_epi32(marks, bits))
              : (big_endian ? _mm256_slli_epi64(marks, bits) : _mm256_srli_epi64(marks, bits));
      marks = _mm256_or_si256(marks, moved);
    }
    return _mm256_andnot_si256(marks, x);
  }

  // Each four digits of `digits` as a 32-bit value. The weights are laid out byte by byte and 16
  // bits by 16 bits, as the multiplications pair them, so the emulated kernel reads the same on a
  // big-endian processor.
  KORIDOK_AVX2 static __m256i FourDigitValues(__m256i digits) {
    const __m256i pairs = _mm256_maddubs_epi16(
        digits, _mm256_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10,
                                 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
    return _mm256_madd_epi16(
        pairs, _mm256_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1));
  }

  // Numbers of up to four digits, eight at a time, each in a 32-bit lane from the start.
  KORIDOK_AVX2 static void NumbersOfFour(const char* p, std::uint64_t lasts, std::size_t count,
                                         int* out) {
    for (std::size_t k = 0; k < count; k += 8) {
      const __m128i low = FourSlotsOfFour(p, lasts);
      const __m256i slots =
          _mm256_inserti128_si256(_mm256_castsi128_si256(low), FourSlotsOfFour(p, lasts), 1);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                          FourDigitValues(NumberDigits<4>(slots)));
    }
  }

  // Numbers of up to eight digits, four at a time, each as its first and last four digits, which
  // one more multiplication joins. Packed with themselves, numbers 0 and 1 come out in the first
  // 128-bit lane, 2 and 3 in the second. One loop of fours, rather than eights and a last four,
  // keeps its constants in registers.
  KORIDOK_AVX2 static void NumbersOfEight(const char* p, std::uint64_t lasts, std::size_t count,
                                          int* out) {
    for (std::size_t k = 0; k < count; k += 4) {
      const __m128i n01 = TwoSlotsOfEight(p, lasts);
      const __m256i slots =
          _mm256_inserti128_si256(_mm256_castsi128_si256(n01), TwoSlotsOfEight(p, lasts), 1);
      const __m256i fours = FourDigitValues(NumberDigits<8>(slots));
      const __m256i values =
          _mm256_madd_epi16(_mm256_packus_epi32(fours, fours),
                            _mm256_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1, 10000, 1,
                                              10000, 1, 10000, 1, 10000, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                       _mm256_castsi256_si128(_mm256_permute4x64_epi64(values, 0x08)));
    }
  }

  KORIDOK_AVX2 static void Stream(const char*& q, const char* end, int*& out, int* out_end) {
    StreamShortNumbers<Avx2>(q, end, out, out_end);
  }

  __attribute__((noinline, flatten)) KORIDOK_AVX2 static bool StreamLong(const char*& q,
                                                                         const char* end, int*& out,
                                                                         int* out_end) {
    return StreamLongNumbers<Avx2>(q, end, out, out_end);
  }
};

}  // namespace koridok::scan::KORIDOK_KERNEL_NAMESPACE

#endif  // KORIDOK_INTERNAL_KERNELS_AVX2_H
