#pragma once
// Nothing that a test process starts or writes outlives it, however it ends: done, crashed,
// stopped by a sanitizer or killed at a timeout. Destructors run only in the first case.
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// In a child just forked, before its exec: the kernel sends it `signal` when the thread
// that forked it ends. `parent` is that process's id, taken before the fork, in case it
// ended before the child got here.
inline void EndWithParent(int signal, pid_t parent) {
  if (prctl(PR_SET_PDEATHSIG, signal) != 0 || getppid() != parent) _exit(126);
}

// A folder for every file this process writes: kestrova-tests-<pid>-XXXXXX under the
// system's temporary folder. A remover of its own waits on a pipe that only this process
// writes to, and deletes the folder once this process is gone and the pipe closes. It runs
// outside this process's session and tree, so a kill of the whole tree spares it.
inline const std::filesystem::path& ProcessFolder() {
  static const std::filesystem::path folder = [] {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("kestrova-tests-" + std::to_string(getpid()) + "-XXXXXX")).string();
    if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + path);
    // Open to others, as a folder made with the usual mask would be: a test reads from it as
    // another user (the folders inside that mkdtemp makes are its owner's alone).
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for the folder's remover");
    const pid_t middle = fork();
    if (middle == 0) {
      // Only calls that are safe in the child of a process with threads, up to the exec.
      if (setsid() < 0 || fork() != 0) _exit(0);
      const int nothing = open("/dev/null", O_RDWR);
      if (nothing < 0 || dup2(ends[0], 0) < 0 || dup2(nothing, 1) < 0 || dup2(nothing, 2) < 0) _exit(126);
      execl("/bin/sh", "sh", "-c", "cat >/dev/null; exec rm -rf -- \"$0\"", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[0]);
    if (middle < 0 || waitpid(middle, nullptr, 0) != middle) throw std::runtime_error("cannot start the folder's remover");
    // The writing end stays open, unused, for as long as this process lives.
    return std::filesystem::path(path);
  }();
  return folder;
}

}  // namespace testsupport
