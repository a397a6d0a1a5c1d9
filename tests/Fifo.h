#pragma once
// A FIFO where a data file belongs, as a player might leave one. Opening it to read waits
// until a writer comes, so a reader that takes it for a file hangs for good.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace testsupport {

// Runs call and returns true when it returned by itself. Should it still be running after
// limit, it waits on the FIFO at path: a watchdog thread then has a writer come and go
// until it returns, so that the test can end, and the answer is false. A correct call
// returns in microseconds; the limit only bounds how long a broken one holds the test up.
// The call runs on the calling thread, so that what it leaves in that thread's keeping (a
// library's error text, say) is as it would be in the game.
template <typename Call>
bool ReturnsWithoutAWriter(const std::string& path, Call&& call,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::promise<void> returned;
  std::future<void> hasReturned = returned.get_future();
  bool freed = false;
  std::thread watchdog([&] {
    if (hasReturned.wait_for(limit) == std::future_status::ready) return;
    freed = true;
    // A non-blocking open for writing succeeds only while a reader has the FIFO open.
    while (hasReturned.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) close(writer);
    }
  });
  std::forward<Call>(call)();
  returned.set_value();
  watchdog.join();
  return !freed;
}

class Fifo {
 public:
  explicit Fifo(std::string path) : path_(std::move(path)) { made_ = mkfifo(path_.c_str(), 0644) == 0; }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  bool Made() const { return made_; }
  const std::string& Path() const { return path_; }

  template <typename Call>
  bool ReturnsWithoutAWriter(Call&& call, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return testsupport::ReturnsWithoutAWriter(path_, std::forward<Call>(call), limit);
  }

 private:
  std::string path_;
  bool made_ = false;
};

}  // namespace testsupport
