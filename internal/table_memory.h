// How much memory a table takes, the limit on it, and taking and giving it back.
#ifndef KORIDOK_INTERNAL_TABLE_MEMORY_H
#define KORIDOK_INTERNAL_TABLE_MEMORY_H

#include <cstddef>
#include <cstdint>

#include "my_functions.h"

namespace koridok {

// The largest table, in bytes, that a loader builds. Four gibibytes hold a billion lap times,
// far beyond any real event, yet a header typo like "1000000 1000000" is refused before it
// exhausts the machine.
constexpr std::uint64_t max_table_bytes = std::uint64_t{4} << 30;

// The bytes a table of `n` rows of `m` cells occupies, as a loader counts them against the limit.
std::uint64_t TableBytes(std::int64_t n, std::int64_t m);

// Whether the counts of a header can size a table within `limit`. A lap count is only used when
// there is a racer, so "0 -1" is usable and gives an empty table.
bool CountsUsable(std::int64_t n, std::int64_t m, std::uint64_t limit = max_table_bytes);

// Tunes the allocator for the time a large table is built, when the program has asked for it with
// UseLargePages; otherwise does nothing.
class LargePages {
 public:
  explicit LargePages(std::uint64_t table_bytes);
  ~LargePages();
  LargePages(const LargePages&) = delete;
  LargePages& operator=(const LargePages&) = delete;

  // Call after the row has its capacity and before its cells are written.
  void Advise(const std::vector<int>& row);

 private:
  bool active_ = false;
  const char* heap_end_ = nullptr;
};

// Gives `t` at least `n` rows, each of the first `n` with room for `width` cells, without changing
// a cell: rows are added at the end, empty, and no row is cut. All the memory a load writes into is
// taken here, before its first cell changes, so that a load cannot fail half-way. When the memory
// cannot be had, the added rows are dropped again and the result is false: the rows and cells are
// as they were.
bool MakeRoom(LapTable& t, std::size_t n, std::size_t width, LargePages* large_pages) noexcept;

// Rows that became shorter give back what they no longer use, so that between two loads the table
// holds no more memory than its cells need.
void GiveBackSpare(LapTable& t) noexcept;

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_TABLE_MEMORY_H
