/*
 * Reuses one buffer per thread; a larger request frees the one handed out before.
 */
#include "kept_buffers.h"

#include <cstring>
#include <memory>
#include <new>

namespace koridok {

char* BlockBuffer(std::size_t bytes, std::size_t cleared) {
  thread_local std::unique_ptr<char[]> buffer;
  thread_local std::size_t capacity = 0;
  if (capacity < bytes) {
    buffer.reset(new (std::nothrow) char[bytes]);
    // After a failure, zero makes the next call allocate again.
    capacity = buffer ? bytes : 0;
    if (buffer) std::memset(buffer.get(), 0, cleared);
  }
  return buffer.get();
}

}  // namespace koridok
