// The loader behind DatafromFile, with the controls that tests, benchmarks and the fuzz target
// turn: where the bytes come from, the table limit, the block size and the scan kernel.
#ifndef KORIDOK_INTERNAL_LOADER_H
#define KORIDOK_INTERNAL_LOADER_H

#include <cstddef>
#include <cstdint>

#include "block_reader.h"
#include "kernel_table.h"
#include "lap_table.h"
#include "table_memory.h"

namespace koridok {

enum class LoadStatus {
  loaded,
  // Counts that cannot size a table, memory that cannot hold it, or a read error. `t` is as it
  // was, unless a read error struck after the header: then the racer lines before the error are
  // loaded, the line it cut short as far as it came, and every later row is as it was.
  faulty,
  empty,  // the first line is empty: `t` is untouched
};

// Loads a result file from `from`, read from its current position `block_size` bytes at a time at
// most, scanning with `kernel`; a kernel that is not available gives way to the automatic choice.
LoadStatus LoadTable(Source from, LapTable& t, std::uint64_t limit = max_table_bytes,
                     std::size_t block_size = default_block_size,
                     Kernel kernel = Kernel::automatic);

// The same with the scan function `scan`, which the processor must run: a test's way to load with
// a kernel compiled apart from the library.
LoadStatus LoadTable(Source from, LapTable& t, std::uint64_t limit, std::size_t block_size,
                     scan::ScanFunction scan);

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_LOADER_H
