// The few calls that differ between Linux and Windows for files: opening, reading and closing a
// file by its descriptor. The console's are in program/console.h, which only the program uses.
#ifndef KORIDOK_INTERNAL_PLATFORM_H
#define KORIDOK_INTERNAL_PLATFORM_H

#include <cstddef>
#include <string>

namespace koridok {

// Opens the file `name`, in UTF-8, for reading its bytes as they are; -1 when it cannot be opened.
// A name of any length goes to the system, which decides.
int OpenForReading(const std::string& name);

// One read of what is there, up to `n` bytes: 0 at the end of the file, below 0 on an error.
long ReadFile(int fd, char* to, std::size_t n);

// A file descriptor, closed with its holder.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace koridok

#endif  // KORIDOK_INTERNAL_PLATFORM_H
