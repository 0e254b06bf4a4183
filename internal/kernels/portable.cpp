#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "kernels.h"
#include "scan_loop.h"

namespace koridok::scan {

namespace {

// NEON on arm64, SSE2 on x86-64, and whatever another processor offers, without an intrinsic. It
// finds the numbers a chunk at a time and converts them one by one.
struct Portable {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  using Words = std::uint64_t __attribute__((vector_size(16)));

  static constexpr bool converts_chunks = false;

  // Bit i is set where byte i of `is`, 0 or 0xff in each byte, is 0xff. There is no byte mask
  // instruction to rely on: each half's eight bits are gathered into its top byte by one
  // multiplication, in which byte k of the half lands there times 2 to the k, with no carries.
  static std::uint64_t Bits(Bytes is) {
    const Words halves = (Words)(is & 1);
    std::uint64_t bits = 0;
    for (int half = 0; half < 2; ++half) {
      const std::uint64_t bytes = FirstByteLowest(halves[half]);
      bits |= (bytes * 0x0102040810204080u) >> 56 << (8 * half);
    }
    return bits;
  }

  static Masks Classify(const char* p) {
    Masks m{0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      Bytes v;
      std::memcpy(&v, p + 16 * k, sizeof v);
      const Bytes digit = (Bytes)(v - first_digit < digit_values);
      const Bytes whitespace = (Bytes)((v - first_control_space < control_spaces) | (v == space));
      const auto shift = 16 * k;
      m.digits |= Bits(digit) << shift;
      m.line_ends |= Bits((Bytes)(v == line_feed)) << shift;
      m.stops |= Bits(~(digit | whitespace) | (Bytes)(v == line_feed)) << shift;
    }
    return m;
  }
};

}  // namespace

// The shared loop and the kernel's parts inlined into one function.
__attribute__((flatten)) Scanned ScanPortable(const char*& p, const char* end, int* cells,
                                              std::size_t count) {
  return ScanChunks<Portable>(p, end, cells, count);
}

}  // namespace koridok::scan
