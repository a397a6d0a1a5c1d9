/*
 * Stats a path once for its size and nanosecond modification time; a failed stat or a non-regular
 * file yields nothing.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>

std::optional<FileStamp> StampOfFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileStamp{static_cast<std::uintmax_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}
