/*
 * Packs a stream or a descriptor into a Source's untyped context, which the matching read function
 * casts back.
 */
#include "byte_source.h"

#include <cstdint>

#include "platform.h"

namespace koridok {

namespace {

long ReadStream(void* context, char* to, std::size_t n) {
  auto* f = static_cast<std::FILE*>(context);
  const std::size_t got = std::fread(to, 1, n, f);
  // Bytes that came before an error are returned as usual; the next empty read reports it.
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

}  // namespace koridok
