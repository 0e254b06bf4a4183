#include "reference_loader.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <thread>

#include "internal/platform.h"
#include "support.h"

namespace koridok::test {

namespace {

// Reads a line as Windows text mode would: a CR right before the LF belongs to the line end.
void ReadLine(std::istream& f, std::string& sor) {
  if (std::getline(f, sor) && !f.eof() && !sor.empty() && sor.back() == '\r') sor.pop_back();
}

std::string Status(LoadStatus s) {
  switch (s) {
    case LoadStatus::loaded:
      return "loaded";
    case LoadStatus::faulty:
      return "faulty";
    case LoadStatus::empty:
      return "empty";
  }
  return "?";
}

// The bytes of a text up to `error_at`, then a read error: the stream that reads it turns bad.
class FailingBuffer : public std::streambuf {
 public:
  FailingBuffer(const std::string& text, std::size_t error_at)
      : text_(text.substr(0, std::min(error_at, text.size()))), fails_(error_at <= text.size()) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override {
    if (fails_) throw std::ios_base::failure("read error");
    return traits_type::eof();
  }

 private:
  std::string text_;
  bool fails_;
};

// A source that fails every read from byte `error_at` on.
struct Failing {
  Source inner;
  std::size_t left;

  static long Read(void* context, char* to, std::size_t n) {
    auto* self = static_cast<Failing*>(context);
    if (self->left == 0) {
      errno = EIO;
      return -1;
    }
    const long got = self->inner.read(self->inner.context, to, std::min(n, self->left));
    if (got > 0) self->left -= std::size_t(got);
    return got;
  }
};

// A pipe whose other end gets `bytes` one at a time, each only once the one before was read, so
// that every read of the loader returns a single byte.
class Trickle {
 public:
  explicit Trickle(const std::string& bytes) {
    if (pipe(ends_) != 0) throw std::runtime_error("cannot make a pipe");
    writer_ = std::thread([this, bytes] { Write(bytes); });
  }
  ~Trickle() {
    stop_ = true;
    close(ends_[0]);
    writer_.join();
  }
  Trickle(const Trickle&) = delete;
  Trickle& operator=(const Trickle&) = delete;

  int fd() const { return ends_[0]; }

 private:
  void Write(const std::string& bytes) {
    // A loader that stops reading early closes the pipe: the write then fails instead of raising
    // SIGPIPE.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    for (const char c : bytes) {
      if (write(ends_[1], &c, 1) != 1) break;
      int unread = 1;
      while (!stop_ && ioctl(ends_[1], FIONREAD, &unread) == 0 && unread > 0) sched_yield();
      if (stop_) break;
    }
    close(ends_[1]);
  }

  int ends_[2];
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

// The table limit as the reading rules state it, apart from the library's own count: a racer takes
// 24 bytes in the outer array and a row of its own, a block of 8 bytes and 4 a lap time rounded up
// to 16 and at least 32, as a 64-bit system's allocator takes it; a row without laps takes none.
// Lap counts only matter when there are racers.
bool WithinLimit(std::int64_t n, std::int64_t m, std::uint64_t limit) {
  if (n < 0) return false;
  if (n == 0) return true;
  if (m < 0) return false;
  const std::uint64_t block =
      m == 0 ? 0 : std::max<std::uint64_t>((8 + 4 * std::uint64_t(m) + 15) / 16 * 16, 32);
  const std::uint64_t racer = 24 + block;
  return racer <= limit && std::uint64_t(n) <= limit / racer;
}

}  // namespace

const char* FeedName(Feed feed) {
  switch (feed) {
    case Feed::stream:
      return "stream";
    case Feed::descriptor:
      return "descriptor";
    case Feed::trickle:
      return "trickle";
  }
  return "?";
}

const char* EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::bytes:
      return "bytes";
    case Encoding::utf16le:
      return "UTF-16 LE";
    case Encoding::utf16be:
      return "UTF-16 BE";
  }
  return "?";
}

std::string Encode(const std::string& text, Encoding encoding) {
  if (encoding == Encoding::bytes) return text;
  const bool big_endian = encoding == Encoding::utf16be;
  std::string file = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    unsigned unit = b;
    if (b >= 128) {
      const unsigned kinds[] = {b, 0x100u + (b & 0x7f), 0xd800u + b, 0xff00u + b};
      unit = kinds[(b + i) % 4];
    }
    file += static_cast<char>(big_endian ? unit >> 8 : unit & 0xff);
    file += static_cast<char>(big_endian ? unit & 0xff : unit >> 8);
  }
  return file;
}

namespace {

void AppendUtf8(unsigned unit, std::string& to) {
  if (unit < 0x80) {
    to += static_cast<char>(unit);
  } else if (unit < 0x800) {
    to += static_cast<char>(0xc0 | unit >> 6);
    to += static_cast<char>(0x80 | (unit & 0x3f));
  } else {
    to += static_cast<char>(0xe0 | unit >> 12);
    to += static_cast<char>(0x80 | (unit >> 6 & 0x3f));
    to += static_cast<char>(0x80 | (unit & 0x3f));
  }
}

}  // namespace

Text TextOf(const std::string& file) {
  Text text;
  const bool little = file.compare(0, 2, "\xFF\xFE") == 0;
  const bool big = file.compare(0, 2, "\xFE\xFF") == 0;
  if (!little && !big) {
    text.utf8 = file;
    return text;
  }
  std::size_t i = 2;
  for (; i + 1 < file.size(); i += 2) {
    const unsigned first = static_cast<unsigned char>(file[i]);
    const unsigned second = static_cast<unsigned char>(file[i + 1]);
    text.utf8_at.push_back(text.utf8.size());
    AppendUtf8(big ? first << 8 | second : second << 8 | first, text.utf8);
  }
  text.utf8_at.push_back(text.utf8.size());
  if (i < file.size()) AppendUtf8(0xfffd, text.utf8);
  return text;
}

LoadStatus ReferenceLoad(std::istream& f, LapTable& t, std::uint64_t limit) {
  std::string sor;
  ReadLine(f, sor);
  if (f.bad()) return LoadStatus::faulty;
  const std::string byte_order_mark = "\xEF\xBB\xBF";
  if (sor.compare(0, 3, byte_order_mark) == 0) sor.erase(0, 3);
  if (sor.empty()) return LoadStatus::empty;
  std::stringstream ss(std::ios::in | std::ios::out);
  ss << sor;
  int n = 0;
  int m = 0;
  ss >> n >> m;
  if (!WithinLimit(n, m, limit)) return LoadStatus::faulty;
  const LapTable before = t;
  // A 32-bit process cannot address every table within the limit: one with more rows or laps than
  // a vector can hold there is refused like memory that cannot be had.
  if (std::uint64_t(n) > t.max_size() ||
      (n > 0 && std::uint64_t(m) > std::vector<int>().max_size())) {
    return LoadStatus::faulty;
  }
  t.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < t.size(); ++i) {
    std::vector<int>& row = t[i];
    row.resize(static_cast<std::size_t>(m));
    ss.str("");
    ss.clear();
    ReadLine(f, sor);
    ss << sor;
    for (int& cell : row) ss >> cell;
    if (f.bad()) {
      t.resize(std::max(before.size(), i + 1));
      std::copy(before.begin() + std::ptrdiff_t(std::min(i + 1, before.size())), before.end(),
                t.begin() + std::ptrdiff_t(std::min(i + 1, before.size())));
      return LoadStatus::faulty;
    }
  }
  return LoadStatus::loaded;
}

std::string CompareWithReference(const std::string& file, const LapTable& before,
                                 std::size_t block_size, std::uint64_t limit,
                                 const KernelInfo& kernel, Feed feed, std::size_t error_at,
                                 Encoding encoding) {
  const std::string saved = Encode(file, encoding);
  const Text text = TextOf(saved);
  // A read error inside a UTF-16 mark strikes before any text; inside a code unit, after the units
  // before it.
  std::size_t text_error_at = error_at;
  if (!text.utf8_at.empty() && error_at != no_error) {
    const std::size_t units = text.utf8_at.size() - 1;
    text_error_at = text.utf8_at[error_at < 2 ? 0 : std::min((error_at - 2) / 2, units)];
  }
  LapTable expected = before;
  FailingBuffer buffer(text.utf8, text_error_at);
  std::istream in(&buffer);
  const LoadStatus expected_status = ReferenceLoad(in, expected, limit);

  LapTable actual = before;
  LoadStatus actual_status = LoadStatus::faulty;
  {
    const MemoryFile f(saved);
    std::unique_ptr<Trickle> trickle;
    Source source = StreamSource(f.get());
    if (feed == Feed::descriptor) source = DescriptorSource(fileno(f.get()));
    if (feed == Feed::trickle) {
      trickle = std::make_unique<Trickle>(saved);
      source = DescriptorSource(trickle->fd());
    }
    Failing failing{source, error_at};
    if (error_at != no_error) source = {Failing::Read, &failing};
    actual_status = LoadTable(source, actual, limit, block_size, kernel.scan);
  }

  if (actual_status == expected_status && actual == expected) return "";
  return "file " + Quote(file) + " in " + EncodingName(encoding) + "\nblock size " +
         std::to_string(block_size) + ", kernel " + kernel.name + ", feed " + FeedName(feed) +
         (error_at == no_error ? "" : ", read error at byte " + std::to_string(error_at)) +
         "\ntable before " + Show(before) + "\nexpected " + Status(expected_status) + " " +
         Show(expected) + "\nactual   " + Status(actual_status) + " " + Show(actual);
}

bool ReferenceDatafromFile(std::string fname, LapTable& t) {
  std::ifstream f;
  if (fname.find('\0') == std::string::npos) f.open(fname, std::ios::binary);
  const LoadStatus status = f.is_open() ? ReferenceLoad(f, t) : LoadStatus::faulty;
  if (status == LoadStatus::faulty) std::cerr << "Hibas vagy nem letezo fajl! \n";
  if (status == LoadStatus::empty) std::cerr << "Ures fajl! \n";
  return status == LoadStatus::loaded;
}

}  // namespace koridok::test
