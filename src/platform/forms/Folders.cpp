#include <filesystem>
#include <system_error>

#include "platform/forms/Forms.h"

namespace fs = std::filesystem;

std::string ExecutableFolder() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path().string() : exe.parent_path().string();
}

namespace {
[[noreturn]] void RaisePathNotFound() { throw RuntimeError(ErrorNumber::PathNotFound, "Path not found"); }
}  // namespace

// There are no drives here; the path must still exist, as the drive had to.
void ChDrive(const std::string& path) {
  if (path.empty()) return;
  std::error_code error;
  if (!fs::exists(path, error)) RaisePathNotFound();
}

void ChDir(const std::string& path) {
  std::error_code error;
  fs::current_path(path, error);
  if (error) RaisePathNotFound();
}

std::string Dir(const std::string& name, int attributes) {
  (void)attributes;  // only ordinary files are ever asked for; folders never match
  if (name.empty()) return {};
  const fs::path path(name);
  const std::string file = path.filename().string();
  // Dot files stand in for hidden ones, which an attribute mask of 0 leaves out.
  if (file.empty() || file.front() == '.') return {};
  std::error_code error;
  return fs::is_regular_file(path, error) ? file : std::string{};
}
