// The library's x86 and NEON kernels compiled a second time, over SIMDe's portable versions of
// their intrinsics, so that they run as plain code on any processor: the tests check every kernel
// on every machine, whatever vector units it has. Where a kernel has a branch of its own for one
// processor, such as an instruction that only arm64 has, the emulated copy runs the other branch,
// and only that processor's leg checks it. Stand-ins below mend what SIMDe lacks; none
// of this reaches the program.
#include "emulated_kernels.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#if KORIDOK_HAVE_SIMDE

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#include <simde/x86/avx2.h>
#include <simde/x86/avx512.h>

namespace {

// The byte compression that SIMDe 0.7.4 lacks, exactly what its instruction does: the bytes of
// `a` that `k` selects, in order, at the front; zeros after them.
[[maybe_unused]] simde__m512i CompressBytes(std::uint64_t k, simde__m512i a) {
  std::uint8_t in[64];
  std::uint8_t out[64] = {};
  static_assert(sizeof in == sizeof a);
  std::memcpy(in, &a, sizeof in);
  std::size_t n = 0;
  for (std::size_t i = 0; i < 64; ++i) {
    if (k >> i & 1) out[n++] = in[i];
  }
  std::memcpy(&a, out, sizeof a);
  return a;
}

// The leading zeros of each 64-bit lane, which SIMDe 0.7.4 lacks, exactly what the instruction
// counts: 64 for 0.
[[maybe_unused]] simde__m512i LzcntStandIn(simde__m512i a) {
  std::uint64_t lanes[8];
  static_assert(sizeof lanes == sizeof a);
  std::memcpy(lanes, &a, sizeof lanes);
  for (std::uint64_t& lane : lanes) lane = lane == 0 ? 64 : std::uint64_t(__builtin_clzll(lane));
  std::memcpy(&a, lanes, sizeof a);
  return a;
}

// The low 32 bits of each product of 32-bit lanes, exactly what the instructions keep: SIMDe 0.7.4
// multiplies them as ints, whose overflow is undefined, and the conversions of ten digits weigh
// the digits before the last eight of a number past INT_MAX beyond it.
template <class Vector>
Vector MultiplyLow32(Vector a, Vector b) {
  std::uint32_t x[sizeof(Vector) / 4];
  std::uint32_t y[sizeof(Vector) / 4];
  std::memcpy(x, &a, sizeof x);
  std::memcpy(y, &b, sizeof y);
  for (std::size_t i = 0; i < std::size(x); ++i) x[i] *= y[i];
  std::memcpy(&a, x, sizeof a);
  return a;
}

// The count of trailing zeros of the x86 kernels' processors, which SIMDe leaves to the compiler:
// 64 for 0.
[[maybe_unused]] unsigned long long TzcntStandIn(unsigned long long x) {
  return x == 0 ? 64 : unsigned(__builtin_ctzll(x));
}

}  // namespace

#ifndef _mm512_maskz_compress_epi8
#define _mm512_maskz_compress_epi8 CompressBytes
#endif
#ifndef _mm512_lzcnt_epi64
#define _mm512_lzcnt_epi64 LzcntStandIn
#endif
// The zero-masked forms of the 64-bit lanes' variable shifts, which SIMDe 0.7.4 lacks.
#ifndef _mm512_maskz_sllv_epi64
#define _mm512_maskz_sllv_epi64(k, a, counts) \
  _mm512_maskz_mov_epi64(k, _mm512_sllv_epi64(a, counts))
#endif
#ifndef _mm512_maskz_srlv_epi64
#define _mm512_maskz_srlv_epi64(k, a, counts) \
  _mm512_maskz_mov_epi64(k, _mm512_srlv_epi64(a, counts))
#endif
// The byte shift of each 128-bit lane, which SIMDe 0.7.4 has for 256-bit vectors only.
#ifndef _mm512_bsrli_epi128
#define _mm512_bsrli_epi128(a, bytes)                                                \
  _mm512_inserti64x4(                                                                \
      _mm512_castsi256_si512(_mm256_bsrli_epi128(_mm512_castsi512_si256(a), bytes)), \
      _mm256_bsrli_epi128(_mm512_extracti64x4_epi64(a, 1), bytes), 1)
#endif
#undef _mm256_mullo_epi32
#define _mm256_mullo_epi32 MultiplyLow32<simde__m256i>
#undef _mm512_mullo_epi32
#define _mm512_mullo_epi32 MultiplyLow32<simde__m512i>
#undef _tzcnt_u64
#define _tzcnt_u64 TzcntStandIn
// SIMDe 0.7.4 names its own multiply-add by this alias with the four arguments of the masked form.
#undef _mm512_madd_epi16
#define _mm512_madd_epi16 simde_mm512_madd_epi16

// Plain code for any processor, with no target attribute, in a namespace of its own beside the
// library's copy of the kernels.
#define KORIDOK_KERNEL_NAMESPACE emulated
#define KORIDOK_AVX2
#define KORIDOK_AVX512
#define KORIDOK_NEON
#define KORIDOK_SLOT_NUMBERS
#define KORIDOK_CHUNK_TAKEN(place) ++koridok::test::chunks_taken[static_cast<int>(place)]
#define KORIDOK_LOOP_IDLE(idle) koridok::test::idle_loops += (idle)
#define KORIDOK_CONVERTING(numbers) koridok::test::Converting(numbers)
#define KORIDOK_LANES(lanes) koridok::test::Lanes(lanes)
#include "internal/kernels/avx2.h"
#include "internal/kernels/avx512.h"
#include "internal/kernels/neon.h"

namespace koridok::test {
namespace {

scan::Scanned EmulatedAvx2(const char*& p, const char* end, int* cells, std::size_t count) {
  return scan::ScanChunks<scan::emulated::Avx2>(p, end, cells, count);
}

scan::Scanned EmulatedAvx512(const char*& p, const char* end, int* cells, std::size_t count) {
  return scan::ScanChunks<scan::emulated::Avx512>(p, end, cells, count);
}

scan::Scanned EmulatedNeon(const char*& p, const char* end, int* cells, std::size_t count) {
  return scan::ScanChunks<scan::emulated::Neon>(p, end, cells, count);
}

}  // namespace
}  // namespace koridok::test

#define KORIDOK_EMULATED(scan) scan
#else
// Without SIMDe the rows are there all the same, with no scan, so that their tests show as skipped.
#define KORIDOK_EMULATED(scan) nullptr
#endif

namespace koridok::test {

namespace {

constexpr KernelInfo emulated[] = {
    {Kernel::avx2, "avx2_emulated", "", KORIDOK_EMULATED(EmulatedAvx2)},
    {Kernel::avx512, "avx512_emulated", "", KORIDOK_EMULATED(EmulatedAvx512)},
    {Kernel::neon, "neon_emulated", "", KORIDOK_EMULATED(EmulatedNeon)},
};

}  // namespace

const char* const emulation_package = "libsimde-dev";

std::size_t chunks_taken[5] = {};
std::size_t idle_loops = 0;
std::size_t idle_vectors = 0;

namespace {
// The numbers of the conversion under way, and the lanes converted for them so far.
std::size_t converting = 0;
std::size_t lanes_converted = 0;
}  // namespace

void Converting(std::size_t numbers) {
  converting = numbers;
  lanes_converted = 0;
}

void Lanes(std::size_t lanes) {
  lanes_converted += lanes;
  // Eight lanes or more past the numbers: a vector of eight of them converted none.
  if (lanes_converted >= converting + 8 && lanes_converted - lanes < converting + 8) ++idle_vectors;
}

bool Emulated(const KernelInfo& row) {
  for (const KernelInfo& e : emulated) {
    if (std::strcmp(row.name, e.name) == 0) return true;
  }
  return false;
}

std::vector<KernelInfo> KernelsToCheck() {
  std::vector<KernelInfo> rows(Kernels().begin(), Kernels().end());
  rows.insert(rows.end(), std::begin(emulated), std::end(emulated));
  return rows;
}

}  // namespace koridok::test
