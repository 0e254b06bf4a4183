#include "block_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform.h"

namespace koridok {

namespace {

// A buffer of at least the bytes asked for, kept from one load to the next, so that a small file
// costs no allocation; null when the memory cannot be had.
struct KeptBuffer {
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;

  char* Get(std::size_t bytes) {
    if (capacity < bytes) {
      buffer.reset(new (std::nothrow) char[bytes]);
      capacity = buffer ? bytes : 0;
    }
    return buffer.get();
  }
};

// This thread's block buffer, with the first `BlockReader::front` bytes cleared.
char* BlockBuffer(std::size_t bytes) {
  thread_local KeptBuffer block;
  const bool fresh = block.capacity < bytes;
  char* const buffer = block.Get(bytes);
  if (fresh && buffer != nullptr) std::memset(buffer, 0, BlockReader::front);
  return buffer;
}

// This thread's buffer for the bytes of a UTF-16 file before they are decoded, taken at the first
// UTF-16 file.
char* RawBuffer(std::size_t bytes) {
  thread_local KeptBuffer raw;
  return raw.Get(bytes);
}

long ReadStream(void* context, char* to, std::size_t n) {
  auto* f = static_cast<std::FILE*>(context);
  const std::size_t got = std::fread(to, 1, n, f);
  if (got == 0) return std::ferror(f) ? -1 : 0;
  return static_cast<long>(got);
}

long ReadDescriptor(void* context, char* to, std::size_t n) {
  return ReadFile(static_cast<int>(reinterpret_cast<std::intptr_t>(context)), to, n);
}

struct Mark {
  const char* bytes;
  std::size_t size;
  Encoding encoding;
};

// Editors and spreadsheets on Windows start UTF-8 text with a byte-order mark, and UTF-16 text
// always. Anywhere else those bytes are not a number, like any other.
constexpr Mark marks[] = {
    {"\xEF\xBB\xBF", 3, Encoding::bytes},
    {"\xFF\xFE", 2, Encoding::utf16le},
    {"\xFE\xFF", 2, Encoding::utf16be},
};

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

Source StreamSource(std::FILE* f) { return {ReadStream, f}; }

Source DescriptorSource(int fd) {
  return {ReadDescriptor, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd))};
}

BlockReader::BlockReader(Source from, std::size_t block_size)
    : source(from),
      size(std::clamp(block_size, std::size_t{1}, max_block_size)),
      // The data, a byte-order mark whole in the first block, and the zeros after it.
      buf(BlockBuffer(front + std::max(size, marks_size) + scan::overread)) {}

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
  if (encoding == Encoding::utf16le) {
    Decode<Encoding::utf16le>(from, units, to);
  } else {
    Decode<Encoding::utf16be>(from, units, to);
  }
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
