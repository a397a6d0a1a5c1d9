#pragma once
// What was made from a file, kept per path and made afresh only when the file changes
// on disk, so that a sound played twenty times a second is read once.
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/sound/FileStamp.h"

template <typename Value>
class FileCache {
 public:
  // The value made from the file at path: make(path) runs when the path is new here or
  // the file's stamp changed since. Nothing when no file is at the path.
  template <typename Make>
  const Value* Get(const std::string& path, Make&& make) {
    const std::optional<FileStamp> stamp = StampOfFile(path);
    if (!stamp) {
      entries_.erase(path);
      return nullptr;
    }
    auto kept = entries_.find(path);
    if (kept == entries_.end() || kept->second.stamp != *stamp) {
      kept = entries_.insert_or_assign(path, Entry{*stamp, make(path)}).first;
    }
    return &kept->second.value;
  }

 private:
  struct Entry {
    FileStamp stamp;
    Value value;
  };
  std::unordered_map<std::string, Entry> entries_;
};
