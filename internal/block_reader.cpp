#include "block_reader.h"

#include <algorithm>
#include <cstring>

#include "kept_buffers.h"

namespace koridok {

BlockReader::BlockReader(Source from, std::size_t block_size)
    : source(from),
      size(std::clamp(block_size, std::size_t{1}, max_block_size)),
      // The data, a byte-order mark whole in the first block, and the zeros after it.
      buf(BlockBuffer(front + std::max(size, marks_size) + scan::overread, front)) {}

std::size_t BlockReader::Read(char* to, std::size_t want) {
  const long result = done ? 0 : source.read(source.context, to, want);
  done = result <= 0;
  error = error || result < 0;
  return result > 0 ? std::size_t(result) : 0;
}

std::size_t BlockReader::DecodeInPlace(char* at, std::size_t bytes) {
  std::size_t units = bytes / 2;
  DecodeUtf16(encoding, at, units);
  odd_ = bytes % 2 != 0;
  if (odd_) odd_byte_ = at[bytes - 1];
  if (odd_ && done) {
    // A file that ends half-way through a code unit ends in a byte that is not text.
    odd_ = false;
    if (!error) at[units++] = other_unit;
  }
  return units;
}

std::size_t BlockReader::ReadUtf16(char* at, std::size_t want) {
  // The code units are read where their text goes, so a block holds half as much text as bytes.
  const std::size_t room = std::max(size, marks_size) - std::size_t(at - data());
  const std::size_t bytes = std::min(2 * want, room);
  if (odd_) at[0] = odd_byte_;
  const std::size_t held = odd_ ? 1 : 0;
  return DecodeInPlace(at, held + Read(at + held, bytes - held));
}

void BlockReader::ReadMore(std::size_t want) {
  char* const at = data() + (end - data());
  std::size_t got = 0;
  if (encoding == Encoding::bytes) {
    got = Read(at, want);
  } else {
    // A read of a single byte gives no text yet; the end of the file still ends an odd last one.
    do {
      got = ReadUtf16(at, want);
    } while (got == 0 && !done);
  }
  end = at + got;
  std::memset(at + got, 0, scan::overread);
}

bool BlockReader::Fill(std::size_t want) {
  p = end = data();
  ReadMore(want);
  return end != p;
}

void BlockReader::TopUp(std::size_t count) {
  while (!done && std::size_t(end - p) < count) ReadMore(count - std::size_t(end - p));
}

void BlockReader::StartUtf16(Encoding order) {
  encoding = order;
  // The rest of the first block is decoded before the next read, so that a read error strikes
  // after its text, as it does for bytes read as they are.
  char* const at = data() + (p - data());
  end = at + DecodeInPlace(at, std::size_t(end - p));
  std::memset(data() + (end - data()), 0, scan::overread);
}

bool BlockReader::Start() {
  if (!Fill(std::max(size, marks_size))) return false;
  // Whether `mark` is at `p`, reading on as far as it goes while the bytes so far match it.
  auto at = [this](const Mark& mark) {
    if (std::memcmp(p, mark.bytes, std::min(std::size_t(end - p), mark.size)) != 0) return false;
    TopUp(mark.size);
    return std::size_t(end - p) >= mark.size && std::memcmp(p, mark.bytes, mark.size) == 0;
  };
  for (const Mark& mark : marks) {
    if (!at(mark)) continue;
    p += mark.size;
    if (mark.encoding != Encoding::bytes) {
      // The text itself may start with U+FEFF, the mark again: passed over, as at the start of
      // UTF-8 text.
      if (at(mark)) p += mark.size;
      StartUtf16(mark.encoding);
    }
    return HaveByte();
  }
  return true;
}

}  // namespace koridok
