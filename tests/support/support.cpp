#include "support.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__arm__)
#include <sys/auxv.h>
#endif

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

namespace koridok::test {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so the name must be a writable string and is stored
  // only after the call.
  std::string name = (std::filesystem::temp_directory_path() / "koridok-test-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a folder " + name);
  path_ = name;
}

TempDir::~TempDir() {
  // The overload that takes an error code reports a failed removal there instead of throwing out
  // of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& content) const {
  const std::filesystem::path file = path_ / name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path is returned.
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

MemoryFile::MemoryFile(const std::string& content) : f_(std::tmpfile()) {
  if (f_ == nullptr) throw std::runtime_error("cannot make a temporary file");
  std::fwrite(content.data(), 1, content.size(), f_);
  // Going back to the start also makes the switch from writing to reading valid on the same FILE.
  std::rewind(f_);
}

FencedPages::FencedPages(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages, since protection applies per page: with 4096-byte pages, 5000 bytes
  // give 8192 inside and 16384 mapped. Only back() then puts data flush against the far fence;
  // what starts at front() may have slack after it.
  const std::size_t inner = (bytes + page - 1) / page * page;
  length_ = inner + 2 * page;
  void* map = mmap(nullptr, length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::runtime_error("cannot map fenced pages");
  map_ = static_cast<char*>(map);
  first_ = map_ + page;
  last_ = first_ + inner;
  if (mprotect(first_, inner, PROT_READ | PROT_WRITE) != 0) {
    // A constructor that throws never gets its destructor run, so the mapping must be released
    // here.
    munmap(map_, length_);
    throw std::runtime_error("cannot open fenced pages");
  }
}

FencedPages::~FencedPages() { munmap(map_, length_); }

MemoryFile::~MemoryFile() { std::fclose(f_); }

StandardStreams::Typed::Typed(std::string_view text) {
  // The buffer is only read from; a stream buffer's get area is not const.
  char* const begin = const_cast<char*>(text.data());
  // With no underflow of its own, the buffer reports end of file once the text is used up.
  setg(begin, begin, begin + text.size());
}

// With no overflow of its own, the buffer refuses characters once full, and the stream writing to
// it goes bad.
StandardStreams::Kept::Kept() { setp(text, text + sizeof text); }

// The buffers are declared before the saved pointers, so they are built before a stream is pointed
// at them. Each rdbuf call installs the new buffer and returns the old one.
StandardStreams::StandardStreams(std::string_view typed)
    : in_(typed),
      saved_in_(std::cin.rdbuf(&in_)),
      saved_out_(std::cout.rdbuf(&out_)),
      saved_err_(std::cerr.rdbuf(&err_)) {}

StandardStreams::~StandardStreams() {
  // The old buffers go back before the members are destroyed, so no stream is left pointing at a
  // dead one.
  std::cin.rdbuf(saved_in_);
  std::cout.rdbuf(saved_out_);
  std::cerr.rdbuf(saved_err_);
  std::cin.clear();
}

std::string Show(const LapTable& t) {
  std::string s = "{";
  for (std::size_t i = 0; i < t.size(); ++i) {
    s += i ? ", {" : "{";
    for (std::size_t j = 0; j < t[i].size(); ++j) s += (j ? ", " : "") + std::to_string(t[i][j]);
    s += "}";
  }
  return s + "}";
}

std::string Quote(const std::string& bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string s = "\"";
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and index outside the hex digits.
    // As unsigned, 0xe9 gives digits 14 and 9, shown as \xe9.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      s += "\\n";
    } else if (c == '\r') {
      s += "\\r";
    } else if (c == '\t') {
      s += "\\t";
    } else if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (u < 0x20 || u >= 0x7f) {
      s += "\\x";
      s += hex[u >> 4];
      s += hex[u & 15];
    } else {
      s += c;
    }
  }
  return s + "\"";
}

std::optional<bool> CpuinfoRuns(const KernelInfo& row) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  if (!cpuinfo) return std::nullopt;
  const std::string target = row.target;
  if (target.empty()) return true;
  // NEON: every arm64 processor has it; a 32-bit ARM one says so in its "Features" line (as
  // "asimd" under a 64-bit kernel), and under qemu, whose /proc/cpuinfo is the host's, the
  // auxiliary vector tells what qemu emulates, read by the library's own reading of its bits,
  // which KernelTable.NeonByItsOwnCapabilityBit holds.
  if (target == "asimd") {
#if defined(__aarch64__)
    return true;
#else
    return false;
#endif
  }
  if (target == "neon") {
#if defined(__arm__)
    for (std::string line; std::getline(cpuinfo, line);) {
      if (line.rfind("Features", 0) != 0) continue;
      // Spaces at both ends let a whole-word search find the last word too, without matching part
      // of a longer one.
      const std::string words = " " + line + " ";
      return words.find(" neon ") != std::string::npos ||
             words.find(" asimd ") != std::string::npos;
    }
    // Reached only when no line began with "Features".
    return scan::HardwareCapabilitiesHaveNeon(getauxval(AT_HWCAP));
#else
    return false;
#endif
  }
#if !defined(__x86_64__)
  return false;  // every other kernel with a target is for x86-64
#else
  std::set<std::string> flags;
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("flags", 0) == 0) {
      std::istringstream words(line.substr(line.find(':') + 1));
      for (std::string flag; words >> flag;) flags.insert(flag);
      // The first such line decides; those of further processors are not read.
      break;
    }
  }
  // The compilers' names of the features, and the names Linux gives them in /proc/cpuinfo.
  static const std::map<std::string, std::string> kernel_names = {
      {"avx2", "avx2"},
      {"bmi", "bmi1"},
      {"bmi2", "bmi2"},
      {"popcnt", "popcnt"},
      {"avx512f", "avx512f"},
      {"avx512bw", "avx512bw"},
      {"avx512cd", "avx512cd"},
      {"avx512vbmi", "avx512vbmi"},
      {"avx512vbmi2", "avx512_vbmi2"},
  };
  // The target is a comma-separated list and every name in it must be present: "avx2,bmi" needs
  // both avx2 and bmi1 among the flags.
  std::istringstream names(target);
  for (std::string name; std::getline(names, name, ',');) {
    const auto found = kernel_names.find(name);
    // An unmapped name throws, so that a gap in the table is not mistaken for a processor without
    // the feature.
    if (found == kernel_names.end()) throw std::runtime_error("no flag known for " + name);
    if (flags.count(found->second) == 0) return false;
  }
  return true;
#endif
}

}  // namespace koridok::test
