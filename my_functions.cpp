#include "my_functions.h"

#include <iostream>

#include "internal/loader.h"
#include "internal/platform.h"
#include "internal/table_memory.h"
#include "internal/texts.h"

bool DatafromFile(std::string fname, LapTable& t) {
  const koridok::Descriptor file(koridok::OpenForReading(fname));
  const koridok::LoadStatus status =
      file.get() >= 0 ? koridok::LoadTable(koridok::DescriptorSource(file.get()), t)
                      : koridok::LoadStatus::faulty;
  switch (status) {
    case koridok::LoadStatus::loaded:
      return true;
    case koridok::LoadStatus::faulty:
      std::cerr << koridok::text::faulty_file;
      return false;
    case koridok::LoadStatus::empty:
      std::cerr << koridok::text::empty_file;
      return false;
  }
  return false;
}

void DatafromKeyboard(LapTable& t) {
  // A count that cannot be read stays 0. Counts that cannot size a table, or whose table the
  // memory cannot hold, count as 0.
  int n = 0;
  int m = 0;
  std::cout << koridok::text::racer_count_question;
  std::cin >> n;
  std::cout << koridok::text::lap_count_question;
  std::cin >> m;
  if (n < 0) n = 0;
  if (m < 0) m = 0;
  if (!koridok::CountsUsable(n, m) ||
      !koridok::MakeRoom(t, std::size_t(n), std::size_t(m), nullptr)) {
    n = m = 0;
  }
  t.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    std::vector<int>& row = t[std::size_t(i)];
    row.resize(std::size_t(m));
    for (int j = 0; j < m; ++j) {
      std::cout << koridok::text::lap_prompt_racer << i << koridok::text::lap_prompt_lap << j
                << koridok::text::lap_prompt_end;
      std::cin >> row[std::size_t(j)];
    }
  }
  koridok::GiveBackSpare(t);
}

// On x86-64 Linux the count runs in AVX2 where the processor has it, eight laps at a time, so that
// the pass over a large table keeps up with memory; elsewhere in the baseline's vectors. The clang
// of this project's Debian release leaves out the symbol that chooses between the two, so its
// builds, for the sanitizers and the fuzzer, count in the baseline's vectors. Unrolled four
// times, the loop counts a table that the caches hold, 50 x 1,300 laps, in 30% less time on an
// AMD EPYC (Zen 5), with 0.15 instructions fewer a lap.
#if defined(__x86_64__) && defined(__linux__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
int Howmany(const LapTable& t, int i) {
  int db = 0;
#pragma GCC unroll 4
  for (const int lap : t[std::size_t(i)]) db += lap < 90;
  return db;
}

// `l` says whether a racer was selected, `maxi` holds the selected racer's count and `h` the count
// in hand; `db` in Howmany is the count (darab).
bool FastestRacer(const LapTable& t, int& ind) {
  bool l = false;
  int maxi = 0;
  for (int i = 0; i < static_cast<int>(t.size()); ++i) {
    const int h = Howmany(t, i);
    if (h <= 0) continue;  // a racer without a fast lap is never selected
    if (!l || h > maxi) {  // an equal count keeps the earlier racer
      l = true;
      ind = i;
      maxi = h;
    }
  }
  return l;
}
