// Parsing speed alone: the same file loaded again and again into the same table, so that no
// memory is allocated or first touched after the first load.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "internal/loader.h"
#include "support/reference_loader.h"
#include "support/support.h"

namespace {

// Lap times from `low` to `high`, the same at every call.
std::string ResultFile(long racers, long laps, std::uint64_t low = 50, std::uint64_t high = 150,
                       long sentinel_every = 0) {
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  std::string file = std::to_string(racers) + " " + std::to_string(laps) + "\n";
  for (long i = 0; i < racers; ++i) {
    for (long j = 0; j < laps; ++j) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const bool sentinel = sentinel_every != 0 && j % sentinel_every == sentinel_every - 1;
      file += std::to_string(sentinel ? 999999999 : low + state % (high - low + 1));
      file += j + 1 < laps ? ' ' : '\n';
    }
  }
  return file;
}

void LoadTable(benchmark::State& state, koridok::Kernel kernel) {
  if (!koridok::KernelAvailable(kernel)) {
    state.SkipWithError("not available on this processor");
    return;
  }
  const std::string file = ResultFile(state.range(0), state.range(1));
  const koridok::test::MemoryFile f(file);
  LapTable t;
  for (auto _ : state) {
    std::rewind(f.get());
    const auto status =
        koridok::LoadTable(koridok::StreamSource(f.get()), t, koridok::max_table_bytes,
                           koridok::default_block_size, kernel);
    if (status != koridok::LoadStatus::loaded) state.SkipWithError("load");
    benchmark::DoNotOptimize(t.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}

// The lap times of each width the scan benchmark measures, by their widest count of digits: two
// and three digits, as laps timed in seconds are, four to eight, as timing systems that count
// hundredths or milliseconds write them, and nine and ten, as those that count microseconds do.
// Digits 0 stands for two and three digits with every 16th lap the sentinel 999999999, as timing
// systems write a lap not timed.
struct Width {
  long digits;
  std::uint64_t low, high;
  long sentinel_every;
};
constexpr Width widths[] = {{3, 50, 150, 0},
                            {4, 1000, 9999, 0},
                            {5, 60000, 99999, 0},
                            {6, 100000, 999999, 0},
                            {8, 10000000, 99999999, 0},
                            {9, 100000000, 999999999, 0},
                            {10, 1000000000, 2147483647, 0},
                            {0, 50, 150, 16}};

// The scan alone, over one line of numbers of a width, about 64 KiB, that stays in the cache:
// what a kernel costs apart from reading the file and storing the table.
void Scan(benchmark::State& state, const koridok::KernelInfo& row) {
  if (!koridok::KernelAvailable(row.kernel)) {
    state.SkipWithError("not available on this processor");
    return;
  }
  const Width* width = std::begin(widths);
  while (width->digits != state.range(0)) ++width;
  const long laps = 65536 / (width->digits == 0 ? 5 : width->digits + 1);
  std::string line = ResultFile(1, laps, width->low, width->high, width->sentinel_every);
  line.erase(0, line.find('\n') + 1);  // without the header
  // Room before and after the text for what the kernels read beyond it, zeros as in a block.
  std::string buffer(koridok::BlockReader::front + line.size() + koridok::scan::overread, '\0');
  buffer.replace(koridok::BlockReader::front, line.size(), line);
  const char* const begin = buffer.data() + koridok::BlockReader::front;
  const char* const end = begin + line.size() - 1;  // the line feed is left out
  constexpr std::size_t cells_per_call = 4096;      // as many as the loader asks for at once
  std::vector<int> cells(cells_per_call + koridok::scan::cells_slack);
  for (auto _ : state) {
    const char* p = begin;
    koridok::scan::Scanned scanned{0, koridok::scan::Stop::full};
    while (scanned.stop == koridok::scan::Stop::full) {
      scanned = row.scan(p, end, cells.data(), cells_per_call);
    }
    benchmark::DoNotOptimize(cells.data());
    if (scanned.stop != koridok::scan::Stop::more) state.SkipWithError("scan");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(line.size()));
}

void ReferenceLoad(benchmark::State& state) {
  const std::string file = ResultFile(state.range(0), state.range(1));
  LapTable t;
  for (auto _ : state) {
    std::istringstream in(file);
    if (koridok::test::ReferenceLoad(in, t) != koridok::LoadStatus::loaded) {
      state.SkipWithError("load");
    }
    benchmark::DoNotOptimize(t.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}

void FastestRacer(benchmark::State& state) {
  const LapTable t(std::size_t(state.range(0)), std::vector<int>(std::size_t(state.range(1)), 95));
  for (auto _ : state) {
    int ind = 0;
    benchmark::DoNotOptimize(::FastestRacer(t, ind));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0) * state.range(1));
}

BENCHMARK(ReferenceLoad)->Args({5000, 1300})->Unit(benchmark::kMillisecond);
// A table that the caches hold, as a file just loaded often is, and one that they do not.
BENCHMARK(FastestRacer)->Args({50, 1300})->Args({5000, 1300})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Memory tuned as the program tunes it.
  koridok::TuneAllocator();
  for (const koridok::KernelInfo& row : koridok::Kernels()) {
    const std::string name = std::string("LoadTable/") + row.name;
    benchmark::RegisterBenchmark(name.c_str(), LoadTable, row.kernel)
        ->Args({5000, 1300})
        ->Args({50, 130000})
        ->Unit(benchmark::kMillisecond);
    auto* scan = benchmark::RegisterBenchmark((std::string("Scan/") + row.name).c_str(), Scan, row);
    for (const Width& width : widths) scan->Arg(width.digits);
    scan->ArgName("digits");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
