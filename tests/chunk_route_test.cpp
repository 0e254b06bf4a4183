// Which place of each kernel takes the chunks of a table: a chunk sent the slower way, to a loop
// of longer numbers, to the shared loop of short numbers in place of the kernel's own or to the
// single chunk path, changes no cell, so only the count of the places tells that speed was lost,
// as do the calls of the loops of longer numbers that take no chunk and the vectors of numbers
// converted past a chunk's numbers. The emulated kernels count them; each row is a table of one
// kind of lap times, and the place that must take nearly all of its chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "internal/kernels/scan_loop.h"
#include "internal/loader.h"
#include "support/emulated_kernels.h"
#include "support/random_results.h"
#include "support/support.h"

namespace {

using koridok::KernelInfo;
using koridok::scan::Place;

// `racers` lines of `laps` lap times from `low` to `high`, the last `run` of every `every` laps
// `value` where `every` is given, the same at every call and on every platform.
std::string Table(int racers, int laps, std::uint64_t low, std::uint64_t high, int every = 0,
                  std::uint64_t value = 0, int run = 1) {
  koridok::test::Random random(1);
  std::string file = std::to_string(racers) + " " + std::to_string(laps) + "\n";
  for (int i = 0; i < racers; ++i) {
    for (int j = 0; j < laps; ++j) {
      const bool given = every != 0 && j % every >= every - run;
      file += std::to_string(given ? value : low + random.Below(high - low + 1));
      file += j + 1 < laps ? ' ' : '\n';
    }
  }
  return file;
}

static_assert(std::size(koridok::test::chunks_taken) == std::size_t(Place::single_chunk) + 1,
              "a count for each place");

// The chunks that each place took, indexed by Place.
struct Counts {
  std::size_t of[std::size(koridok::test::chunks_taken)];
  std::size_t idle;          // calls of the loops of longer numbers that took no chunk
  std::size_t idle_vectors;  // vectors of eight numbers converted beyond a chunk's numbers
  std::size_t at(Place place) const { return of[static_cast<int>(place)]; }
  std::size_t all() const {
    std::size_t n = 0;
    for (const std::size_t chunks : of) n += chunks;
    return n;
  }
};

// The chunks that each place of the emulated kernel `row` takes as it loads `file`.
Counts ChunksTakenLoading(const std::string& file, const KernelInfo& row) {
  for (std::size_t& n : koridok::test::chunks_taken) n = 0;
  koridok::test::idle_loops = 0;
  koridok::test::idle_vectors = 0;
  const koridok::test::MemoryFile f(file);
  LapTable t;
  koridok::LoadTable(koridok::StreamSource(f.get()), t, koridok::max_table_bytes,
                     koridok::default_block_size, row.scan);
  Counts c{};
  for (std::size_t i = 0; i < std::size(c.of); ++i) c.of[i] = koridok::test::chunks_taken[i];
  c.idle = koridok::test::idle_loops;
  c.idle_vectors = koridok::test::idle_vectors;
  return c;
}

// The place of each chunk, by its name, for the failure messages.
const char* NameOf(Place place) {
  const char* const names[] = {
      "the loop of short numbers", "the kernel's own loop of short numbers",
      "the loop of up to eight digits", "the loop of up to ten digits", "the single chunk path"};
  static_assert(std::size(names) == std::size(koridok::test::chunks_taken),
                "a name for each place");
  return names[static_cast<int>(place)];
}

// The counts of `c`, for the failure messages.
std::string Described(const Counts& c) {
  return std::to_string(c.at(Place::short_numbers)) + " short, " +
         std::to_string(c.at(Place::kernel_short_numbers)) + " in the kernel's own short loop, " +
         std::to_string(c.at(Place::up_to_eight)) + " up to eight, " +
         std::to_string(c.at(Place::up_to_ten)) + " up to ten, " +
         std::to_string(c.at(Place::single_chunk)) + " single, of " + std::to_string(c.all()) +
         " chunks; " + std::to_string(c.idle) + " idle calls, " + std::to_string(c.idle_vectors) +
         " idle vectors";
}

// Whether the kernel of `row` has a loop of short numbers of its own: AVX-512 compares the bytes
// before each byte where the shared loop carries masks from chunk to chunk, which is faster there.
bool HasItsOwnShortLoop(const KernelInfo& row) { return row.kernel == koridok::Kernel::avx512; }

TEST(ChunkRoutes, EachKindOfTableStreamsThroughItsLoop) {
  constexpr int racers = 20;
  constexpr int laps = 1300;
  struct Row {
    const char* what;
    std::string file;
    Place place;  // the place that takes at least `share` of the chunks
    double share;
    // The place instead with a kernel that has a loop of short numbers of its own, where that
    // differs.
    std::optional<Place> own = std::nullopt;
  };
  const Row rows[] = {
      {"two and three digits", Table(racers, laps, 50, 150), Place::short_numbers, 0.95,
       Place::kernel_short_numbers},
      {"four digits", Table(racers, laps, 1000, 9999), Place::up_to_eight, 0.95},
      {"five digits", Table(racers, laps, 60000, 99999), Place::up_to_eight, 0.95},
      {"eight digits", Table(racers, laps, 10000000, 99999999), Place::up_to_eight, 0.95},
      {"nine digits", Table(racers, laps, 100000000, 999999999), Place::up_to_ten, 0.95},
      {"ten digits", Table(racers, laps, 1000000000, 2147483647), Place::up_to_ten, 0.95},
      {"short, every 16th 999999999", Table(racers, laps, 50, 150, 16, 999999999),
       Place::short_numbers, 0.95},
      {"short, every 16th 2147483647", Table(racers, laps, 50, 150, 16, 2147483647),
       Place::short_numbers, 0.95},
      {"short, every 40th 1234", Table(racers, laps, 50, 150, 40, 1234), Place::short_numbers,
       0.95},
      {"short, the last 16 of every 40 1234", Table(racers, laps, 50, 150, 40, 1234, 16),
       Place::up_to_eight, 0.8},
      // Back to the loop of short numbers after the loop of longer ones.
      {"short, the last 16 of every 650 1234", Table(racers, laps, 50, 150, 650, 1234, 16),
       Place::short_numbers, 0.9},
      // Chunks of 16 and of 24 numbers, some of five digits among them, which the conversion of
      // up to eight digits takes, as it takes chunks of eight eight-digit numbers.
      {"one digit, every 6th 12345", Table(racers, laps, 1, 9, 6, 12345), Place::up_to_eight, 0.95},
      {"one and two digits, every 4th 12345", Table(racers, laps, 1, 99, 4, 12345),
       Place::up_to_eight, 0.95},
  };
  bool ran = false;
  for (const KernelInfo& row : koridok::test::KernelsToCheck()) {
    if (!koridok::test::Emulated(row)) continue;
    if (row.scan == nullptr) {
      GTEST_SKIP() << row.name << " is built only over SIMDe's headers: apt-get install "
                   << koridok::test::emulation_package;
    }
    ran = true;
    for (const Row& r : rows) {
      const Counts c = ChunksTakenLoading(r.file, row);
      const std::string counts = std::string(row.name) + ", " + r.what + ": " + Described(c);
      const Place place = HasItsOwnShortLoop(row) ? r.own.value_or(r.place) : r.place;
      // A kernel's own loop of short numbers is a loop of short numbers too.
      std::size_t taken = c.at(place);
      if (place == Place::short_numbers) taken += c.at(Place::kernel_short_numbers);
      EXPECT_GE(double(taken), r.share * double(c.all()))
          << counts << "; expected at least " << r.share << " in " << NameOf(place);
      // A loop of longer numbers asked for a chunk that it does not take, as the loop of up to
      // eight digits at a chunk of nine digits, or either at a line end, costs every line again.
      EXPECT_LE(c.idle, std::size_t{racers / 10})
          << counts << "; expected at most one a tenth of the lines";
      // The chunk where a line ends, and now and then one more where a loop stops.
      EXPECT_LE(c.at(Place::single_chunk), std::size_t{2 * racers})
          << counts << "; expected at most two a line in " << NameOf(Place::single_chunk);
      // A conversion by vectors of eight numbers converts no vector of them past the chunk's.
      EXPECT_EQ(c.idle_vectors, 0u) << counts;
    }
  }
  EXPECT_TRUE(ran);
}

}  // namespace
