// Reading a file a block at a time into a buffer kept from one load to the next.
#ifndef KORIDOK_INTERNAL_BLOCK_READER_H
#define KORIDOK_INTERNAL_BLOCK_READER_H

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "scan_contract.h"

namespace koridok {

// Where a file's bytes come from: `read` copies up to `n` bytes to `to` and returns how many, 0 at
// the end of the file and below 0 on an error. A short read does not mean the end.
struct Source {
  long (*read)(void* context, char* to, std::size_t n);
  void* context;
};

// An open stream, read with fread.
Source StreamSource(std::FILE* f);
// An open file descriptor, read with the system's read: what is there, in one call.
Source DescriptorSource(int fd);

// A UTF-8 byte-order mark, which the first block holds whole.
constexpr char bom[] = "\xEF\xBB\xBF";
constexpr std::size_t bom_size = sizeof bom - 1;

constexpr std::size_t default_block_size = std::size_t{1} << 18;
// Larger blocks are read as blocks of this size: beyond it a block gains nothing, and the buffer's
// size could no longer be computed.
constexpr std::size_t max_block_size = std::size_t{1} << 24;

// The file, a block at a time, the next read once a block is used up. The kernels scan the whole
// chunks of a block; its last bytes, and a number that runs on into the next block, are for the
// exact reading. The bytes before the data are cleared, and zeros follow the data, so the byte
// loops stop there without a bounds check (a NUL in the file is told apart by position) and no
// read of a kernel past the data meets a byte that was never written.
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
  const char* p = nullptr;  // set by the first Fill
  const char* end = nullptr;
  bool done = false;   // nothing more will come
  bool error = false;  // because a read failed

  char* data() { return buf + front; }

  // Reads the next block, of up to `want` bytes (at most `size`, or a byte-order mark), once `p`
  // reached the end; false when nothing more came.
  bool Fill(std::size_t want);
  bool Fill() { return Fill(size); }
  // Reads on until the block holds `count` bytes (at most a byte-order mark's), or nothing more
  // comes, for a pipe that delivers the first bytes a few at a time.
  void TopUp(std::size_t count);

  // Whether a byte is at `p`, reading the next block first when this one is used up.
  bool HaveByte() { return p != end || Fill(); }

 private:
  // Reads up to `want` bytes to `end` and moves `end` past them, with zeros after them.
  void ReadMore(std::size_t want);
};

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_BLOCK_READER_H
