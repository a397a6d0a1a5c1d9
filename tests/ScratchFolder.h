#pragma once
// A fresh folder for a test's files, removed with everything in it when the test is done,
// or with the process's own folder if the process ends first.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestProcess.h"

namespace testsupport {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (ProcessFolder() / "scratch-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
