#include "loader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "exact_number.h"

namespace koridok {

namespace {

struct Cells {
  std::size_t count;  // cells written, a failed read's own cell included
  bool more;          // false once the line ended or a read failed
};

// Reads up to `count` integers of the current line into `cells`, as many `>> int` would; `cells`
// has room for the kernels' slack besides.
Cells ReadCells(BlockReader& b, scan::ScanFunction scan, int* cells, std::size_t count) {
  std::size_t j = 0;
  while (j < count) {
    const scan::Scanned scanned = scan(b.p, b.end, cells + j, count - j);
    j += scanned.count;
    if (scanned.stop == scan::Stop::line_end) return {j, false};
    if (scanned.stop == scan::Stop::full) break;
    // The rest of a block too short for the scan is read exactly, as is whatever it stopped at.
    switch (ReadInt(b, cells[j])) {
      case NumberRead::ok:
        ++j;
        break;
      case NumberRead::failed:
        return {j + 1, false};
      case NumberRead::exhausted:
        return {j, false};
    }
  }
  return {j, true};
}

// Passes over what is left of the current line and its line feed. Returns false when the file
// ended before a line feed, so the line was the last.
bool SkipLine(BlockReader& b) {
  for (;;) {
    const auto* lf = static_cast<const char*>(std::memchr(b.p, '\n', std::size_t(b.end - b.p)));
    if (lf != nullptr) {
      b.p = lf + 1;
      return true;
    }
    b.p = b.end;
    if (!b.Fill()) return false;
  }
}

// Writes `count` values into `row` from cell `at` on, which is at most the row's size: cells the
// row has are overwritten, the others appended, so that every new cell is written once.
void Store(std::vector<int>& row, std::size_t at, const int* values, std::size_t count) {
  const std::size_t over = std::min(count, row.size() - at);
  std::copy(values, values + over, row.begin() + std::ptrdiff_t(at));
  row.insert(row.end(), values + over, values + count);
}

// Values of a line are parsed into a small buffer that stays in the cache, then stored.
constexpr std::size_t scratch_cells = 4096;

// What the header line says, and what a load needs besides the table.
struct Header {
  int n = 0;  // counts the header does not supply stay 0
  int m = 0;
  // The header's values as far as a racer line would read them, since every racer line repeats
  // the header when the header is the only line.
  std::vector<int> cells;
  bool more_lines = false;
};

// Reads the header line, counts checked. Returns `loaded` when the table can be loaded.
LoadStatus ReadHeader(BlockReader& b, std::uint64_t limit, Header& h) {
  if (!b.Start()) return b.error ? LoadStatus::faulty : LoadStatus::empty;
  if (*b.p == '\n') return LoadStatus::empty;
  if (*b.p == '\r') {
    // A carriage return before the line feed belongs to the line end, as in Windows text mode;
    // anywhere else it is a blank, so passing over it changes nothing for the header.
    ++b.p;
    if (b.HaveByte() && *b.p == '\n') return LoadStatus::empty;
  }
  NumberRead read = ReadInt(b, h.n);
  if (read != NumberRead::exhausted) h.cells.push_back(h.n);
  if (read == NumberRead::ok) {
    read = ReadInt(b, h.m);
    if (read != NumberRead::exhausted) h.cells.push_back(h.m);
  }
  if (!CountsUsable(h.n, h.m, limit)) return LoadStatus::faulty;
  const auto width = std::size_t(h.m);
  while (read == NumberRead::ok && h.n > 0 && h.cells.size() < width) {
    int cell = 0;
    read = ReadInt(b, cell);
    if (read != NumberRead::exhausted) h.cells.push_back(cell);
  }
  h.more_lines = SkipLine(b);
  return b.error ? LoadStatus::faulty : LoadStatus::loaded;
}

}  // namespace

LoadStatus LoadTable(Source from, LapTable& t, std::uint64_t limit, std::size_t block_size,
                     Kernel kernel) {
  return LoadTable(from, t, limit, block_size, ScanFor(kernel));
}

LoadStatus LoadTable(Source from, LapTable& t, std::uint64_t limit, std::size_t block_size,
                     scan::ScanFunction scan) {
  BlockReader b(from, block_size);
  if (!b.buf) return LoadStatus::faulty;
  Header h;
  LoadStatus status = LoadStatus::faulty;
  try {
    status = ReadHeader(b, limit, h);
  } catch (const std::bad_alloc&) {
    return LoadStatus::faulty;
  }
  if (status != LoadStatus::loaded) return status;

  const auto n = std::size_t(h.n);
  const auto width = std::size_t(h.m);
  const std::unique_ptr<int[]> scratch(
      new (std::nothrow) int[std::min(width, scratch_cells) + scan::cells_slack]);
  if (!scratch) return LoadStatus::faulty;
  const std::size_t old_rows = t.size();
  AllocatorTuning tuning(h.n, h.m, t);
  // The tuning asks the allocator for more than the table at once; a table that the plain
  // allocator can give loads all the same.
  if (!MakeRoom(t, n, width, &tuning) && !(tuning.GiveUp() && MakeRoom(t, n, width, nullptr))) {
    return LoadStatus::faulty;
  }

  // From here on nothing is allocated: every row has room for its cells.
  bool more_lines = h.more_lines;
  // Once the file ended without a line feed, each missing racer line repeats the last line.
  const int* last = h.cells.data();
  std::size_t last_count = std::min(h.cells.size(), width);
  std::size_t rows = 0;  // loaded so far
  for (; rows < n && !b.error; ++rows) {
    std::vector<int>& row = t[rows];
    if (more_lines) {
      std::size_t k = 0;
      for (bool more = true; more && k < width;) {
        const Cells cells = ReadCells(b, scan, scratch.get(), std::min(width - k, scratch_cells));
        Store(row, k, scratch.get(), cells.count);
        k += cells.count;
        more = cells.more;
      }
      last = row.data();
      last_count = k;
      more_lines = SkipLine(b);
    } else {
      Store(row, 0, last, last_count);
    }
    row.resize(width);
  }
  // After a read error, the rows past the last one read are as they were; the rows added for them
  // go again.
  t.erase(t.begin() + std::ptrdiff_t(b.error ? std::max(rows, old_rows) : n), t.end());
  GiveBackSpare(t);
  return b.error ? LoadStatus::faulty : LoadStatus::loaded;
}

}  // namespace koridok
