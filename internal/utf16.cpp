#include "utf16.h"

#include <cstring>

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

// Decodes `units` code units at `text` to its start. A batch of a fixed count is copied out and
// back whole, so that no byte is written before it is read, and the compilers vectorise it even
// where they weigh the cost of a loop of unknown length too high; byte k goes where code unit k
// was read from, so a batch never overwrites the units of the batches after it.
template <Encoding order>
void Decode(char* text, std::size_t units) {
  constexpr std::size_t batch = 64;
  std::size_t k = 0;
  for (; k + batch <= units; k += batch) {
    unsigned char from[2 * batch];
    char to[batch];
    std::memcpy(from, text + 2 * k, sizeof from);
    for (std::size_t j = 0; j < batch; ++j) to[j] = Unit<order>(from + 2 * j);
    std::memcpy(text + k, to, sizeof to);
  }
  for (; k < units; ++k) {
    unsigned char from[2];
    std::memcpy(from, text + 2 * k, sizeof from);
    text[k] = Unit<order>(from);
  }
}

}  // namespace

void DecodeUtf16(Encoding order, char* text, std::size_t units) {
  if (order == Encoding::utf16be) {
    Decode<Encoding::utf16be>(text, units);
  } else {
    Decode<Encoding::utf16le>(text, units);
  }
}

}  // namespace koridok
