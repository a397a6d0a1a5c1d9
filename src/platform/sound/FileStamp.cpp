/*
 * Stamps a regular file with its device, inode, size and change times in nanoseconds.
 */
#include "platform/sound/FileStamp.h"

#include <sys/stat.h>

namespace {
std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}
}  // namespace

std::optional<FileStamp> StampOfFile(const std::string& path) {
  struct stat info {};
  // A failed stat or a non-regular file, such as a directory or FIFO, gives no stamp.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileStamp{static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino),
                   static_cast<std::uintmax_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}
