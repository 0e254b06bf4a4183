#include "table_memory.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <exception>
#include <new>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace koridok {

namespace {

// The sizes of a 64-bit system, in which the limit is counted everywhere.
constexpr std::uint64_t counted_word = 8;
constexpr std::uint64_t counted_vector = 3 * counted_word;

}  // namespace

std::uint64_t RowBytes(std::uint64_t m, std::uint64_t word) {
  if (m == 0) return 0;
  const std::uint64_t chunk = (m * sizeof(int) + word + 2 * word - 1) / (2 * word) * (2 * word);
  return std::max(chunk, 4 * word);
}

std::uint64_t TableBytes(std::int64_t n, std::int64_t m) {
  const auto rows = static_cast<std::uint64_t>(n);
  const std::uint64_t row = counted_vector + RowBytes(static_cast<std::uint64_t>(m), counted_word);
  // Counts of 32 bits can come within a few bytes of 2^64; such a table is too large to count.
  return rows <= UINT64_MAX / row ? rows * row : UINT64_MAX;
}

std::uint64_t HeldBytes(const LapTable& t) {
  std::uint64_t bytes = t.capacity() * counted_vector;
  for (const std::vector<int>& row : t) bytes += RowBytes(row.capacity(), counted_word);
  return bytes;
}

bool CountsUsable(std::int64_t n, std::int64_t m, std::uint64_t limit) {
  if (n < 0) return false;
  if (n == 0) return true;
  if (m < 0 || n > INT_MAX || m > INT_MAX) return false;
  // In a 32-bit address space a table within the limit may have more rows or cells than a vector
  // can. Its bytes there are fewer than the limit counts, so a size can count them.
  if (std::uint64_t(n) > LapTable().max_size() ||
      std::uint64_t(m) > std::vector<int>().max_size()) {
    return false;
  }
  return TableBytes(n, m) <= limit;
}

namespace {

std::atomic<bool> tuning_wanted{false};

}  // namespace

void WantAllocatorTuning(bool wanted) { tuning_wanted = wanted; }

void TuneAllocator() { WantAllocatorTuning(true); }

// With 4 KiB pages, first touching a table of hundreds of megabytes costs more than parsing the
// file; transparent huge pages made the whole run on a 455 MB file of 100,000 x 1,300 lap times
// 3.3 times as fast on an AMD EPYC (Zen 5) virtual machine, 0.49 s against 1.62 s, medians of seven
// paired runs. On Linux with glibc, the rows of a large table stay on the main heap, the heap
// grows in one step for the whole table (in steps of 2 GiB for a larger one), and each part it
// grows by is advised for huge pages before the rows in it are written. A row too large for the
// heap is advised by itself. Elsewhere this does nothing.
//
// That takes two allocator settings for the time of the load. glibc can neither report a setting
// nor resume its own adjustment of the mapping threshold once a program has set one, so afterwards
// both are set back to glibc's defaults, which is what they are in a process that has not tuned
// them: the next load, and whatever the process does after it, meets the allocator as it started.
#if defined(__linux__) && defined(__GLIBC__)

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr int glibc_mmap_threshold = 128 * 1024;
constexpr int glibc_top_pad = 128 * 1024;

void AdviseHugePages(const char* begin, const char* end) {
  const std::uintptr_t first =
      (reinterpret_cast<std::uintptr_t>(begin) + huge_page - 1) & ~std::uintptr_t{huge_page - 1};
  const std::uintptr_t last =
      reinterpret_cast<std::uintptr_t>(end) & ~std::uintptr_t{huge_page - 1};
  // Only advice: where the system has no huge pages the table is built all the same.
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

// Below this, a table gains nothing from the tuning, and a dropped one leaves little behind.
constexpr std::uint64_t large_table = 32 * huge_page;
// The most that glibc takes from the heap for a row, when tuned.
constexpr std::uint64_t most_heap_row = std::uint64_t{32} << 20;

AllocatorTuning::AllocatorTuning(std::int64_t n, std::int64_t m, const LapTable& t) {
  if (!tuning_wanted) return;
  // The rows of a tall table are small allocations that the heap keeps when they are freed, and
  // the first rows of the next table reuse only a few: the rest goes back to the system.
  trim_ = HeldBytes(t) >= large_table;
  const std::uint64_t bytes = TableBytes(n, m);
  if (bytes < large_table) return;
  active_ = true;
  trim_ = true;
  // Rows up to 32 MiB, the most glibc allows, come from the heap instead of mappings of their own.
  mallopt(M_MMAP_THRESHOLD, int{most_heap_row});
  // The heap grows for all the rows at once, as the allocator counts them; mallopt takes an int,
  // so rows of more than 2 GiB grow the heap in 2 GiB steps. The outer array has a mapping of its
  // own, as has a row too large for the heap.
  const std::uint64_t row = RowBytes(std::uint64_t(m));
  const std::uint64_t heap = row < most_heap_row ? std::uint64_t(n) * row + huge_page : 0;
  mallopt(M_TOP_PAD, static_cast<int>(std::min<std::uint64_t>(heap, INT_MAX)));
  heap_end_ = static_cast<const char*>(sbrk(0));
}

bool AllocatorTuning::GiveUp() {
  if (!active_) return false;
  active_ = false;
  mallopt(M_TOP_PAD, glibc_top_pad);
  mallopt(M_MMAP_THRESHOLD, glibc_mmap_threshold);
  // The padding the table did not use, or all of it when the load was refused, goes back to the
  // system instead of holding address space that the next file may need.
  malloc_trim(glibc_top_pad);
  return true;
}

AllocatorTuning::~AllocatorTuning() {
  if (!GiveUp() && trim_) malloc_trim(glibc_top_pad);
}

void AllocatorTuning::Advise(const std::vector<int>& row) {
  if (!active_) return;
  const auto* heap_end = static_cast<const char*>(sbrk(0));
  if (heap_end > heap_end_) AdviseHugePages(heap_end_, heap_end);
  heap_end_ = heap_end;
  const auto* data = reinterpret_cast<const char*>(row.data());
  const std::size_t bytes = row.capacity() * sizeof(int);
  if (bytes >= huge_page) AdviseHugePages(data, data + bytes);
}

#else

AllocatorTuning::AllocatorTuning(std::int64_t, std::int64_t, const LapTable&) {}
AllocatorTuning::~AllocatorTuning() {}
void AllocatorTuning::Advise(const std::vector<int>&) {}
bool AllocatorTuning::GiveUp() { return false; }

#endif

namespace {

template <class Vector>
void ShrinkToFit(Vector& v) noexcept {
  if (v.capacity() == v.size()) return;
  try {
    v.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // Only a request: the spare capacity stays until the memory is there.
  }
}

}  // namespace

void GiveBackSpare(LapTable& t) noexcept {
  for (std::vector<int>& row : t) ShrinkToFit(row);
  ShrinkToFit(t);
}

bool MakeRoom(LapTable& t, std::size_t n, std::size_t width, AllocatorTuning* tuning) noexcept {
  const std::size_t old_rows = t.size();
  try {
    if (n > t.size()) t.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i == t.size()) t.emplace_back();
      std::vector<int>& row = t[i];
      row.reserve(width);
      if (tuning != nullptr) tuning->Advise(row);
    }
  } catch (const std::exception&) {
    // Memory that cannot be had, or more of it than this address space has.
    t.erase(t.begin() + std::ptrdiff_t(old_rows), t.end());
    GiveBackSpare(t);
    return false;
  }
  return true;
}

}  // namespace koridok
