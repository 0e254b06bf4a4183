#include "my_functions.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>

namespace koridok {

std::uint64_t TableBytes(std::int64_t n, std::int64_t m) {
  const auto rows = static_cast<std::uint64_t>(n);
  const auto cells = rows * static_cast<std::uint64_t>(m);  // below 2^62 for 32-bit counts
  return rows * sizeof(std::vector<int>) + cells * sizeof(int);
}

bool CountsUsable(std::int64_t n, std::int64_t m, std::uint64_t limit) {
  if (n < 0) return false;
  if (n == 0) return true;
  if (m < 0) return false;
  // Compared in two steps so that no product of 32-bit counts can wrap.
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(n) * sizeof(std::vector<int>);
  if (row_bytes > limit) return false;
  return static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(m) <=
         (limit - row_bytes) / sizeof(int);
}

namespace {

constexpr std::size_t block_size = std::size_t{1} << 20;

enum : unsigned char { blank = 1, digit = 2 };

// Whitespace of the number reads, except the line feed, which ends a line before it is read.
constexpr unsigned char kind(unsigned char c) {
  return (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r') ? blank
         : (c >= '0' && c <= '9')                                       ? digit
                                                                        : 0;
}

struct CharKinds {
  unsigned char of[256];
  constexpr CharKinds() : of() {
    for (int c = 0; c < 256; ++c) of[c] = kind(static_cast<unsigned char>(c));
  }
};
constexpr CharKinds kinds;

bool IsBlank(char c) { return kinds.of[static_cast<unsigned char>(c)] == blank; }
bool IsDigit(char c) { return kinds.of[static_cast<unsigned char>(c)] == digit; }

// The file, one block at a time. A NUL follows the last byte of every block, so the scanning
// loops stop there without a bounds check; a NUL in the file itself is told apart by position.
struct Blocks {
  std::FILE* f;
  std::unique_ptr<char[]> buf{new char[block_size + 1]};
  const char* p = buf.get();
  const char* end = buf.get();
  bool error = false;

  explicit Blocks(std::FILE* file) : f(file) { buf[0] = '\0'; }

  // Replaces the consumed block with the next; false at the end of the file or on an error.
  bool Next() {
    if (error) return false;
    const std::size_t got = std::fread(buf.get(), 1, block_size, f);
    if (got < block_size && std::ferror(f)) error = true;
    buf[got] = '\0';
    p = buf.get();
    end = p + got;
    return got != 0 && !error;
  }

  bool AtEnd() { return p == end && !Next(); }
};

enum class Read { ok, failed, exhausted };

// Reads the next integer of the current line exactly as `>> int` reads it from a stream holding
// only that line: a value out of range gives the nearest limit and fails, a sign or anything
// else without a digit gives 0 and fails, and a line with nothing left fails untouched.
Read ReadInt(Blocks& b, int& out) {
  for (;;) {
    while (IsBlank(*b.p)) ++b.p;
    if (b.p != b.end) break;
    if (!b.Next()) return Read::exhausted;
  }
  if (*b.p == '\n') return Read::exhausted;
  bool negative = false;
  if (*b.p == '+' || *b.p == '-') {
    negative = *b.p == '-';
    ++b.p;
    if (b.AtEnd() || !IsDigit(*b.p)) {
      out = 0;
      return Read::failed;
    }
  } else if (!IsDigit(*b.p)) {
    out = 0;
    return Read::failed;
  }
  // Saturates just past the magnitude of INT_MIN, so that any longer number still overflows.
  constexpr std::uint64_t cap = std::uint64_t{1} << 31 | 1;
  std::uint64_t magnitude = 0;
  for (;;) {
    while (IsDigit(*b.p)) {
      magnitude = std::min(magnitude * 10 + static_cast<unsigned char>(*b.p - '0'), cap);
      ++b.p;
    }
    if (b.p != b.end || !b.Next()) break;
  }
  if (negative) {
    if (magnitude > std::uint64_t{1} << 31) {
      out = INT_MIN;
      return Read::failed;
    }
    out = static_cast<int>(-static_cast<std::int64_t>(magnitude));
  } else {
    if (magnitude > INT_MAX) {
      out = INT_MAX;
      return Read::failed;
    }
    out = static_cast<int>(magnitude);
  }
  return Read::ok;
}

// Reads up to `count` integers of the current line into `cells` and returns how many cells were
// written; the first failed read ends the line, though it may have written its cell.
std::size_t ReadCells(Blocks& b, int* cells, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    switch (ReadInt(b, cells[j])) {
      case Read::ok:
        break;
      case Read::failed:
        return j + 1;
      case Read::exhausted:
        return j;
    }
  }
  return count;
}

// Passes over what is left of the current line and its line feed. Returns false when the file
// ended before a line feed, so the line was the last.
bool SkipLine(Blocks& b) {
  for (;;) {
    const auto* lf = static_cast<const char*>(std::memchr(b.p, '\n', std::size_t(b.end - b.p)));
    if (lf != nullptr) {
      b.p = lf + 1;
      return true;
    }
    b.p = b.end;
    if (!b.Next()) return false;
  }
}

}  // namespace

LoadStatus LoadTable(std::FILE* f, LapTable& t, std::uint64_t limit) {
  Blocks b(f);
  if (!b.Next()) return b.error ? LoadStatus::faulty : LoadStatus::empty;
  // A carriage return before the line feed belongs to the line end, as in Windows text mode.
  if (b.p[0] == '\n' || (b.p[0] == '\r' && b.end - b.p > 1 && b.p[1] == '\n')) {
    return LoadStatus::empty;
  }

  // Counts the header does not supply stay 0. Its values are kept as far as a racer line would
  // read them, since every racer line repeats the header when the header is the only line.
  int n = 0;
  int m = 0;
  std::vector<int> header_cells;
  Read read = ReadInt(b, n);
  if (read != Read::exhausted) header_cells.push_back(n);
  if (read == Read::ok) {
    read = ReadInt(b, m);
    if (read != Read::exhausted) header_cells.push_back(m);
  }
  if (!CountsUsable(n, m, limit)) return LoadStatus::faulty;
  const auto width = std::size_t(m);
  while (read == Read::ok && n > 0 && header_cells.size() < width) {
    int cell = 0;
    read = ReadInt(b, cell);
    if (read != Read::exhausted) header_cells.push_back(cell);
  }
  bool more_lines = SkipLine(b);
  if (b.error) return LoadStatus::faulty;

  t.resize(std::size_t(n));
  // Once the file ended without a line feed, each missing racer line repeats the last line.
  const int* last = header_cells.data();
  std::size_t last_count = std::min(header_cells.size(), width);
  for (std::size_t i = 0; i < std::size_t(n); ++i) {
    std::vector<int>& row = t[i];
    row.resize(width);
    if (more_lines) {
      last = row.data();
      last_count = ReadCells(b, row.data(), width);
      more_lines = SkipLine(b);
    } else {
      std::copy(last, last + last_count, row.begin());
    }
  }
  return b.error ? LoadStatus::faulty : LoadStatus::loaded;
}

}  // namespace koridok

bool DatafromFile(std::string fname, LapTable& t) {
  // A name with a NUL in it would open the file named by its first part.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(
      fname.find('\0') == std::string::npos ? std::fopen(fname.c_str(), "rb") : nullptr,
      &std::fclose);
  const koridok::LoadStatus status =
      f ? koridok::LoadTable(f.get(), t) : koridok::LoadStatus::faulty;
  switch (status) {
    case koridok::LoadStatus::loaded:
      return true;
    case koridok::LoadStatus::faulty:
      std::cerr << "Hibas vagy nem letezo fajl! \n";
      return false;
    case koridok::LoadStatus::empty:
      std::cerr << "Ures fajl! \n";
      return false;
  }
  return false;
}

void DatafromKeyboard(LapTable& t) {
  // A count that cannot be read stays 0; one that cannot size a table counts as 0.
  int n = 0;
  int m = 0;
  std::cout << "Hany versenyzo van?\n";
  std::cin >> n;
  std::cout << "Hany mert kor van?\n";
  std::cin >> m;
  if (n < 0) n = 0;
  if (m < 0) m = 0;
  if (!koridok::CountsUsable(n, m)) n = m = 0;
  t.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    std::vector<int>& row = t[std::size_t(i)];
    row.resize(std::size_t(m));
    for (int j = 0; j < m; ++j) {
      std::cout << "Kerem a(z) " << i << ". versenyzo " << j << ". koridejet\n";
      std::cin >> row[std::size_t(j)];
    }
  }
}

int Howmany(const LapTable& t, int i) {
  int db = 0;
  for (const int lap : t[std::size_t(i)]) db += lap < 90;
  return db;
}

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
