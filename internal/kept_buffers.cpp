#include "kept_buffers.h"

#include <cstring>
#include <memory>
#include <new>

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

}  // namespace

char* BlockBuffer(std::size_t bytes, std::size_t cleared) {
  thread_local KeptBuffer block;
  const bool fresh = block.capacity < bytes;
  char* const buffer = block.Get(bytes);
  if (fresh && buffer != nullptr) std::memset(buffer, 0, cleared);
  return buffer;
}

char* RawBuffer(std::size_t bytes) {
  thread_local KeptBuffer raw;
  return raw.Get(bytes);
}

}  // namespace koridok
