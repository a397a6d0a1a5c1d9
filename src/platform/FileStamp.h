#pragma once
// A cheap check of whether a file changed since it was last read: its size and its
// modification time, from one stat.
#include <cstdint>
#include <optional>
#include <string>

struct FileStamp {
  std::uintmax_t size = 0;
  std::int64_t modifiedNs = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of an ordinary file; nothing when there is none at the path.
std::optional<FileStamp> StampOfFile(const std::string& path);
