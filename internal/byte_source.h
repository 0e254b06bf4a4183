// Where a file's bytes come from: the loader reads through a Source, so that the tests, the
// benchmarks and the fuzz target can hand it a stream, a descriptor or a source of their own.
#ifndef KORIDOK_INTERNAL_BYTE_SOURCE_H
#define KORIDOK_INTERNAL_BYTE_SOURCE_H

#include <cstddef>
#include <cstdio>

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

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_BYTE_SOURCE_H
