#ifndef KORIDOK_TESTS_SUPPORT_H
#define KORIDOK_TESTS_SUPPORT_H

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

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

// An anonymous file that holds `content`, open for reading from its start, and closed with its
// holder.
class MemoryFile {
 public:
  explicit MemoryFile(const std::string& content);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::FILE* get() const { return f_; }

 private:
  std::FILE* f_;
};

// Stands in for the standard streams while it lives: std::cin reads `typed`, which must outlive
// it, and what std::cout and std::cerr receive is kept. Nothing is allocated once it stands, so
// that the tests of memory running out can use it; each output keeps its first 64 KiB. At its end
// the streams are as they were, std::cin's state too.
class StandardStreams {
 public:
  explicit StandardStreams(std::string_view typed = {});
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }
  // Whether reading `typed` failed so far.
  bool input_failed() const { return std::cin.fail(); }

 private:
  struct Typed : std::streambuf {
    explicit Typed(std::string_view text);
  };
  struct Kept : std::streambuf {
    Kept();
    std::string str() const { return std::string(pbase(), pptr()); }
    char text[1 << 16];
  };
  Typed in_;
  Kept out_;
  Kept err_;
  std::streambuf* saved_in_;
  std::streambuf* saved_out_;
  std::streambuf* saved_err_;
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
