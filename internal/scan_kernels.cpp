#include "scan_kernels.h"

#include <cstdint>
#include <cstring>
#include <iterator>

// What each kernel is compiled for, in the compilers' target attribute names; the kernel table
// checks the processor for the same names, so the two cannot drift apart.
#define KORIDOK_SSE2_TARGET "sse2"
#define KORIDOK_AVX2_TARGET "avx2,bmi,bmi2,popcnt"
#define KORIDOK_AVX512_TARGET "avx512f,avx512bw,avx512vbmi2,avx2,bmi,bmi2,popcnt"

// The x86-64 kernels are built beside the baseline code and chosen by what the processor has, so
// that one binary runs on every x86-64 and uses the widest vectors where they are.
#if defined(__x86_64__) && defined(__GNUC__)
#define KORIDOK_X86_KERNELS 1
// g++ 12 takes the deliberately undefined start values inside its own AVX-512 intrinsics for
// mistakes (its bug 105593); it reports them at the intrinsics' own lines, so the headers alone are
// exempt.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#define KORIDOK_AVX2 __attribute__((target(KORIDOK_AVX2_TARGET)))
#define KORIDOK_AVX512 __attribute__((target(KORIDOK_AVX512_TARGET)))
#define KORIDOK_X86(scan) scan
#else
#define KORIDOK_X86_KERNELS 0
#define KORIDOK_X86(scan) nullptr
#endif

#if defined(__GNUC__)
// A kernel's entry inlines the shared loop and its own parts into one function compiled for its
// vector units.
#define KORIDOK_FLATTEN __attribute__((flatten))
#else
#define KORIDOK_FLATTEN
#endif

namespace koridok {
namespace scan {
namespace {

// Bit i of each mask stands for byte i of a chunk.
struct Masks {
  std::uint64_t digits;
  std::uint64_t line_ends;
  std::uint64_t others;  // neither a digit, a blank nor a line feed
};

// Where the digits of a chunk's numbers of up to three digits are. Bit i of `ones`: byte i is a
// digit; of `tens`: byte i - 1 is one; of `hundreds`: bytes i - 1 and i - 2 both are. Bytes before
// the chunk count, from the chunk before. At the last digit of a number, which is the only place a
// kernel takes a value from, the three give its digits from the right.
struct Lookback {
  std::uint64_t ones;
  std::uint64_t tens;
  std::uint64_t hundreds;
};

// Bits 0 to n - 1.
std::uint64_t LowBits(int n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

int LowestBit(std::uint64_t x) {  // x is not 0
#if defined(__GNUC__)
  return __builtin_ctzll(x);
#else
  int i = 0;
  while (!(x >> i & 1)) ++i;
  return i;
#endif
}

int HighestBit(std::uint64_t x) {  // x is not 0
#if defined(__GNUC__)
  return 63 - __builtin_clzll(x);
#else
  int i = 63;
  while (!(x >> i & 1)) --i;
  return i;
#endif
}

// How many of the top bits are set.
int LeadingOnes(std::uint64_t x) { return x == ~std::uint64_t{0} ? 64 : 63 - HighestBit(~x); }

std::size_t PopCount(std::uint64_t x) {
#if defined(__GNUC__)
  return std::size_t(__builtin_popcountll(x));
#else
  std::size_t n = 0;
  for (; x; x &= x - 1) ++n;
  return n;
#endif
}

// The value of the `length` (1 to 8) digits at `p`: the digits move to the top of a word, behind
// zeros, and pairs, fours and eights of them are combined in three multiplications.
int EightDigits(const char* p, int length) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  v = (v - 0x3030303030303030u) << (8 * (8 - length));
  v = v * 10 + (v >> 8);
  v = ((v & 0x000000ff000000ffu) * (100 + (1000000ull << 32)) +
       ((v >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32))) >>
      32;
  return static_cast<int>(v);
}

// One chunk at `q`, whatever it holds: its numbers go to `out` one at a time, and `q` moves to
// where the scan goes on. A kernel K gives the chunk's masks.
thread_local std::uint64_t scan_calls[5];

template <class K>
Stop ScanChunk(const char*& q, int*& out, int* out_end) {
  const Masks m = K::Classify(q);
  const std::uint64_t stops = m.others | m.line_ends;
  const int stop = stops ? LowestBit(stops) : int(chunk);
  const bool at_line_end = stop < int(chunk) && (m.line_ends >> stop & 1);
  std::uint64_t digits = m.digits & LowBits(stop);
  // A number touching the end of the chunk may go on in the next; one touching an other byte is
  // for the exact reading. Either way the chunk ends at its first digit.
  int limit = stop;
  if (!at_line_end && stop > 0 && (digits >> (stop - 1) & 1)) {
    const std::uint64_t non_digits = ~digits & LowBits(stop - 1);
    limit = non_digits ? HighestBit(non_digits) + 1 : 0;
    digits &= LowBits(limit);
  }
  std::uint64_t firsts = digits & ~(digits << 1);
  for (std::uint64_t lasts = digits & ~(digits >> 1); firsts;
       firsts &= firsts - 1, lasts &= lasts - 1) {
    const int first = LowestBit(firsts);
    const int last = LowestBit(lasts);
    if (last - first >= 8) {
      q += first;
      return Stop::exact;
    }
    *out++ = EightDigits(q + first, last - first + 1);
    if (out == out_end) {
      q += last + 1;
      return Stop::full;
    }
  }
  q += limit;
  if (stop == int(chunk) && limit > 0) return Stop::more;
  return at_line_end ? Stop::line_end : Stop::exact;
}

// Converts chunk after chunk of short numbers between blanks, 64 bytes at a time, for as long as
// they come and the cells last. A number that runs on into the next chunk is carried in the digit
// mask instead of starting the next chunk at its first digit, so that where a chunk starts never
// waits for the masks of the one before. Leaves `q` at the first chunk of anything else, or at the
// first digit of a number running into it.
template <class K>
void Stream(const char*& q, const char* end, int*& out, int* out_end) {
  static_assert(K::cells_past <= cells_slack, "a chunk's stores stay within the slack");
  std::uint64_t carried = 0;  // the digits of the chunk before
  int running = 0;            // the digits at its end of a number that goes on into this one
  // The byte after a chunk tells whether a number at its end goes on.
  while (std::size_t(end - q) > chunk) {
    const Masks m = K::Classify(q);
    const std::uint64_t d = m.digits;
    const std::uint64_t d1 = d << 1 | carried >> 63;  // bit i: byte i - 1 is a digit
    const std::uint64_t d2 = d << 2 | carried >> 62;
    const std::uint64_t d3 = d << 3 | carried >> 61;
    const bool goes_on = IsDigit(q[chunk]);
    const std::uint64_t lasts = d & ~(d >> 1 | std::uint64_t{goes_on} << 63);
    const std::size_t numbers = PopCount(lasts);
    if ((m.others | m.line_ends | (d & d1 & d2 & d3)) != 0 ||
        numbers > std::size_t(out_end - out)) {
      break;
    }
    K::ShortNumbers(q, Lookback{d, d1, d1 & d2}, lasts, out);
    out += numbers;
    q += chunk;
    carried = d;
    running = goes_on ? LeadingOnes(d) : 0;
  }
  q -= running;
}

template <class K>
Scanned ScanChunks(const char*& p, const char* end, int* cells, std::size_t count) {
  ++scan_calls[std::size_t(K::kernel)];
  // The position and the output stay in registers; `p` is written once, at the end.
  const char* q = p;
  int* out = cells;
  int* const out_end = cells + count;
  Stop stop = Stop::more;
  while (stop == Stop::more) {
    if constexpr (K::short_numbers) Stream<K>(q, end, out, out_end);
    if (out == out_end) {
      stop = Stop::full;
    } else if (std::size_t(end - q) < chunk) {
      break;
    } else {
      stop = ScanChunk<K>(q, out, out_end);
    }
  }
  p = q;
  return {std::size_t(out - cells), stop};
}

// ---------------------------------------------------------------------------------------------
// The kernels

// Sixteen bytes at a time, in the compilers' generic vectors: NEON on arm64, SSE2 on x86-64, and
// whatever another processor offers, without an intrinsic.
struct Portable {
  static constexpr Kernel kernel = Kernel::portable;
  using Bytes = unsigned char __attribute__((vector_size(16)));
  using Words = std::uint64_t __attribute__((vector_size(16)));

  static constexpr bool short_numbers = false;

  // Bit i is set where byte i of `is`, 0 or 0xff in each byte, is 0xff. There is no byte mask
  // instruction to rely on: each half's eight bits are gathered into its top byte by one
  // multiplication, in which byte k of the half lands there times 2 to the k, with no carries.
  static std::uint64_t Bits(Bytes is) {
    const Words halves = (Words)(is & 1);
    std::uint64_t bits = 0;
    for (int half = 0; half < 2; ++half) {
      std::uint64_t bytes = halves[half];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      bytes = __builtin_bswap64(bytes);
#endif
      bits |= (bytes * 0x0102040810204080u) >> 56 << (8 * half);
    }
    return bits;
  }

  static Masks Classify(const char* p) {
    Masks m{0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      Bytes v;
      std::memcpy(&v, p + 16 * k, sizeof v);
      const Bytes digit = (Bytes)(v - '0' < 10);
      // Tab to carriage return, the line feed among them, and the space.
      const Bytes blank = (Bytes)((v - '\t' < 5) | (v == ' '));
      const auto shift = 16 * k;
      m.digits |= Bits(digit) << shift;
      m.line_ends |= Bits((Bytes)(v == '\n')) << shift;
      m.others |= Bits(~(digit | blank)) << shift;
    }
    return m;
  }
};

KORIDOK_FLATTEN Scanned ScanPortable(const char*& p, const char* end, int* cells,
                                     std::size_t count) {
  return ScanChunks<Portable>(p, end, cells, count);
}

#if KORIDOK_X86_KERNELS

// Sixteen bytes at a time, on every x86-64.
struct Sse2 {
  static constexpr Kernel kernel = Kernel::sse2;
  static constexpr bool short_numbers = false;

  static Masks Classify(const char* p) {
    Masks m{0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      // '0' to '9'.
      const __m128i d = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                      _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
      // Tab to carriage return, the line feed among them, and the space.
      const __m128i s = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                     _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)),
                                                   _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1))));
      const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
      const auto shift = 16 * k;
      m.digits |= std::uint64_t(unsigned(_mm_movemask_epi8(d))) << shift;
      m.line_ends |= std::uint64_t(unsigned(_mm_movemask_epi8(lf))) << shift;
      m.others |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_or_si128(d, s))) ^ 0xffffu) << shift;
    }
    return m;
  }
};

KORIDOK_FLATTEN Scanned ScanSse2(const char*& p, const char* end, int* cells, std::size_t count) {
  return ScanChunks<Sse2>(p, end, cells, count);
}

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
  static constexpr Kernel kernel = Kernel::avx2;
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
    // hundreds) weighed by (1, 100).
    const __m256i weights = _mm256_set1_epi16(100 << 8 | 1);
    for (int half = 0; half < 2; ++half) {
      const char* h = p + 32 * half;
      // The digits one and two bytes before each byte, where they belong to its number; a number
      // running on from the chunk before has its first digits in the bytes before this one.
      __m256i ones, tens, hundreds;
      Digits(h, ones);
      const __m256i tens_digit = Digits(h - 1, tens);
      Digits(h - 2, hundreds);
      hundreds = _mm256_and_si256(hundreds, tens_digit);
      const __m256i low = _mm256_add_epi8(
          ones, _mm256_add_epi8(_mm256_slli_epi16(tens, 3), _mm256_slli_epi16(tens, 1)));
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

KORIDOK_AVX2 KORIDOK_FLATTEN Scanned ScanAvx2(const char*& p, const char* end, int* cells,
                                              std::size_t count) {
  return ScanChunks<Avx2>(p, end, cells, count);
}

// The whole chunk at once, with 64-bit masks. The digits one and two bytes before each byte are
// its tens and hundreds where they belong to its number; the bytes of the numbers' last digits are
// compressed to the front, then widened and combined into up to 32 cells.
struct Avx512 {
  static constexpr Kernel kernel = Kernel::avx512;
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

  // The bytes that `lasts` selects, moved to the front, as 16-bit values of the first 32.
  KORIDOK_AVX512 static __m512i Selected(__m512i bytes, std::uint64_t lasts) {
    return _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_compress_epi8(lasts, bytes)));
  }

  KORIDOK_AVX512 static void ShortNumbers(const char* p, Lookback digits, std::uint64_t lasts,
                                          int* out) {
    const __m512i zero = _mm512_set1_epi8('0');
    const __m512i ones = _mm512_maskz_sub_epi8(digits.ones, _mm512_loadu_si512(p), zero);
    const __m512i tens = _mm512_maskz_sub_epi8(digits.tens, _mm512_loadu_si512(p - 1), zero);
    const __m512i hundreds =
        _mm512_maskz_sub_epi8(digits.hundreds, _mm512_loadu_si512(p - 2), zero);
    // Ones and ten tens fit a byte. Shifting 16-bit lanes multiplies the tens by 8 and 2 without a
    // carry from one byte into the next, since no digit exceeds 9.
    const __m512i low = _mm512_add_epi8(
        ones, _mm512_add_epi8(_mm512_slli_epi16(tens, 3), _mm512_slli_epi16(tens, 1)));
    const __m512i values =
        _mm512_add_epi16(Selected(low, lasts),
                         _mm512_mullo_epi16(Selected(hundreds, lasts), _mm512_set1_epi16(100)));
    // A chunk holds at most 32 numbers; the cells past them are slack.
    _mm512_storeu_si512(out, _mm512_cvtepu16_epi32(_mm512_castsi512_si256(values)));
    _mm512_storeu_si512(out + 16, _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(values, 1)));
  }
};

KORIDOK_AVX512 KORIDOK_FLATTEN Scanned ScanAvx512(const char*& p, const char* end, int* cells,
                                                  std::size_t count) {
  return ScanChunks<Avx512>(p, end, cells, count);
}

#endif  // KORIDOK_X86_KERNELS

// A processor feature by its target attribute name, and how to ask the processor for it.
// __builtin_cpu_supports takes only a literal, so each feature has a check of its own.
struct Feature {
  const char* name;
  bool (*present)();
};

#if KORIDOK_X86_KERNELS
#define KORIDOK_CPU_HAS(name)                              \
  {                                                        \
    name, [] { return __builtin_cpu_supports(name) != 0; } \
  }
#else
#define KORIDOK_CPU_HAS(name)  \
  {                            \
    name, [] { return false; } \
  }
#endif

constexpr Feature features[] = {
    KORIDOK_CPU_HAS("sse2"),     KORIDOK_CPU_HAS("avx2"),        KORIDOK_CPU_HAS("bmi"),
    KORIDOK_CPU_HAS("bmi2"),     KORIDOK_CPU_HAS("popcnt"),      KORIDOK_CPU_HAS("avx512f"),
    KORIDOK_CPU_HAS("avx512bw"), KORIDOK_CPU_HAS("avx512vbmi2"),
};

constexpr bool SameName(const char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return b[length] == '\0';
}

// The feature named by the `length` bytes at `name`; null for a name that is not in the list.
constexpr const Feature* FindFeature(const char* name, std::size_t length) {
  for (const Feature& feature : features) {
    if (SameName(name, feature.name, length)) return &feature;
  }
  return nullptr;
}

// Calls `each` with every name of a comma-separated target; false as soon as a call returns false.
template <class Each>
constexpr bool EveryName(const char* target, Each each) {
  while (*target != '\0') {
    std::size_t length = 0;
    while (target[length] != '\0' && target[length] != ',') ++length;
    if (!each(target, length)) return false;
    target += length;
    if (*target == ',') ++target;
  }
  return true;
}

constexpr bool Known(const char* target) {
  return EveryName(target, [](const char* name, std::size_t length) {
    return FindFeature(name, length) != nullptr;
  });
}
static_assert(Known(KORIDOK_SSE2_TARGET) && Known(KORIDOK_AVX2_TARGET) &&
                  Known(KORIDOK_AVX512_TARGET),
              "every feature a kernel is compiled for has a check");

bool ProcessorHas(const char* target) {
  return EveryName(target, [](const char* name, std::size_t length) {
    return FindFeature(name, length)->present();
  });
}

// Later rows are wider and preferred.
constexpr KernelInfo table[] = {
    {Kernel::portable, "portable", "", ScanPortable},
    {Kernel::sse2, "sse2", KORIDOK_SSE2_TARGET, KORIDOK_X86(ScanSse2)},
    {Kernel::avx2, "avx2", KORIDOK_AVX2_TARGET, KORIDOK_X86(ScanAvx2)},
    {Kernel::avx512, "avx512", KORIDOK_AVX512_TARGET, KORIDOK_X86(ScanAvx512)},
};

const KernelInfo* Row(Kernel kernel) {
  for (const KernelInfo& row : table) {
    if (row.kernel == kernel) return &row;
  }
  return nullptr;
}

// Bit k: this build has the kernel of row k and the processor runs it. The processor does not
// change while the program runs.
unsigned AvailableRows() {
  static const unsigned rows = [] {
    unsigned bits = 0;
    for (std::size_t k = 0; k < std::size(table); ++k) {
      if (table[k].scan != nullptr && ProcessorHas(table[k].target)) bits |= 1u << k;
    }
    return bits;
  }();
  return rows;
}

}  // namespace

ScanFunction ScanFor(Kernel kernel) {
  if (!KernelAvailable(kernel)) kernel = Kernel::automatic;
  return Row(kernel == Kernel::automatic ? BestKernel() : kernel)->scan;
}

}  // namespace scan

KernelList Kernels() { return {std::begin(scan::table), std::end(scan::table)}; }

bool KernelAvailable(Kernel kernel) {
  if (kernel == Kernel::automatic) return true;
  const KernelInfo* row = scan::Row(kernel);
  return row != nullptr && (scan::AvailableRows() >> (row - scan::table) & 1);
}

Kernel BestKernel() {
  const unsigned rows = scan::AvailableRows();
  for (std::size_t k = std::size(scan::table); k-- > 0;) {
    if (rows >> k & 1) return scan::table[k].kernel;
  }
  return Kernel::portable;
}

const char* KernelName(Kernel kernel) {
  const KernelInfo* row = scan::Row(kernel);
  return row != nullptr ? row->name : "automatic";
}

std::uint64_t ScanCalls(Kernel kernel) { return scan::scan_calls[std::size_t(kernel)]; }

}  // namespace koridok
