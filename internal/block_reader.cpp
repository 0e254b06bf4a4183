#include "block_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform.h"

namespace koridok {

namespace {

// This thread's block buffer, of at least `bytes` with the first `BlockReader::front` cleared; null
// when the memory cannot be had. It is kept from one load to the next, so that a small file costs
// no allocation and no clearing.
char* BlockBuffer(std::size_t bytes) {
  thread_local std::unique_ptr<char[]> buffer;
  thread_local std::size_t capacity = 0;
  if (capacity < bytes) {
    buffer.reset(new (std::nothrow) char[bytes]);
    capacity = buffer ? bytes : 0;
    if (buffer) std::memset(buffer.get(), 0, BlockReader::front);
  }
  return buffer.get();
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

}  // namespace

Source StreamSource(std::FILE* f) { return {ReadStream, f}; }

Source DescriptorSource(int fd) {
  return {ReadDescriptor, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd))};
}

BlockReader::BlockReader(Source from, std::size_t block_size)
    : source(from),
      size(std::clamp(block_size, std::size_t{1}, max_block_size)),
      // The data, a byte-order mark whole in the first block, and the zeros after it.
      buf(BlockBuffer(front + std::max(size, bom_size) + scan::overread)) {}

void BlockReader::ReadMore(std::size_t want) {
  char* const at = data() + (end - data());
  const long result = done ? 0 : source.read(source.context, at, want);
  const std::size_t got = result > 0 ? std::size_t(result) : 0;
  done = result <= 0;
  error = error || result < 0;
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

}  // namespace koridok
