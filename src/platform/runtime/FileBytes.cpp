/*
 * Reads a whole file through OpenFile, which opens it with OpenOrdinaryFile and closes the
 * descriptor on every return path. The size comes from fstat on that same descriptor and is
 * checked against maxBytes before the buffer is allocated; then read() is called until the buffer
 * is full.
 */
#include "platform/runtime/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Closes the descriptor when the read is done, whichever way.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : fd_(OpenOrdinaryFile(path)) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int OpenOrdinaryFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  // A failed open passes its -1 through unchanged; a descriptor that is open but no regular file
  // is closed before returning -1.
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::uintmax_t maxBytes) {
  const OpenFile file(path);
  struct stat info {};
  if (file.Fd() < 0 || fstat(file.Fd(), &info) != 0) return std::nullopt;
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size > maxBytes) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // Bytes added after fstat are not read: the loop stops at the size fstat gave.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t got = read(file.Fd(), bytes.data() + done, bytes.size() - done);
    // A read cut off by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;  // an error, or the file was cut short while read
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}
