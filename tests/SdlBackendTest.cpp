#include "platform/sdl/SdlBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <time.h>

#include "Needs.h"
#include "XvfbServer.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/runtime/Runtime.h"
#include "platform/sdl/SdlKeys.h"

namespace {

TEST(SdlKeys, MapToWindowsVirtualKeys) {
  struct Case { int sdl; int vk; };
  const Case cases[] = {
      {SDLK_a, 65},       {SDLK_z, 90},        {SDLK_q, 81},         {SDLK_s, 83},
      {SDLK_0, 48},       {SDLK_9, 57},        {SDLK_F1, 112},       {SDLK_F2, 113},
      {SDLK_F11, 122},    {SDLK_F12, 123},     {SDLK_LEFT, 37},      {SDLK_UP, 38},
      {SDLK_RIGHT, 39},   {SDLK_DOWN, 40},     {SDLK_RETURN, 13},    {SDLK_KP_ENTER, 13},
      {SDLK_ESCAPE, 27},  {SDLK_SPACE, 32},    {SDLK_TAB, 9},        {SDLK_BACKSPACE, 8},
      {SDLK_LSHIFT, 16},  {SDLK_RSHIFT, 16},   {SDLK_LCTRL, 17},     {SDLK_RALT, 18},
      {SDLK_INSERT, 45},  {SDLK_DELETE, 46},   {SDLK_HOME, 36},      {SDLK_END, 35},
      {SDLK_PAGEUP, 33},  {SDLK_PAGEDOWN, 34}, {SDLK_KP_0, 96},      {SDLK_KP_1, 97},
      {SDLK_KP_9, 105},   {SDLK_KP_PLUS, 107}, {SDLK_SEMICOLON, 186}, {SDLK_UNKNOWN, 0},
      {SDLK_AUDIOPLAY, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromSdl(c.sdl), c.vk) << c.sdl;
}

TEST(SdlKeys, KeysWithoutAVirtualKeyAreKnownByTheirPlace) {
  struct Case { int sdl; int scancode; int code; };
  const Case cases[] = {
      {SDLK_z, SDL_SCANCODE_W, 90},                      // a layout's letter is the letter
      {0xE9, SDL_SCANCODE_NONUSBACKSLASH, 256 + 100},    // é
      {0xDF, SDL_SCANCODE_MINUS, 256 + 45},              // ß
      {SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, 256 + 100},
      {SDLK_HASH, SDL_SCANCODE_NONUSHASH, 256 + 50},
      {SDLK_CARET, SDL_SCANCODE_EQUALS, 256 + 46},
      {SDLK_AT, SDL_SCANCODE_LEFTBRACKET, 256 + 47},
      {SDLK_COLON, SDL_SCANCODE_APOSTROPHE, 256 + 52},
      {SDLK_UNKNOWN, SDL_SCANCODE_INTERNATIONAL4, 256 + 138},  // 変換
      {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 256 + SDL_SCANCODE_AUDIOPLAY},
      {SDLK_UNKNOWN, SDL_NUM_SCANCODES - 1, 256 + 511},
      // Letters and digits of other scripts keep the code of their key's letter or digit.
      {0x439, SDL_SCANCODE_Q, 81},                       // й
      {0x44F, SDL_SCANCODE_Z, 90},                       // я
      {0x44B, SDL_SCANCODE_S, 83},                       // ы
      {0x3C2, SDL_SCANCODE_W, 87},                       // ς
      {0xE9, SDL_SCANCODE_2, 50},                        // é on the French digit row
      {0xE0, SDL_SCANCODE_0, 48},                        // à
      {0x445, SDL_SCANCODE_LEFTBRACKET, 256 + 47},       // х: no letter key
  };
  for (const Case& c : cases) {
    const int code = KeyCodeFromSdl(c.sdl, c.scancode, true);
    EXPECT_EQ(code, c.code) << c.sdl;
    if (code > 255) {
      EXPECT_EQ(KeyChar(Narrow<Integer>(code)), "");
    }
  }
  EXPECT_EQ(KeyChar(Narrow<Integer>(KeyCodeFromSdl(0x439, SDL_SCANCODE_Q, true))), "Q");
}

TEST(SdlKeys, WithoutNumLockTheKeypadIsTheCursorBlock) {
  struct Case { int sdl; int withNumLock; int without; };
  const Case cases[] = {
      {SDLK_KP_8, 104, 38}, {SDLK_KP_2, 98, 40}, {SDLK_KP_4, 100, 37}, {SDLK_KP_6, 102, 39},
      {SDLK_KP_7, 103, 36}, {SDLK_KP_9, 105, 33}, {SDLK_KP_1, 97, 35},  {SDLK_KP_3, 99, 34},
      {SDLK_KP_5, 101, 12}, {SDLK_KP_0, 96, 45},  {SDLK_KP_PERIOD, 110, 46},
      {SDLK_KP_ENTER, 13, 13}, {SDLK_KP_PLUS, 107, 107}, {SDLK_UP, 38, 38}, {SDLK_8, 56, 56},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCodeFromSdl(c.sdl, SDL_SCANCODE_UNKNOWN, true), c.withNumLock) << c.sdl;
    EXPECT_EQ(KeyCodeFromSdl(c.sdl, SDL_SCANCODE_UNKNOWN, false), c.without) << c.sdl;
  }
}

// Events until the deadline passes, looking for the first that satisfies `want`.
template <typename Want>
std::optional<InputEvent> WaitFor(SdlBackend& backend, std::uint32_t ms, Want want) {
  const std::uint32_t deadline = backend.Ticks() + ms;
  while (auto event = backend.WaitEvent(deadline)) {
    if (want(*event)) return event;
  }
  return std::nullopt;
}

// The virtual-key codes of the next `count` key-downs within the time.
std::vector<int> KeyDowns(SdlBackend& backend, std::size_t count, std::uint32_t ms) {
  std::vector<int> downs;
  WaitFor(backend, ms, [&](const InputEvent& e) {
    if (e.type == InputEvent::Type::KeyDown) downs.push_back(e.virtualKey);
    return downs.size() == count;
  });
  return downs;
}

// The real backend on an X server of its own, with a window shown and given time to map.
class OnXvfb : public ::testing::Test {
 protected:
  void OpenShownWindow(const WindowSpec& spec) {
    for (const std::filesystem::path tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xmodmap"}) {
      KESTROVA_NEEDS_FILE(tool, tool.filename().string());
    }
    server_ = std::make_unique<Xvfb>();
    ASSERT_FALSE(server_->Display().empty());
    setenv("DISPLAY", server_->Display().c_str(), 1);
    backend_ = std::make_unique<SdlBackend>(audio_);
    window_ = backend_->OpenWindow(spec);
    backend_->ActivateWindow(window_);
  }
  void Settle() { WaitFor(*backend_, 300, [](const InputEvent&) { return false; }); }
  // A small window with this caption, shown and settled; its X id for xdotool.
  std::string ShowSmallWindow(const std::string& caption) {
    WindowSpec spec;
    spec.caption = caption;
    spec.clientWidth = 100;
    spec.clientHeight = 100;
    OpenShownWindow(spec);
    if (IsSkipped() || HasFatalFailure()) return "";
    Settle();
    return X("xdotool search --name '^" + caption + "$' | head -1");
  }
  std::string X(const std::string& command) const { return Shell("DISPLAY=" + server_->Display() + " " + command); }
  // The colour the X server shows at one point of a window, as ImageMagick prints it.
  std::string ShownAt(const std::string& id, int x, int y) const {
    const std::string text = X("import -window " + id + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                               " -depth 8 txt:- | tail -1");
    const std::size_t hash = text.find('#');
    return hash == std::string::npos ? text : text.substr(hash, 7);
  }

  std::unique_ptr<Xvfb> server_;
  HeadlessAudio audio_;
  std::unique_ptr<SdlBackend> backend_;
  WindowId window_ = 0;
};

// The message NoDisplayError carries with DISPLAY set this way (unset when null).
std::string NoDisplayMessage(const char* display) {
  const char* saved = std::getenv("DISPLAY");
  const std::string restore = saved ? saved : "";
  if (display != nullptr) setenv("DISPLAY", display, 1);
  else unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  HeadlessAudio audio;
  std::string message = "no error";
  try {
    SdlBackend backend(audio);
  } catch (const NoDisplayError& error) {
    message = error.what();
  }
  if (saved) setenv("DISPLAY", restore.c_str(), 1);
  else unsetenv("DISPLAY");
  return message;
}

TEST(SdlBackend, WithoutADisplaySaysWhy) {
  EXPECT_EQ(NoDisplayMessage(nullptr), "no window system to show windows on (DISPLAY is not set)");
  // A display number no server listens on.
  int dead = 900;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(dead))) ++dead;
  std::string display = ":";
  display += std::to_string(dead);
  EXPECT_EQ(NoDisplayMessage(display.c_str()), "the display \"" + display + "\" (DISPLAY) could not be opened");
}

// Processor time this process has used, in milliseconds.
double CpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

TEST(SdlBackend, AFailingEventWaitDoesNotSpin) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  HeadlessAudio audio;
  SdlBackend backend(audio);
  // With the event queue shut down every wait fails at once.
  while (SDL_WasInit(SDL_INIT_EVENTS) != 0) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  const double before = CpuMilliseconds();
  const std::uint32_t start = backend.Ticks();
  EXPECT_EQ(backend.WaitEvent(start + 400), std::nullopt);
  const double used = CpuMilliseconds() - before;
  const auto waited = static_cast<double>(backend.Ticks() - start);
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  unsetenv("SDL_VIDEODRIVER");
  // Spinning would use about as much processor time as the wait took.
  EXPECT_LT(used, waited / 4) << used << " ms of processor time in " << waited << " ms";
}

// An output whose last sound is still playing: it asks to be asked again twice, and the
// third time it has fallen silent and lets its device go.
class FadingAudio : public HeadlessAudio {
 public:
  std::optional<std::uint32_t> CloseWhenSilent() override {
    if (++asks < 3) return 20;
    closed.set_value();
    return std::nullopt;
  }
  int asks = 0;
  std::promise<void> closed;
};

// While no timer runs the real backend lets a silent sound device go: it asks the output
// while it waits, again when asked to, and then waits for the next event alone.
TEST(SdlBackend, WhileNoTimerRunsASilentSoundDeviceIsLetGo) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  FadingAudio audio;
  SdlBackend backend(audio);
  // A key once the device is let go, or after a while if it never is, ends the wait.
  std::thread key([closed = audio.closed.get_future()] {
    closed.wait_for(std::chrono::seconds(10));
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_x;
    SDL_PushEvent(&e);
  });
  const std::optional<InputEvent> event = backend.WaitEvent(std::nullopt);
  key.join();
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->virtualKey, 88);
  EXPECT_EQ(audio.asks, 3) << "asked until silent, and not again";
}

// An output that notes each wait for its threads to be idle.
class IdleAudio : public HeadlessAudio {
 public:
  void WaitUntilIdle() override { ++waits; }
  int waits = 0;
};

// SDL shows a message box from a forked process, which must not inherit a lock that the
// tune's thread holds halfway through loading the soundfont: the box waits for it first.
TEST(SdlBackend, AMessageBoxWaitsUntilTheSoundIsIdle) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const char* display = std::getenv("DISPLAY");
  const std::string restore = display ? display : "";
  unsetenv("DISPLAY");  // the box itself then fails at once, shown nowhere
  IdleAudio audio;
  {
    SdlBackend backend(audio);
    backend.MessageBox("Kestrova", "a message");
  }
  if (display) setenv("DISPLAY", restore.c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(audio.waits, 1);
}

TEST_F(OnXvfb, RealWindowTakesAKey) {
  WindowSpec spec;
  spec.caption = "Mission Completed！";
  spec.clientWidth = 370;
  spec.clientHeight = 300;
  PixelBuffer icon{32, 32, std::vector<std::uint32_t>(32 * 32, 0xFF000000u)};
  icon.pixels[0] = 0x0000FF;
  spec.icon = &icon;
  OpenShownWindow(spec);
  if (IsSkipped() || HasFatalFailure()) return;
  PixelBuffer frame{370, 300, std::vector<std::uint32_t>(370 * 300, 0x00FF00)};
  backend_->Present(window_, frame, nullptr);
  Settle();

  const std::string id = X("xdotool search --name 'Mission Completed' | head -1");
  ASSERT_FALSE(id.empty());
  const std::string geometry = X("xdotool getwindowgeometry " + id);
  EXPECT_NE(geometry.find("Geometry: 370x300"), std::string::npos) << geometry;
  EXPECT_EQ(X("xdotool getwindowname " + id), "Mission Completed！");

  X("xdotool windowfocus --sync " + id + " key --delay 20 shift+s F2");
  EXPECT_EQ(KeyDowns(*backend_, 3, 1500), (std::vector<int>{16, 83, 113}));

  backend_->CloseWindow(window_);
  Settle();
  EXPECT_EQ(X("xdotool search --name 'Mission Completed'"), "");
}

TEST_F(OnXvfb, EveryKeyOfOtherLayoutsArrives) {
  const std::string id = ShowSmallWindow("Keys");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_FALSE(id.empty());

  // A German and French row on the US keymap of the server: é on the key beside the left
  // Shift, ä and ß where ' and - are; the Japanese input keys are in the keymap already.
  X("xmodmap -e 'keycode 94 = eacute' -e 'keycode 48 = adiaeresis' -e 'keycode 20 = ssharp'");
  X("xdotool windowfocus --sync " + id + " key --delay 20 eacute adiaeresis ssharp Henkan Muhenkan Hiragana_Katakana z");
  std::vector<int> downs = KeyDowns(*backend_, 7, 3000);
  ASSERT_EQ(downs.size(), 7u);
  EXPECT_EQ(downs.back(), 90);
  downs.pop_back();
  for (const int code : downs) {
    EXPECT_GT(code, 255);
    EXPECT_EQ(KeyChar(Narrow<Integer>(code)), "") << code;
  }
  EXPECT_EQ(std::set<int>(downs.begin(), downs.end()).size(), downs.size()) << "two keys, one code";

  // A Russian Q key is still Q; keypad 8 with Num Lock off (the server's default) is Up.
  X("xmodmap -e 'keycode 24 = Cyrillic_shorti'");
  X("xdotool windowfocus --sync " + id + " key --delay 20 Cyrillic_shorti KP_Up");
  EXPECT_EQ(KeyDowns(*backend_, 2, 3000), (std::vector<int>{81, 38}));
}

// A held key repeats, and the program hears every repeat as a key-down (the fire key clicks
// at each), with one key-up at the end.
TEST_F(OnXvfb, AHeldKeyIsHeardAtEveryRepeat) {
  const std::string id = ShowSmallWindow("Held");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_FALSE(id.empty());
  X("xdotool windowfocus --sync " + id + " keydown z");
  // The server repeats a held key after about 660 ms, 25 times a second.
  std::vector<InputEvent::Type> keys;
  WaitFor(*backend_, 8000, [&](const InputEvent& e) {
    if (e.type == InputEvent::Type::KeyDown || e.type == InputEvent::Type::KeyUp) {
      EXPECT_EQ(e.virtualKey, 90);
      keys.push_back(e.type);
    }
    return std::count(keys.begin(), keys.end(), InputEvent::Type::KeyDown) == 4;
  });
  X("xdotool keyup z");
  EXPECT_EQ(keys, std::vector<InputEvent::Type>(4, InputEvent::Type::KeyDown)) << "a press and three repeats";
  // Repeats already on their way come before the one key-up.
  const auto up = WaitFor(*backend_, 3000, [](const InputEvent& e) {
    if (e.type == InputEvent::Type::KeyDown) {
      EXPECT_EQ(e.virtualKey, 90);
    }
    return e.type == InputEvent::Type::KeyUp;
  });
  ASSERT_TRUE(up.has_value()) << "no key-up";
  EXPECT_EQ(up->virtualKey, 90);
}

TEST_F(OnXvfb, AKeyEndsALongWaitAtOnce) {
  const std::string id = ShowSmallWindow("Wait");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_FALSE(id.empty());
  X("xdotool windowfocus --sync " + id);

  // With a deadline far off, and with none: the key, not the deadline, ends each wait. A
  // wait that ran to its deadline would take the whole minute; the key comes long before,
  // however busy the machine.
  constexpr std::uint32_t kFarOff = 60000;
  for (const bool withDeadline : {true, false}) {
    X("sh -c 'sleep 0.3; xdotool key x' >/dev/null 2>&1 &");
    const std::uint32_t start = backend_->Ticks();
    std::optional<InputEvent> event;
    do {
      event = backend_->WaitEvent(withDeadline ? std::optional<std::uint32_t>(start + kFarOff) : std::nullopt);
    } while (event && event->type != InputEvent::Type::KeyDown);
    const std::uint32_t waited = backend_->Ticks() - start;
    ASSERT_TRUE(event.has_value()) << "deadline " << withDeadline;
    EXPECT_EQ(event->virtualKey, 88);
    EXPECT_LT(waited, kFarOff / 2) << "deadline " << withDeadline;
  }
}

// A present of some rectangles changes just those on the screen; a whole present, all.
TEST_F(OnXvfb, APresentOfChangesShowsOnlyThem) {
  KESTROVA_NEEDS_FILE("/usr/bin/import", "ImageMagick");
  const std::string id = ShowSmallWindow("Parts");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_FALSE(id.empty());
  const auto shown = [&](int x, int y) { return ShownAt(id, x, y); };
  PixelBuffer frame{100, 100, std::vector<std::uint32_t>(100 * 100, 0x00FF00)};
  backend_->Present(window_, frame, nullptr);
  Settle();
  EXPECT_EQ(shown(50, 50), "#00FF00");

  // All of the frame changes; only the rectangle is shown, to its last row and column.
  std::fill(frame.pixels.begin(), frame.pixels.end(), 0xFF0000);
  const std::vector<PixelRect> changed{{15, 25, 40, 45}};
  backend_->Present(window_, frame, &changed);
  Settle();
  const struct { int x, y; const char* colour; } points[] = {
      {15, 25, "#FF0000"}, {39, 25, "#FF0000"}, {15, 44, "#FF0000"}, {39, 44, "#FF0000"},  // its corners
      {14, 25, "#00FF00"}, {40, 44, "#00FF00"}, {15, 24, "#00FF00"}, {39, 45, "#00FF00"},  // just outside
      {80, 80, "#00FF00"},
  };
  for (const auto& p : points) EXPECT_EQ(shown(p.x, p.y), p.colour) << p.x << "," << p.y;

  backend_->Present(window_, frame, nullptr);
  Settle();
  EXPECT_EQ(shown(80, 80), "#FF0000");
}

// A window that changed size and was uncovered has lost its picture, SDL's copy of it too:
// the backend asks for it, and a whole present shows it again.
TEST_F(OnXvfb, AWindowThatLostItsPictureAsksForIt) {
  KESTROVA_NEEDS_FILE("/usr/bin/import", "ImageMagick");
  const std::string id = ShowSmallWindow("Lost");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_FALSE(id.empty());
  PixelBuffer frame{100, 100, std::vector<std::uint32_t>(100 * 100, 0x00FF00)};
  backend_->Present(window_, frame, nullptr);
  Settle();
  ASSERT_EQ(ShownAt(id, 50, 50), "#00FF00");

  X("xdotool windowsize " + id + " 100 101 sleep 0.2 windowsize " + id + " 100 100 sleep 0.2 windowunmap --sync " +
    id + " windowmap --sync " + id);
  const auto redraw = WaitFor(*backend_, 3000, [&](const InputEvent& e) {
    return e.type == InputEvent::Type::Redraw && e.window == window_;
  });
  ASSERT_TRUE(redraw.has_value()) << "no redraw asked for";
  backend_->Present(window_, frame, nullptr);
  Settle();
  EXPECT_EQ(ShownAt(id, 50, 50), "#00FF00");
}

}  // namespace
