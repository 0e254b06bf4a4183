#ifndef KORIDOK_TESTS_SUPPORT_H
#define KORIDOK_TESTS_SUPPORT_H

#include <cstdio>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <sstream>
#include <string>

#include "internal/kernel_table.h"
#include "my_functions.h"

namespace koridok::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` byte for byte to `name` in the folder and returns its path.
  std::filesystem::path Write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

std::string ReadAll(const std::filesystem::path& file);

// An anonymous file that holds `content`, open for reading from its start.
std::FILE* MemoryFile(const std::string& content);

// Sends what `stream` receives to a string for as long as it lives.
class Capture {
 public:
  explicit Capture(std::ostream& stream);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::string str() const { return text_.str(); }

 private:
  std::ostringstream text_;  // before saved_, which is made from it
  std::ostream& stream_;
  std::streambuf* saved_;
};

// Shows a table as {{1, 2}, {3}} in failure messages.
std::string Show(const LapTable& t);

// Shows bytes with control characters escaped, so that a failure message shows every byte.
std::string Quote(const std::string& bytes);

// Memory between two pages that cannot be read or written, so that a read or write past either
// end of what a test places there faults at once.
class FencedPages {
 public:
  explicit FencedPages(std::size_t bytes);
  ~FencedPages();
  FencedPages(const FencedPages&) = delete;
  FencedPages& operator=(const FencedPages&) = delete;

  // The first byte after the fence before.
  char* front() const { return first_; }
  // Where `n` bytes start that end right at the fence after.
  char* back(std::size_t n) const { return last_ - n; }

 private:
  char* map_;
  std::size_t length_;
  char* first_;
  char* last_;
};

// Whether this build has the kernel of `row` and this processor can run it, by the flags that the
// system reports in /proc/cpuinfo rather than by asking the processor as the library does; nothing
// where there is no such file.
std::optional<bool> CpuinfoRuns(const KernelInfo& row);

}  // namespace koridok::test

#endif  // KORIDOK_TESTS_SUPPORT_H
