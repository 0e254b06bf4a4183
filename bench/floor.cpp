// The work that no loader of a result file can avoid, done without parsing: what koridok's time is
// measured against. For each name on the line read from standard input, it opens the file, reads
// it to the end in blocks of the loader's size, and prints one line. Without --per-file it also
// takes the counts of the header line, builds the table of that shape on memory tuned as the
// program tunes it, writes every cell once from a small buffer of a running count as the blocks
// come (no number is read), counts the laps under 90 in a second pass and prints the result; the
// table is never freed, as the program keeps its own.
//
//   koridok_floor [--per-file] < names
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "internal/block_reader.h"
#include "internal/platform.h"
#include "internal/table_memory.h"
#include "my_functions.h"
#include "program/console.h"

namespace {

// The counts at the start of the first block, by the plainest reading that serves well-formed
// files; the floor reads no other number.
bool HeaderCounts(const char* p, const char* end, long& n, long& m) {
  const std::string line(p, std::size_t(std::find(p, end, '\n') - p));
  return std::sscanf(line.c_str(), "%ld %ld", &n, &m) == 2 && n >= 0 && m >= 0;
}

// Writes `count` cells into the rows of `t` from where the last call stopped, from a small buffer.
struct CellWriter {
  LapTable& t;
  std::size_t row = 0;
  std::vector<int> buffer = Counting(4096);

  // 0, 1, 2, ...: some laps under 90, most not.
  static std::vector<int> Counting(std::size_t n) {
    std::vector<int> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = int(i);
    return values;
  }

  void Write(std::size_t count) {
    while (count > 0 && row < t.size()) {
      std::vector<int>& r = t[row];
      const std::size_t n = std::min({count, buffer.size(), r.capacity() - r.size()});
      r.insert(r.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
      count -= n;
      if (r.size() == r.capacity()) ++row;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool per_file = argc > 1 && std::strcmp(argv[1], "--per-file") == 0;
  koridok::TuneAllocator();
  LapTable& t = *new LapTable;  // never freed
  std::string names;
  koridok::ReadNamesLine(names);
  std::istringstream list(names);
  const std::unique_ptr<char[]> block(new char[koridok::default_block_size]);
  for (std::string name; list >> name;) {
    const koridok::Descriptor file(koridok::OpenForReading(name));
    long got = file.get() >= 0
                   ? koridok::ReadFile(file.get(), block.get(), koridok::default_block_size)
                   : -1;
    if (got <= 0) {
      std::cerr << "Hibas vagy nem letezo fajl! \n";
      continue;
    }
    if (per_file) {
      while (got > 0) got = koridok::ReadFile(file.get(), block.get(), koridok::default_block_size);
      std::cout << "Nem volt" << std::endl;
      continue;
    }
    long n = 0;
    long m = 0;
    if (!HeaderCounts(block.get(), block.get() + got, n, m)) return 2;
    // The bytes a file of this shape has, as the benchmark writes it: numbers of two or three
    // digits and a blank or a line end after each. The cells are written as that many bytes come.
    const double cells_per_byte = 1.0 / 3.5;
    t.clear();
    koridok::AllocatorTuning tuning(n, m, t);
    if (!koridok::MakeRoom(t, std::size_t(n), std::size_t(m), &tuning)) return 2;
    CellWriter writer{t};
    double owed = 0;
    while (got > 0) {
      owed += double(got) * cells_per_byte;
      writer.Write(std::size_t(owed));
      owed -= double(std::size_t(owed));
      got = koridok::ReadFile(file.get(), block.get(), koridok::default_block_size);
    }
    writer.Write(std::size_t(n) * std::size_t(m));  // whatever rounding left
    int ind = 0;
    if (FastestRacer(t, ind)) {
      std::cout << "Eredmeny: " << ind << std::endl;
    } else {
      std::cout << "Nem volt\n";
    }
  }
  return std::cout.flush() ? 0 : 1;
}
