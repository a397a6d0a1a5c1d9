#pragma once
// A cheap check of whether a file changed since it was last read, from one stat: which file
// the path names, its size, and when its contents and its inode last changed. The inode's
// change time cannot be set back by hand (as cp -p or touch -r set the modification time).
#include <cstdint>
#include <optional>
#include <string>

struct FileStamp {
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  std::uintmax_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of an ordinary file; nothing when there is none at the path.
std::optional<FileStamp> StampOfFile(const std::string& path);
