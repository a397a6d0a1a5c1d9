// The built game in real windows under Xvfb, driven like a player with xdotool and
// watched through screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Needs.h"
#include "XvfbServer.h"
#include "platform/forms/EmbeddedAssets.h"
#include "platform/forms/Picture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kMain = "Kestrova Version 2.1";

// Polls until `found` gives a value or the time is up.
template <typename T>
std::optional<T> PollFor(std::chrono::milliseconds limit, const std::function<std::optional<T>()>& found) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    if (auto value = found()) return value;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

// The game executable and the data files beside it, copied into a folder of their own.
class GameFolder {
 public:
  explicit GameFolder(bool withSprites) {
    std::string pattern = (testsupport::ProcessFolder() / "game-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    const fs::path built = KESTROVA_GAME_PATH;
    fs::copy_file(built, folder_ / "kestrova");
    for (const char* name : {"Picture.Bmp", "ite.wav", "vornel.wav", "moudameda!.wav", "Music.mid"}) {
      if (!withSprites && std::string(name) == "Picture.Bmp") continue;
      fs::copy_file(built.parent_path() / name, folder_ / name);
    }
  }
  ~GameFolder() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;
  const fs::path& Path() const { return folder_; }

 private:
  fs::path folder_;
};

// The game running on a display; killed if a test, or the test process, leaves it running.
class RunningGame {
 public:
  RunningGame(const fs::path& folder, const std::string& display)
      : display_(display), log_(folder / "output.txt") {
    const std::string executable = (folder / "kestrova").string();
    const std::string log = log_.string();
    // The environment is made before the fork: the child of a process with threads may
    // only make calls that take no lock, up to its exec.
    std::vector<std::string> environment = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (!entry.starts_with("DISPLAY=") && !entry.starts_with("SDL_AUDIODRIVER=")) environment.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char name[] = "kestrova";
    char* argv[] = {name, nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      testsupport::EndWithParent(SIGKILL, parent);
      // Started from another folder: the game finds its files beside itself.
      if (chdir("/") != 0) _exit(126);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      execve(executable.c_str(), argv, envp.data());
      _exit(127);
    }
  }
  ~RunningGame() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;

  // The exit status once the program has ended within the limit.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit) {
    status_ = PollFor<int>(limit, [this]() -> std::optional<int> {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    });
    return status_;
  }

  std::string X(const std::string& command) const { return Shell("DISPLAY=" + display_ + " " + command); }

  // What the program has written to stdout and stderr so far.
  std::string Output() const {
    std::ifstream in(log_);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The id of the window with exactly this caption, once it is shown: a window is made
  // with its caption before it is mapped, and giving the keyboard to an unmapped one fails.
  std::optional<std::string> WaitForWindow(const std::string& caption, std::chrono::milliseconds limit) const {
    return PollFor<std::string>(limit, [&]() -> std::optional<std::string> {
      const std::string id = X("xdotool search --onlyvisible --name '^" + caption + "$' 2>/dev/null | head -1");
      if (id.empty()) return std::nullopt;
      return id;
    });
  }
  bool WindowGone(const std::string& caption, std::chrono::milliseconds limit) const {
    return PollFor<bool>(limit, [&]() -> std::optional<bool> {
             if (!X("xdotool search --name '^" + caption + "$' 2>/dev/null").empty()) return std::nullopt;
             return true;
           }).has_value();
  }
  void Keys(const std::string& window, const std::string& keys) const {
    X("xdotool windowfocus --sync " + window + " " + keys);
  }

  // What the window shows, read back from the X server.
  PixelBuffer Screenshot(const std::string& window, const std::string& name) const {
    // Kept ones go where the process's own folder, removed with it, does not take them.
    const bool keep = std::getenv("KESTROVA_KEEP_SHOTS") != nullptr;
    const fs::path file = (keep ? fs::temp_directory_path() : testsupport::ProcessFolder()) /
                          ("kestrova-shot-" + std::to_string(pid_) + "-" + name + ".ppm");
    // import waits for ever on a window that the game has just hidden: it is given up then.
    X("timeout 20 import -window " + window + " -depth 8 ppm:" + file.string());
    PixelBuffer shot = ReadPpm(file);
    if (!keep) fs::remove(file);
    return shot;
  }

 private:
  static PixelBuffer ReadPpm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    PixelBuffer out;
    if (magic != "P6" || max != 255 || width <= 0 || height <= 0) return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::uint32_t& p : out.pixels) {
      unsigned char rgb[3] = {};
      in.read(reinterpret_cast<char*>(rgb), 3);
      p = static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
    }
    return out;
  }

  std::string display_;
  fs::path log_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// How many pixels of the rectangle differ from the picture placed at its corner.
int Mismatches(const PixelBuffer& shot, const char* asset, int left, int top) {
  const PixelBuffer picture = DecodeBmp(EmbeddedAsset(asset));
  if (shot.width < left + picture.width || shot.height < top + picture.height) return -1;
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (shot.pixels[static_cast<std::size_t>(y + top) * shot.width + x + left] !=
          picture.pixels[static_cast<std::size_t>(y) * picture.width + x]) {
        ++wrong;
      }
    }
  }
  return wrong;
}

int Lit(const PixelBuffer& shot, int left, int top, int width, int height) {
  int lit = 0;
  for (int y = std::max(0, top); y < std::min(shot.height, top + height); ++y) {
    for (int x = std::max(0, left); x < std::min(shot.width, left + width); ++x) {
      if ((shot.pixels[static_cast<std::size_t>(y) * shot.width + x] & 0xFFFFFF) != 0) ++lit;
    }
  }
  return lit;
}

// A window's icon as the window system holds it (_NET_WM_ICON): its width, its height, then
// each pixel as 0xAARRGGBB; nothing when it has none.
std::vector<std::uint32_t> IconProperty(const RunningGame& game, const std::string& window) {
  std::istringstream in(game.X("xprop -id " + window + " -f _NET_WM_ICON 32x ' $0+' _NET_WM_ICON"));
  std::string name;
  in >> name;
  if (name != "_NET_WM_ICON(CARDINAL)") return {};
  std::vector<std::uint32_t> values;
  for (std::string value; std::getline(in, value, ',');) {
    values.push_back(static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 16)));
  }
  return values;
}

// The main window's id once its title banner shows, exactly as the executable carries it;
// nothing, with a failure that says what did not come, otherwise.
std::optional<std::string> WaitForTitle(const RunningGame& game) {
  const auto main = game.WaitForWindow(kMain, 10s);
  if (!main) {
    ADD_FAILURE() << "no main window; the game said: " << game.Output();
    return std::nullopt;
  }
  const auto title = PollFor<bool>(3s, [&]() -> std::optional<bool> {
    if (Mismatches(game.Screenshot(*main, "title"), "form1_image3.bmp", 65, 24) != 0) return std::nullopt;
    return true;
  });
  if (!title) {
    ADD_FAILURE() << "the title banner does not show";
    return std::nullopt;
  }
  return main;
}

// A game has started: the playfield has covered the title banner.
bool TakesOff(const RunningGame& game, const std::string& main, const std::string& shotName) {
  return PollFor<bool>(3s, [&]() -> std::optional<bool> {
           if (Lit(game.Screenshot(main, shotName), 65, 24, 370, 60) > 500) return std::nullopt;
           return true;
         }).has_value();
}

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTROVA_NEEDS_FILE("/usr/bin/Xvfb", "Xvfb");
    KESTROVA_NEEDS_FILE("/usr/bin/xdotool", "xdotool");
    KESTROVA_NEEDS_FILE("/usr/bin/import", "ImageMagick");
    KESTROVA_NEEDS_FILE("/usr/bin/xwininfo", "x11-utils");
    server_ = std::make_unique<Xvfb>();
    ASSERT_FALSE(server_->Display().empty());
  }
  std::unique_ptr<Xvfb> server_;
};

TEST_F(RealWindow, TitleThenPlayThenGameOverThenRetryThenQuit) {
  GameFolder folder(true);
  RunningGame game(folder.Path(), server_->Display());

  const auto main = game.WaitForWindow(kMain, 10s);
  ASSERT_TRUE(main) << "no main window; the game said: " << game.Output();
  EXPECT_NE(game.X("xdotool getwindowgeometry " + *main).find("Geometry: 500x330"), std::string::npos);
  // Its icon is the one the executable carries, the magenta ground transparent.
  const PixelBuffer icon = DecodeBmp(EmbeddedAsset("icon.bmp"));
  std::vector<std::uint32_t> expectedIcon = {static_cast<std::uint32_t>(icon.width),
                                             static_cast<std::uint32_t>(icon.height)};
  for (std::uint32_t p : icon.pixels) expectedIcon.push_back(p == 0xFF00FF ? 0 : 0xFF000000u | p);
  EXPECT_TRUE(IconProperty(game, *main) == expectedIcon) << "the window's icon differs from the executable's";
  // The red title banner, exactly as the executable carries it.
  const auto title = PollFor<PixelBuffer>(3s, [&]() -> std::optional<PixelBuffer> {
    PixelBuffer shot = game.Screenshot(*main, "title");
    if (Mismatches(shot, "form1_image3.bmp", 65, 24) != 0) return std::nullopt;
    return shot;
  });
  ASSERT_TRUE(title) << "the title banner does not show";
  EXPECT_EQ(Mismatches(*title, "form1_image2.bmp", 22, 275), 0);

  // A key starts the game: the playfield covers the title; the player sits at (0, 200).
  game.Keys(*main, "key space");
  const auto playing = PollFor<PixelBuffer>(3s, [&]() -> std::optional<PixelBuffer> {
    PixelBuffer shot = game.Screenshot(*main, "start");
    if (Lit(shot, 65, 24, 370, 60) > 500) return std::nullopt;  // the banner still there
    return shot;
  });
  ASSERT_TRUE(playing) << "the game did not start";
  EXPECT_GT(Lit(*playing, 0, 200, 32, 32), 100);
  EXPECT_EQ(Lit(*playing, 40, 215, 200, 18), 0);

  // Z fires: shots fly right along the player's row. Each key is held until the picture
  // shows what it does, however slowly a busy machine lets the game tick.
  game.Keys(*main, "keydown z");
  const auto firing = PollFor<bool>(10s, [&]() -> std::optional<bool> {
    if (Lit(game.Screenshot(*main, "firing"), 40, 215, 300, 18) <= 50) return std::nullopt;
    return true;
  });
  game.X("xdotool keyup z");
  EXPECT_TRUE(firing) << "no shots along the player's row";

  // Down moves the player to the bottom of the playfield.
  game.Keys(*main, "keydown Down");
  const auto moved = PollFor<bool>(10s, [&]() -> std::optional<bool> {
    const PixelBuffer shot = game.Screenshot(*main, "moved");
    if (Lit(shot, 0, 200, 32, 32) >= 20 || Lit(shot, 0, 280, 32, 50) <= 100) return std::nullopt;
    return true;
  });
  game.X("xdotool keyup Down");
  EXPECT_TRUE(moved) << "the player did not reach the bottom";

  // Sitting still, the player is worn down and the game-over window comes.
  const auto over = game.WaitForWindow("GameOver", 120s);
  ASSERT_TRUE(over) << "no game over within two minutes";
  EXPECT_TRUE(game.WindowGone(kMain, 3s));
  const auto banner = PollFor<bool>(3s, [&]() -> std::optional<bool> {
    if (Mismatches(game.Screenshot(*over, "gameover"), "form2_image1.bmp", 22, 10) != 0) return std::nullopt;
    return true;
  });
  EXPECT_TRUE(banner) << "the game-over banner does not show";

  // S: the title comes back, and the game-over window goes.
  game.Keys(*over, "key s");
  const auto again = game.WaitForWindow(kMain, 5s);
  ASSERT_TRUE(again) << "no title after the retry";
  EXPECT_TRUE(game.WindowGone("GameOver", 3s));
  const auto retitled = PollFor<bool>(3s, [&]() -> std::optional<bool> {
    if (Mismatches(game.Screenshot(*again, "retry"), "form1_image3.bmp", 65, 24) != 0) return std::nullopt;
    return true;
  });
  EXPECT_TRUE(retitled);

  // Q ends the program, with status 0.
  game.Keys(*again, "key q");
  EXPECT_EQ(game.WaitForExit(5s), std::optional<int>(0));
}

TEST_F(RealWindow, KeysOfOtherLayoutsStartAGameFromTheTitle) {
  KESTROVA_NEEDS_FILE("/usr/bin/xmodmap", "xmodmap");
  // é where a German keyboard has <, and the Japanese 変換 key: neither has a
  // virtual-key code.
  for (const char* key : {"eacute", "Henkan"}) {
    SCOPED_TRACE(key);
    GameFolder folder(true);
    RunningGame game(folder.Path(), server_->Display());
    const auto main = WaitForTitle(game);
    ASSERT_TRUE(main);
    // While the game is connected, so the server keeps the mapping.
    game.X("xmodmap -e 'keycode 94 = eacute'");
    game.Keys(*main, std::string("key ") + key);
    EXPECT_TRUE(TakesOff(game, *main, key)) << "the game did not start";
    // Q on a Russian layout is still Q.
    game.X("xmodmap -e 'keycode 24 = Cyrillic_shorti'");
    game.Keys(*main, "key Cyrillic_shorti");
    EXPECT_EQ(game.WaitForExit(5s), std::optional<int>(0)) << game.Output();
  }
}

// A FIFO named Music.mid opens as a tune that cannot be played: the game takes off
// without music, and Q still ends it.
TEST_F(RealWindow, AFifoForTheTuneLeavesAGameThatTakesOffAndEndsWithQ) {
  GameFolder folder(true);
  const fs::path tune = folder.Path() / "Music.mid";
  fs::remove(tune);
  ASSERT_EQ(mkfifo(tune.c_str(), 0644), 0);
  RunningGame game(folder.Path(), server_->Display());
  const auto main = WaitForTitle(game);
  ASSERT_TRUE(main);
  game.Keys(*main, "key space");
  EXPECT_TRUE(TakesOff(game, *main, "start")) << "the game did not take off";
  game.Keys(*main, "key q");
  EXPECT_EQ(game.WaitForExit(5s), std::optional<int>(0)) << game.Output();
}

// The bands of rows that hold anything but the ground (the top left pixel), top first, and
// the columns each spans: in a message box, its lines of text and then its button.
struct Band {
  int top, bottom, left, right;  // inclusive
};
std::vector<Band> InkBands(const PixelBuffer& shot) {
  std::vector<Band> bands;
  bool inBand = false;
  for (int y = 0; y < shot.height; ++y) {
    int left = shot.width, right = -1;
    for (int x = 0; x < shot.width; ++x) {
      if (shot.At(x, y) == shot.At(0, 0)) continue;
      left = std::min(left, x);
      right = x;
    }
    if (right < 0) {
      inBand = false;
    } else if (!inBand) {
      bands.push_back({y, y, left, right});
      inBand = true;
    } else {
      Band& band = bands.back();
      band = {band.top, y, std::min(band.left, left), std::max(band.right, right)};
    }
  }
  return bands;
}

// A sprite sheet missing or no picture: the game shows its message in a box of the
// window system, waits for OK, and says on stderr what was wrong with which file.
TEST_F(RealWindow, ASpriteSheetMissingOrBrokenShowsTheMessageAndEnds) {
  const struct {
    const char* what;
    bool withSheet;
    std::size_t lines;  // of text in the box
    std::vector<std::string> said;  // on stderr, after the folder's path at each %
  } cases[] = {
      {"missing", false, 1,
       {"Kestrova Version 2.1: cannot start: the file \"Picture.Bmp\" was not found in the folder %\n",
        "Kestrova Version 2.1: 画像ﾌｧｲﾙが見つかりません\n"}},
      {"truncated", true, 2,
       {"Kestrova Version 2.1: Run-time error '481':\n\nInvalid picture: the file \"Picture.Bmp\" in the folder %\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder folder(c.withSheet);
    if (c.withSheet) fs::resize_file(folder.Path() / "Picture.Bmp", fs::file_size(folder.Path() / "Picture.Bmp") / 2);
    RunningGame game(folder.Path(), server_->Display());
    // The message box carries its caption in a form xdotool cannot read, so it is found
    // among the mapped windows of the X server's tree.
    const auto box = PollFor<std::string>(10s, [&]() -> std::optional<std::string> {
      std::istringstream ids(game.X("xwininfo -root -tree | grep '\"" + kMain + "\"' | awk '{print $1}'"));
      for (std::string id; ids >> id;) {
        if (game.X("xwininfo -id " + id + " | grep -c IsViewable") == "1") return id;
      }
      return std::nullopt;
    });
    ASSERT_TRUE(box) << "no message box; the game said: " << game.Output();
    const std::string geometry = game.X("xwininfo -id " + *box + " | grep -E 'Width|Height'");
    EXPECT_EQ(geometry.find("Width: 500"), std::string::npos) << "the main window showed: " << geometry;
    // Its lines of text above its button, each wider than the button: text is there.
    const auto bands = PollFor<std::vector<Band>>(3s, [&]() -> std::optional<std::vector<Band>> {
      std::vector<Band> found = InkBands(game.Screenshot(*box, "box"));
      if (found.size() != c.lines + 1) return std::nullopt;
      return found;
    });
    ASSERT_TRUE(bands) << "the box shows no " << c.lines << " line(s) of text above its button";
    for (std::size_t line = 0; line < c.lines; ++line) {
      EXPECT_GT((*bands)[line].right - (*bands)[line].left, bands->back().right - bands->back().left) << line;
    }
    EXPECT_EQ(game.WaitForExit(300ms), std::nullopt) << "it ended without waiting for OK";
    game.Keys(*box, "key Return");
    // A program that could not start says so to its shell, and on stderr says why.
    EXPECT_EQ(game.WaitForExit(5s), std::optional<int>(1));
    const std::string output = game.Output();
    for (std::string said : c.said) {
      if (const auto at = said.find('%'); at != std::string::npos) {
        said.replace(at, 1, fs::canonical(folder.Path()).string());
      }
      EXPECT_NE(output.find(said), std::string::npos) << output;
    }
    EXPECT_EQ(game.X("xdotool search --name '^" + kMain + "$' 2>/dev/null"), "");
  }
}

}  // namespace
