// Reading a file's text a block at a time: a byte-order mark passed over, UTF-16 decoded, zeros
// around the data for the kernels.
#ifndef KORIDOK_INTERNAL_BLOCK_READER_H
#define KORIDOK_INTERNAL_BLOCK_READER_H

#include <cstddef>

#include "byte_source.h"
#include "scan_contract.h"
#include "utf16.h"

namespace koridok {

constexpr std::size_t default_block_size = std::size_t{1} << 18;
// Larger blocks are read as blocks of this size: beyond it a block gains nothing, and the buffer's
// size could no longer be computed.
constexpr std::size_t max_block_size = std::size_t{1} << 24;

// The file's text, a block at a time, the next read once a block is used up. A byte-order mark is
// no part of the text, and UTF-16 text is decoded in place, a block at a time, in no memory beyond
// the block's: every reading after this one sees the same bytes as for that text in UTF-8, and no
// memory limit loads the one and refuses the other. The kernels scan the whole chunks of a block;
// its last bytes, and a number that runs on into the next block, are for the exact reading. The
// bytes before the data are cleared, and zeros follow the data, so the byte loops stop there
// without a bounds check (a NUL in the file is told apart by position) and no read of a kernel past
// the data meets a byte that was never written.
struct BlockReader {
  // The bytes of a block buffer before the data: what a kernel may read before its start, rounded
  // up so that the data starts as aligned as the buffer.
  static constexpr std::size_t front = scan::chunk;
  static_assert(front >= scan::lookbehind);

  // Reads at most `block_size` bytes at a time, taken between 1 and `max_block_size`.
  BlockReader(Source from, std::size_t block_size);

  Source source;
  std::size_t size;
  char* buf;                // null when the memory cannot be had
  const char* p = nullptr;  // set by Start
  const char* end = nullptr;
  bool done = false;   // nothing more will come
  bool error = false;  // because a read failed
  Encoding encoding = Encoding::bytes;

  char* data() { return buf + front; }

  // Reads the first block and passes over a byte-order mark: UTF-8's, or UTF-16's in either order,
  // after which the text is decoded. False when no text follows.
  bool Start();

  // Reads the next block, of up to `want` bytes of text (at most `size`, or a byte-order mark),
  // once `p` reached the end; false when nothing more came.
  bool Fill(std::size_t want);
  bool Fill() { return Fill(size); }

  // Whether a byte is at `p`, reading the next block first when this one is used up.
  bool HaveByte() { return p != end || Fill(); }

 private:
  // Reads on until the block holds `count` bytes (at most a byte-order mark's), or nothing more
  // comes, for a pipe that delivers the first bytes a few at a time.
  void TopUp(std::size_t count);
  // Reads up to `want` bytes of text to `end` and moves `end` past them, with zeros after them; in
  // UTF-16, at least one unless nothing more comes.
  void ReadMore(std::size_t want);
  // One read of up to `want` of the file's bytes to `to`: how many came.
  std::size_t Read(char* to, std::size_t want);
  // Up to `want` code units, from a byte held over and one read to `at`, decoded in place: how
  // many bytes of text came.
  std::size_t ReadUtf16(char* at, std::size_t want);
  // Decodes the `bytes` of UTF-16 at `at` in place: how many bytes of text they give. An odd last
  // byte is held over for the next read, unless nothing more comes.
  std::size_t DecodeInPlace(char* at, std::size_t bytes);
  // From here on decodes UTF-16 in `order`, starting with the bytes [p, end) of the first block.
  void StartUtf16(Encoding order);

  bool odd_ = false;  // UTF-16: a code unit's first byte is held over
  char odd_byte_ = 0;
};

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_BLOCK_READER_H
