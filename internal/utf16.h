// What a byte-order mark at the start of a file decides, and the decoding of UTF-16 text into the
// bytes that the loader reads: every reading after it sees the same bytes as for that text in
// UTF-8.
#ifndef KORIDOK_INTERNAL_UTF16_H
#define KORIDOK_INTERNAL_UTF16_H

#include <cstddef>

namespace koridok {

// The first block holds whole the longest run of byte-order marks: UTF-16's, and U+FEFF after it.
constexpr std::size_t marks_size = 4;

// What a file's bytes are, told by its byte-order mark.
enum class Encoding {
  bytes,    // read as they are: ASCII, UTF-8, or whatever else
  utf16le,  // UTF-16, little-endian: FF FE
  utf16be,  // UTF-16, big-endian: FE FF
};

// What a UTF-16 code unit of 128 or more, and an odd last byte, become: a byte that no number,
// blank or line end uses, as any such text is in UTF-8.
constexpr char other_unit = '\x80';

// A byte-order mark, and how the text after it is read.
struct Mark {
  const char* bytes;
  std::size_t size;
  Encoding encoding;
};

// The marks that a file may start with, tried in this order.
extern const Mark marks[3];

// Decodes the `units` UTF-16 code units in `order` at `text` in place, a byte each, so that the
// text takes the first `units` bytes: UTF-16 needs no memory beyond the buffer it was read into.
void DecodeUtf16(Encoding order, char* text, std::size_t units);

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_UTF16_H
