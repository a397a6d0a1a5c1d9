// A test process killed outright (a timeout, a crash, a sanitizer's abort) runs no
// destructor: the processes it started must end without one, and the files it wrote must go
// without one. Here a real-window test, which starts an X server and the game, is killed
// once they run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Needs.h"
#include "TestProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = 0;
  std::string name;
};

std::optional<ProcessEntry> ReadProcess(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // pid (name) state parent ...; the name may hold blanks and parentheses.
  const std::size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcessEntry entry;
  entry.pid = pid;
  entry.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  rest >> entry.state >> entry.parent;
  return entry;
}

// Running, or stopped; not a zombie, which has ended and only waits for init to reap it.
bool Alive(pid_t pid) {
  const auto entry = ReadProcess(pid);
  return entry && entry->state != 'Z' && entry->state != 'X';
}

std::vector<ProcessEntry> ProcessesUnder(pid_t root) {
  std::vector<ProcessEntry> all;
  for (const auto& item : fs::directory_iterator("/proc")) {
    const std::string name = item.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto entry = ReadProcess(std::stoi(name)); entry && Alive(entry->pid)) all.push_back(*entry);
  }
  std::vector<ProcessEntry> under;
  std::set<pid_t> parents{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const ProcessEntry& p : all) {
      if (parents.count(p.parent) != 0 && parents.insert(p.pid).second) {
        under.push_back(p);
        grew = true;
      }
    }
  }
  return under;
}

// The files of the Unix sockets a process has open (abstract ones have none).
std::vector<fs::path> SocketFiles(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::vector<fs::path> files;
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, references, protocol, flags, type, state, inode, path;
    fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
    if (inodes.count(inode) != 0 && !path.empty() && path[0] != '@') files.emplace_back(path);
  }
  return files;
}

// X servers' lock files that name this process (always in /tmp, whatever TMPDIR says).
std::vector<fs::path> LockFilesOf(pid_t pid) {
  std::vector<fs::path> locks;
  for (const auto& item : fs::directory_iterator("/tmp")) {
    const std::string name = item.path().filename().string();
    if (name.rfind(".X", 0) != 0 || name.find("-lock") == std::string::npos) continue;
    std::ifstream in(item.path());
    pid_t owner = 0;
    if (in >> owner && owner == pid) locks.push_back(item.path());
  }
  return locks;
}

// The folder a test process writes its files to (see TestProcess.h).
std::optional<fs::path> FolderOf(pid_t pid) {
  const std::string prefix = "kestrova-tests-" + std::to_string(pid) + "-";
  for (const auto& item : fs::directory_iterator(fs::temp_directory_path())) {
    if (item.path().filename().string().rfind(prefix, 0) == 0) return item.path();
  }
  return std::nullopt;
}

template <typename Done>
bool PollUntil(std::chrono::seconds limit, Done done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// This test program running one real-window test, killed with everything under it if this
// test ends first.
class Victim {
 public:
  Victim() {
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      testsupport::EndWithParent(SIGKILL, parent);
      const int nothing = open("/dev/null", O_WRONLY);
      if (nothing < 0 || dup2(nothing, 1) < 0 || dup2(nothing, 2) < 0) _exit(126);
      execl("/proc/self/exe", "kestrova_tests", "--gtest_filter=RealWindow.TitleThenPlayThenGameOverThenRetryThenQuit",
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Victim() {
    if (pid_ <= 0) return;
    for (const ProcessEntry& p : ProcessesUnder(pid_)) kill(p.pid, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Victim(const Victim&) = delete;
  Victim& operator=(const Victim&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST(KilledTestProcess, LeavesNoProcessNoFolderAndNoServerFileBehind) {
  KESTROVA_NEEDS_FILE("/usr/bin/Xvfb", "Xvfb");
  KESTROVA_NEEDS_FILE("/usr/bin/xdotool", "xdotool");
  KESTROVA_NEEDS_FILE("/usr/bin/import", "ImageMagick");
  KESTROVA_NEEDS_FILE("/usr/bin/xwininfo", "x11-utils");
  struct Case {
    const char* what;
    bool everyProcessUnderIt;  // as a runner may kill a test that ran out of time
  };
  const Case cases[] = {{"the test process alone", false}, {"the test process and every process under it", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Victim victim;
    ASSERT_GT(victim.Pid(), 0);

    // Once the server and the game run, and the game's folder is there.
    std::vector<ProcessEntry> started;
    std::optional<fs::path> folder;
    const bool running = PollUntil(60s, [&] {
      started = ProcessesUnder(victim.Pid());
      folder = FolderOf(victim.Pid());
      bool server = false, game = false, gameFolder = false;
      for (const ProcessEntry& p : started) {
        server = server || p.name == "Xvfb";
        game = game || p.name == "kestrova";
      }
      std::error_code error;
      if (folder) {
        for (const auto& item : fs::directory_iterator(*folder, error)) {
          gameFolder = gameFolder || fs::exists(item.path() / "kestrova", error);
        }
      }
      return server && game && gameFolder;
    });
    ASSERT_TRUE(running) << "the test did not start the server and the game";
    std::vector<fs::path> serverFiles;
    pid_t server = 0;
    for (const ProcessEntry& p : started) {
      if (p.name != "Xvfb") continue;
      server = p.pid;
      serverFiles = SocketFiles(p.pid);
    }

    if (c.everyProcessUnderIt) {
      for (const ProcessEntry& p : started) kill(p.pid, SIGKILL);
    }
    kill(victim.Pid(), SIGKILL);

    const bool allGone = PollUntil(30s, [&] {
      for (const ProcessEntry& p : started) {
        if (Alive(p.pid)) return false;
      }
      return !fs::exists(*folder);
    });
    EXPECT_TRUE(allGone);
    for (const ProcessEntry& p : started) EXPECT_FALSE(Alive(p.pid)) << p.name << " " << p.pid << " still runs";
    EXPECT_FALSE(fs::exists(*folder)) << folder->string() << " is still there";
    for (const fs::path& file : serverFiles) EXPECT_FALSE(fs::exists(file)) << "the server's socket " << file;
    EXPECT_EQ(LockFilesOf(server), std::vector<fs::path>{}) << "the server's lock file";
  }
}

}  // namespace
