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

std::size_t BlockReader::ReadUtf16(char* to, std::size_t want) {
  // Bytes in hand that make a code unit are decoded before the next read, so that a read error
  // strikes after them, as it does for bytes read as they are.
  std::size_t n = carried_;
  if (n < 2) n += Read(raw_ + n, 2 * want - n);
  const auto* from = reinterpret_cast<const unsigned char*>(raw_);
  std::size_t units = n / 2;
  DecodeUtf16(encoding, from, units, to);
  carried_ = n % 2;
  if (carried_ != 0 && done) {
    // A file that ends half-way through a code unit ends in a byte that is not text.
    carried_ = 0;
    if (!error) to[units++] = other_unit;
  }
  if (carried_ != 0) raw_[0] = raw_[n - 1];
  return units;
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
  raw_ = RawBuffer(2 * size);
  if (raw_ == nullptr) {
    error = done = true;
    p = end;
    return;
  }
  encoding = order;
  // The rest of the first block is where the code units start, fewer bytes than a block of them.
  carried_ = std::size_t(end - p);
  std::memcpy(raw_, p, carried_);
  p = end;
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
