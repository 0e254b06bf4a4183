#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "windows_api.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace koridok {

// The loader reads whole blocks into a buffer of its own, so a stream would only add an
// allocation and, at the end of a small file, a read that finds nothing more.
int OpenForReading(const std::string& name) {
  // A name with a NUL in it would open the file named by its first part.
  if (name.find('\0') != std::string::npos) return -1;
#ifdef _WIN32
  // The C library would take the name's bytes in the ANSI code page, so a name that is valid UTF-8
  // is opened by its wide form.
  const int size = static_cast<int>(std::min<std::size_t>(name.size(), INT_MAX));
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (length > 0) {
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), length);
    return _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
  }
  return _open(name.c_str(), _O_RDONLY | _O_BINARY);
#else
  return open(name.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

long ReadFile(int fd, char* to, std::size_t n) {
#ifdef _WIN32
  return _read(fd, to, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
#else
  for (;;) {
    const ssize_t got = read(fd, to, std::min<std::size_t>(n, SSIZE_MAX));
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
#endif
}

Descriptor::~Descriptor() {
#ifdef _WIN32
  if (fd_ >= 0) _close(fd_);
#else
  if (fd_ >= 0) close(fd_);
#endif
}

}  // namespace koridok
