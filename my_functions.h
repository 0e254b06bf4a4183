#ifndef KORIDOK_MY_FUNCTIONS_H
#define KORIDOK_MY_FUNCTIONS_H

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

static_assert(sizeof(int) * CHAR_BIT == 32, "lap times and racer indices are 32-bit integers");

// One row per racer in file order, one cell per lap in file order.
using LapTable = std::vector<std::vector<int>>;

// Loads the result file `fname` into `t`. Returns false after writing a message to standard
// error; `t` is then left as it was. A table the memory cannot hold is refused like counts beyond
// the limit: all the memory a load needs is taken before its first cell changes, so the table keeps
// its rows and cells. After a load, no row holds more memory than its cells need.
bool DatafromFile(std::string fname, LapTable& t);

// Asks for the racer count, the lap count and every lap time on the console. Counts whose table
// the memory cannot hold count as 0, as counts beyond the limit do: the table is emptied and no
// lap time is asked for.
void DatafromKeyboard(LapTable& t);

// The number of laps under 90 in row `i`, which must exist.
int Howmany(const LapTable& t, int i);

// Selects the racer with the most laps under 90, the first of a tie. Returns false, leaving `ind`
// as it was, when no racer has such a lap.
bool FastestRacer(const LapTable& t, int& ind);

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

enum class LoadStatus {
  loaded,
  faulty,  // counts that cannot size a table, memory that cannot hold it, or unreadable: `t` is
           // untouched unless a read error struck after the header, when the rows read so far
           // stay loaded
  empty,   // the first line is empty: `t` is untouched
};

// Reads the line of file names from standard input into `line`, without its line end, as
// std::getline does. On Windows a line typed at the console is read as wide characters and given
// in UTF-8, the encoding DatafromFile takes names in, so that names with accents open as typed.
void ReadNamesLine(std::string& line);

constexpr std::size_t default_block_size = std::size_t{1} << 18;

// The ways the loader can scan a file's numbers, one for each kind of vector unit. All read the
// same numbers; they differ in speed only.
enum class Kernel {
  automatic,  // the fastest that the processor has
  portable,   // 16 bytes at a time in the compilers' generic vectors, on any processor
  sse2,       // x86-64
  avx2,       // x86-64 with AVX2, BMI1, BMI2 and POPCNT
  avx512,     // x86-64 with all of the above and AVX-512 F, BW and VBMI2
};

// Whether this build has `kernel` and the processor can run it.
bool KernelAvailable(Kernel kernel);
// The kernel that `automatic` stands for here.
Kernel BestKernel();
const char* KernelName(Kernel kernel);

// The loader behind DatafromFile, reading an open file from its current position, `block_size`
// bytes at a time at most, scanning with `kernel`; a kernel that is not available gives way to
// the automatic choice.
LoadStatus LoadTable(std::FILE* f, LapTable& t, std::uint64_t limit = max_table_bytes,
                     std::size_t block_size = default_block_size,
                     Kernel kernel = Kernel::automatic);

// DatafromFile with the scan of `kernel`.
bool DatafromFile(std::string fname, LapTable& t, Kernel kernel);

}  // namespace koridok

#endif  // KORIDOK_MY_FUNCTIONS_H
