#include "utf16.h"

namespace koridok {

// Editors and spreadsheets on Windows start UTF-8 text with a byte-order mark, and UTF-16 text
// always. Anywhere else those bytes are not a number, like any other.
const Mark marks[3] = {
    {"\xEF\xBB\xBF", 3, Encoding::bytes},
    {"\xFF\xFE", 2, Encoding::utf16le},
    {"\xFE\xFF", 2, Encoding::utf16be},
};

namespace {

// The text of the UTF-16 code unit at `u`: below 128 that byte, else `other_unit`.
template <Encoding order>
char Unit(const unsigned char* u) {
  const unsigned high = order == Encoding::utf16be ? u[0] : u[1];
  const unsigned low = order == Encoding::utf16be ? u[1] : u[0];
  return (high | (low & 0x80)) != 0 ? other_unit : static_cast<char>(low);
}

// Decodes `units` code units from `from` to `to`. The batches of a fixed count are what the
// compilers vectorise even where they weigh the cost of a loop of unknown length too high.
template <Encoding order>
void Decode(const unsigned char* __restrict from, std::size_t units, char* __restrict to) {
  constexpr std::size_t batch = 64;
  std::size_t k = 0;
  for (; k + batch <= units; k += batch) {
    for (std::size_t j = 0; j < batch; ++j) to[k + j] = Unit<order>(from + 2 * (k + j));
  }
  for (; k < units; ++k) to[k] = Unit<order>(from + 2 * k);
}

}  // namespace

void DecodeUtf16(Encoding order, const unsigned char* from, std::size_t units, char* to) {
  if (order == Encoding::utf16be) {
    Decode<Encoding::utf16be>(from, units, to);
  } else {
    Decode<Encoding::utf16le>(from, units, to);
  }
}

}  // namespace koridok
