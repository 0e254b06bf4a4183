#include "my_functions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <utility>

#include "scan_kernels.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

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

// ---------------------------------------------------------------------------------------------
// Reading the file

using scan::chunk;
using scan::IsBlank;
using scan::IsDigit;

// The bytes of a block buffer before the data: what a kernel may read before its start, rounded
// up so that the data starts as aligned as the buffer.
constexpr std::size_t front = chunk;
static_assert(front >= scan::lookbehind);

// A UTF-8 byte-order mark.
constexpr char bom[] = "\xEF\xBB\xBF";
constexpr std::size_t bom_size = 3;

// This thread's block buffer, of at least `bytes` with the first `front` cleared; null when the
// memory cannot be had. It is kept from one load to the next, so that a small file costs no
// allocation and no clearing.
char* BlockBuffer(std::size_t bytes) {
  thread_local std::unique_ptr<char[]> buffer;
  thread_local std::size_t capacity = 0;
  if (capacity < bytes) {
    buffer.reset(new (std::nothrow) char[bytes]);
    capacity = buffer ? bytes : 0;
    if (buffer) std::memset(buffer.get(), 0, front);
  }
  return buffer.get();
}

// Where a file's bytes come from: an open stream, or else a file descriptor.
struct Source {
  std::FILE* stream;
  int fd;
};

// One read from a file descriptor, of what is there up to `n` bytes: 0 at the end of the file,
// below 0 on an error.
long ReadDescriptor(int fd, char* to, std::size_t n) {
#ifdef _WIN32
  return _read(fd, to, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
#else
  for (;;) {
    const ssize_t got = read(fd, to, std::min<std::size_t>(n, SSIZE_MAX));
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
#endif
}

// The file, a block at a time, the next read once a block is used up. The kernels scan the whole
// chunks of a block; its last bytes, and a number that runs on into the next block, are for the
// exact reading. The bytes before the data are cleared, and a NUL follows the data, so the byte
// loops stop there without a bounds check; a NUL in the file is told apart by position.
struct Blocks {
  Source source;
  std::size_t size;
  // Room for the bytes before the data, a block (the first one holds a byte-order mark whole), the
  // NUL and the reads of up to eight bytes that the scan makes from a number's first digit; null
  // when the memory cannot be had.
  char* buf = BlockBuffer(front + std::max(size, bom_size) + chunk);
  const char* p = nullptr;  // set by the first Fill
  const char* end = nullptr;
  bool done = false;
  bool error = false;

  Blocks(Source from, std::size_t block_size) : source(from), size(block_size) {}

  char* data() { return buf + front; }

  // Reads the next block, of up to `want` bytes, once `p` reached the end; false when nothing more
  // came.
  bool Fill(std::size_t want) {
    if (done) return false;
    std::size_t got = 0;
    if (source.stream == nullptr) {
      // A descriptor gives what is there in one read, where fread would wait for a whole block.
      const long result = ReadDescriptor(source.fd, data(), want);
      got = result > 0 ? std::size_t(result) : 0;
      done = result <= 0;
      error = result < 0;
    } else {
      got = std::fread(data(), 1, want, source.stream);
      if (got < want) {
        done = true;
        error = std::ferror(source.stream) != 0;
      }
    }
    p = data();
    end = p + got;
    data()[got] = '\0';
    return got != 0;
  }
  bool Fill() { return Fill(size); }

  bool AtEnd() { return p == end && !Fill(); }
};

// ---------------------------------------------------------------------------------------------
// The exact reading of one number, byte by byte

enum class Read { ok, failed, exhausted };

// Reads the next integer of the current line exactly as `>> int` reads it from a stream holding
// only that line: a value out of range gives the nearest limit and fails, a sign or anything
// else without a digit gives 0 and fails, and a line with nothing left fails untouched.
Read ReadInt(Blocks& b, int& out) {
  for (;;) {
    while (IsBlank(*b.p)) ++b.p;
    if (b.p != b.end) break;
    if (!b.Fill()) return Read::exhausted;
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
    if (b.p != b.end || !b.Fill()) break;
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

// ---------------------------------------------------------------------------------------------
// Lines and rows

struct Cells {
  std::size_t count;  // cells written, a failed read's own cell included
  bool more;          // false once the line ended or a read failed
};

// Reads up to `count` integers of the current line into `cells`, as many `>> int` would; `cells`
// has room for the kernels' slack besides.
Cells ReadCells(Blocks& b, scan::ScanFunction scan, int* cells, std::size_t count) {
  std::size_t j = 0;
  while (j < count) {
    const scan::Scanned scanned = scan(b.p, b.end, cells + j, count - j);
    j += scanned.count;
    if (scanned.stop == scan::Stop::line_end) return {j, false};
    if (scanned.stop == scan::Stop::full) break;
    // The rest of a block too short for the scan is read exactly, as is whatever it stopped at.
    switch (ReadInt(b, cells[j])) {
      case Read::ok:
        ++j;
        break;
      case Read::failed:
        return {j + 1, false};
      case Read::exhausted:
        return {j, false};
    }
  }
  return {j, true};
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

// ---------------------------------------------------------------------------------------------
// Memory for the table

// With 4 KiB pages, first touching a table of hundreds of megabytes costs more than parsing the
// file; transparent huge pages cut that cost fourfold here. On Linux with glibc, the rows of a
// large table stay on the main heap, the heap grows in one step for the whole table (in steps of 2
// GiB for a larger one), and each part it grows by is advised for huge pages before the rows in it
// are written. A row too large for the heap is advised by itself. Elsewhere this does nothing.
//
// That takes two allocator settings for the time of the load. glibc can neither report a setting
// nor resume its own adjustment of the mapping threshold once a program has set one, so afterwards
// both are set back to glibc's defaults, which is what they are in a process that has not tuned
// them: the next load, and whatever the process does after it, meets the allocator as it started.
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

#if defined(__linux__) && defined(__GLIBC__)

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

LargePages::LargePages(std::uint64_t table_bytes) {
  if (table_bytes < 32 * huge_page) return;  // a small table gains nothing
  active_ = true;
  // Rows up to 32 MiB, the most glibc allows, come from the heap instead of mappings of their own.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // The heap grows for the whole table at once, each row's malloc header included; mallopt takes
  // an int, so a table over 2 GiB grows the heap in 2 GiB steps.
  const std::uint64_t pad = table_bytes + table_bytes / 64 + huge_page;
  mallopt(M_TOP_PAD, static_cast<int>(std::min<std::uint64_t>(pad, INT_MAX)));
  heap_end_ = static_cast<const char*>(sbrk(0));
}

LargePages::~LargePages() {
  if (!active_) return;
  mallopt(M_TOP_PAD, glibc_top_pad);
  mallopt(M_MMAP_THRESHOLD, glibc_mmap_threshold);
  // The padding the table did not use, or all of it when the load was refused, goes back to the
  // system instead of holding address space that the next file may need.
  malloc_trim(glibc_top_pad);
}

void LargePages::Advise(const std::vector<int>& row) {
  if (!active_) return;
  const auto* heap_end = static_cast<const char*>(sbrk(0));
  if (heap_end > heap_end_) AdviseHugePages(heap_end_, heap_end);
  heap_end_ = heap_end;
  const auto* data = reinterpret_cast<const char*>(row.data());
  const std::size_t bytes = row.capacity() * sizeof(int);
  if (bytes >= huge_page) AdviseHugePages(data, data + bytes);
}

#else

LargePages::LargePages(std::uint64_t) {}
LargePages::~LargePages() {}
void LargePages::Advise(const std::vector<int>&) {}

#endif

template <class Vector>
void ShrinkToFit(Vector& v) noexcept {
  if (v.capacity() == v.size()) return;
  try {
    v.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // Only a request: the spare capacity stays until the memory is there.
  }
}

// Rows that became shorter give back what they no longer use, so that between two loads the table
// holds no more memory than its cells need.
void GiveBackSpare(LapTable& t) noexcept {
  for (std::vector<int>& row : t) ShrinkToFit(row);
  ShrinkToFit(t);
}

// Gives `t` at least `n` rows, each of the first `n` with room for `width` cells, without changing
// a cell: rows are added at the end, empty, and no row is cut. All the memory a load writes into is
// taken here, before its first cell changes, so that a load cannot fail half-way. When the memory
// cannot be had, the added rows are dropped again and the result is false: the rows and cells are
// as they were.
bool MakeRoom(LapTable& t, std::size_t n, std::size_t width, LargePages* large_pages) noexcept {
  const std::size_t old_rows = t.size();
  try {
    if (n > t.size()) t.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i == t.size()) t.emplace_back();
      std::vector<int>& row = t[i];
      row.reserve(width);
      if (large_pages != nullptr) large_pages->Advise(row);
    }
  } catch (const std::bad_alloc&) {
    t.erase(t.begin() + std::ptrdiff_t(old_rows), t.end());
    GiveBackSpare(t);
    return false;
  }
  return true;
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
LoadStatus ReadHeader(Blocks& b, std::uint64_t limit, Header& h) {
  if (!b.Fill(std::max(b.size, bom_size))) return b.error ? LoadStatus::faulty : LoadStatus::empty;
  // Editors and spreadsheets on Windows start UTF-8 text with a byte-order mark; it is no part of
  // the header. Anywhere else those bytes are not a number, like any other.
  if (std::size_t(b.end - b.p) >= bom_size && std::memcmp(b.p, bom, bom_size) == 0) {
    b.p += bom_size;
    if (b.AtEnd()) return b.error ? LoadStatus::faulty : LoadStatus::empty;
  }
  if (*b.p == '\n') return LoadStatus::empty;
  if (*b.p == '\r') {
    // A carriage return before the line feed belongs to the line end, as in Windows text mode;
    // anywhere else it is a blank, so passing over it changes nothing for the header.
    ++b.p;
    if (!b.AtEnd() && *b.p == '\n') return LoadStatus::empty;
  }
  Read read = ReadInt(b, h.n);
  if (read != Read::exhausted) h.cells.push_back(h.n);
  if (read == Read::ok) {
    read = ReadInt(b, h.m);
    if (read != Read::exhausted) h.cells.push_back(h.m);
  }
  if (!CountsUsable(h.n, h.m, limit)) return LoadStatus::faulty;
  const auto width = std::size_t(h.m);
  while (read == Read::ok && h.n > 0 && h.cells.size() < width) {
    int cell = 0;
    read = ReadInt(b, cell);
    if (read != Read::exhausted) h.cells.push_back(cell);
  }
  h.more_lines = SkipLine(b);
  return b.error ? LoadStatus::faulty : LoadStatus::loaded;
}

// The loader behind LoadTable and DatafromFile.
LoadStatus Load(Source source, LapTable& t, std::uint64_t limit, std::size_t block_size,
                Kernel kernel) {
  Blocks b(source, block_size);
  if (!b.buf) return LoadStatus::faulty;
  Header h;
  LoadStatus status = LoadStatus::faulty;
  try {
    status = ReadHeader(b, limit, h);
  } catch (const std::bad_alloc&) {
    return LoadStatus::faulty;
  }
  if (status != LoadStatus::loaded) return status;

  const auto width = std::size_t(h.m);
  const std::unique_ptr<int[]> scratch(
      new (std::nothrow) int[std::min(width, scratch_cells) + scan::cells_slack]);
  const scan::ScanFunction scan = scan::ScanFor(kernel);
  LargePages large_pages(TableBytes(h.n, h.m));
  if (!scratch || !MakeRoom(t, std::size_t(h.n), width, &large_pages)) return LoadStatus::faulty;

  // From here on nothing is allocated: every row has room for its cells.
  t.erase(t.begin() + h.n, t.end());
  bool more_lines = h.more_lines;
  // Once the file ended without a line feed, each missing racer line repeats the last line.
  const int* last = h.cells.data();
  std::size_t last_count = std::min(h.cells.size(), width);
  for (std::vector<int>& row : t) {
    if (row.size() > width) row.resize(width);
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
  GiveBackSpare(t);
  return b.error ? LoadStatus::faulty : LoadStatus::loaded;
}

}  // namespace

LoadStatus LoadTable(std::FILE* f, LapTable& t, std::uint64_t limit, std::size_t block_size,
                     Kernel kernel) {
  return Load({f, -1}, t, limit, block_size, kernel);
}

}  // namespace koridok

namespace {

// A file descriptor, closed with its holder. The loader reads whole blocks into a buffer of its
// own, so a stream would only add an allocation and, at the end of a small file, a read that finds
// nothing more.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
#ifdef _WIN32
    if (fd_ >= 0) _close(fd_);
#else
    if (fd_ >= 0) close(fd_);
#endif
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }

 private:
  int fd_;
};

// Names are UTF-8. On Windows the C library would take their bytes in the ANSI code page, so a
// name that is valid UTF-8 is opened by its wide form. -1 when the file cannot be opened.
int OpenForReading(const std::string& name) {
#ifdef _WIN32
  const int size = static_cast<int>(name.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (length > 0) {
    wchar_t wide[MAX_PATH + 1];
    if (length > MAX_PATH) return -1;
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide, length);
    wide[length] = L'\0';
    return _wopen(wide, _O_RDONLY | _O_BINARY);
  }
  return _open(name.c_str(), _O_RDONLY | _O_BINARY);
#else
  return open(name.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

}  // namespace

namespace koridok {

bool DatafromFile(std::string fname, LapTable& t, Kernel kernel) {
  // A name with a NUL in it would open the file named by its first part.
  const Descriptor file(fname.find('\0') == std::string::npos ? OpenForReading(fname) : -1);
  const LoadStatus status =
      file.get() >= 0 ? Load({nullptr, file.get()}, t, max_table_bytes, default_block_size, kernel)
                      : LoadStatus::faulty;
  switch (status) {
    case LoadStatus::loaded:
      return true;
    case LoadStatus::faulty:
      std::cerr << "Hibas vagy nem letezo fajl! \n";
      return false;
    case LoadStatus::empty:
      std::cerr << "Ures fajl! \n";
      return false;
  }
  return false;
}

}  // namespace koridok

bool DatafromFile(std::string fname, LapTable& t) {
  return koridok::DatafromFile(std::move(fname), t, koridok::Kernel::automatic);
}

namespace koridok {

void ReadNamesLine(std::string& line) {
#ifdef _WIN32
  const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(console, &mode)) {
    std::cout.flush();  // the prompt shows before the program waits, as with std::getline
    std::wstring typed;
    wchar_t part[256];
    DWORD got = 0;
    while (typed.find(L'\n') == std::wstring::npos &&
           ReadConsoleW(console, part, 256, &got, nullptr) && got > 0) {
      typed.append(part, got);
    }
    // Ctrl+Z ends the input at the console, as it does for the C library.
    typed.resize(std::min(typed.size(), typed.find_first_of(L"\r\n\x1a")));
    const int size = static_cast<int>(typed.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, typed.data(), size, nullptr, 0, nullptr, nullptr);
    line.assign(std::size_t(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, typed.data(), size, line.data(), length, nullptr, nullptr);
    return;
  }
#endif
  std::getline(std::cin, line);
}

}  // namespace koridok

void DatafromKeyboard(LapTable& t) {
  // A count that cannot be read stays 0. Counts that cannot size a table, or whose table the
  // memory cannot hold, count as 0.
  int n = 0;
  int m = 0;
  std::cout << "Hany versenyzo van?\n";
  std::cin >> n;
  std::cout << "Hany mert kor van?\n";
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
      std::cout << "Kerem a(z) " << i << ". versenyzo " << j << ". koridejet\n";
      std::cin >> row[std::size_t(j)];
    }
  }
  koridok::GiveBackSpare(t);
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
