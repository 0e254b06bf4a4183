// How much memory a table takes, the limit on it, and taking and giving it back.
#ifndef KORIDOK_INTERNAL_TABLE_MEMORY_H
#define KORIDOK_INTERNAL_TABLE_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lap_table.h"

namespace koridok {

// The largest table, in bytes, that a loader builds. Four gibibytes hold a billion lap times,
// far beyond any real event, yet a header typo like "1000000 1000000" is refused before it
// exhausts the machine.
constexpr std::uint64_t max_table_bytes = std::uint64_t{4} << 30;

// The bytes that the allocator takes for a row of `m` cells, as glibc takes them on a system of
// `word`-byte pointers: a header of a word before the cells, rounded up to two words, and at least
// four words. A row without cells takes nothing. Other allocators take about as much.
std::uint64_t RowBytes(std::uint64_t m, std::uint64_t word = sizeof(void*));

// The bytes a table of `n` rows of `m` cells occupies on a 64-bit system, as a loader counts them
// against the limit on every platform, so that a file is refused by the limit everywhere or
// nowhere: each row's place of 24 bytes in the outer array and what its own allocation takes. A
// count beyond what 64 bits hold is the largest they hold.
std::uint64_t TableBytes(std::int64_t n, std::int64_t m);

// The bytes `t` holds, counted the same way from its rows' capacities.
std::uint64_t HeldBytes(const LapTable& t);

// Whether the counts of a header can size a table within `limit` whose rows and cells this process
// can count.
// A lap count is only used when there is a racer, so "0 -1" is usable and gives an empty table.
bool CountsUsable(std::int64_t n, std::int64_t m, std::uint64_t limit = max_table_bytes);

// Lets a load of a large table tune the allocator: on Linux with glibc it changes the heap's
// mapping threshold and top padding for the time of the load, advises the table's memory for huge
// pages, sets both settings back to glibc's defaults and trims the heap afterwards. That is a
// choice for a program that owns its allocator, made once at its start; without it the loaders
// leave the allocator alone. Elsewhere it changes nothing.
void TuneAllocator();

// Whether loads tune the allocator for large tables: TuneAllocator turns it on for the program, and
// a test turns it on and off again.
void WantAllocatorTuning(bool wanted);

// What the program asked of the allocator with TuneAllocator, for one load: the tuning while a
// large table is built, and giving memory back to the system after a large table was built or
// dropped. Without TuneAllocator it does nothing.
class AllocatorTuning {
 public:
  // For a load of `n` rows of `m` cells into `t`, as it is before the load.
  AllocatorTuning(std::int64_t n, std::int64_t m, const LapTable& t);
  ~AllocatorTuning();
  AllocatorTuning(const AllocatorTuning&) = delete;
  AllocatorTuning& operator=(const AllocatorTuning&) = delete;

  // Call after the row has its capacity and before its cells are written.
  void Advise(const std::vector<int>& row);

  // Sets the allocator back as it was and gives back what the tuning took, so that a table the
  // tuned allocator could not give is asked for the plain way. False when nothing was tuned.
  bool GiveUp();

 private:
  bool active_ = false;  // the allocator is tuned
  bool trim_ = false;    // memory goes back to the system after the load
  const char* heap_end_ = nullptr;
};

// Gives `t` at least `n` rows, each of the first `n` with room for `width` cells, without changing
// a cell: rows are added at the end, empty, and no row is cut. All the memory a load writes into is
// taken here, before its first cell changes, so that a load cannot fail half-way. When the memory
// cannot be had, the added rows are dropped again and the result is false: the rows and cells are
// as they were.
bool MakeRoom(LapTable& t, std::size_t n, std::size_t width, AllocatorTuning* tuning) noexcept;

// Rows that became shorter give back what they no longer use, so that between two loads the table
// holds no more memory than its cells need.
void GiveBackSpare(LapTable& t) noexcept;

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_TABLE_MEMORY_H
