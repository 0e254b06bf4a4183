// The buffer that the block reader keeps from one load to the next on each thread, so that a small
// file costs no allocation.
#ifndef KORIDOK_INTERNAL_KEPT_BUFFERS_H
#define KORIDOK_INTERNAL_KEPT_BUFFERS_H

#include <cstddef>

namespace koridok {

// This thread's block buffer, of at least `bytes` bytes, with its first `cleared` bytes cleared
// when it is taken; null when the memory cannot be had. What the kernels read before the data
// never meets a byte that was not written.
char* BlockBuffer(std::size_t bytes, std::size_t cleared);

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_KEPT_BUFFERS_H
