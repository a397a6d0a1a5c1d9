#include "platform/sdl/SdlBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <time.h>

#include "XvfbServer.h"
#include "platform/headless/HeadlessAudio.h"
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

// Events until the deadline passes, looking for the first that satisfies `want`.
template <typename Want>
std::optional<InputEvent> WaitFor(SdlBackend& backend, std::uint32_t ms, Want want) {
  const std::uint32_t deadline = backend.Ticks() + ms;
  while (auto event = backend.WaitEvent(deadline)) {
    if (want(*event)) return event;
  }
  return std::nullopt;
}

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

TEST(SdlBackend, RealWindowUnderXvfbTakesAKey) {
  if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xdotool")) {
    GTEST_SKIP() << "Xvfb and xdotool are not installed";
  }
  Xvfb server;
  ASSERT_FALSE(server.Display().empty());
  setenv("DISPLAY", server.Display().c_str(), 1);
  HeadlessAudio audio;
  SdlBackend backend(audio);

  WindowSpec spec;
  spec.caption = "Mission Completed！";
  spec.clientWidth = 370;
  spec.clientHeight = 300;
  PixelBuffer icon{32, 32, std::vector<std::uint32_t>(32 * 32, 0xFF000000u)};
  icon.pixels[0] = 0x0000FF;
  spec.icon = &icon;
  const WindowId window = backend.OpenWindow(spec);
  backend.ActivateWindow(window);
  PixelBuffer frame{370, 300, std::vector<std::uint32_t>(370 * 300, 0x00FF00)};
  backend.Present(window, frame);
  WaitFor(backend, 300, [](const InputEvent&) { return false; });

  const std::string env = "DISPLAY=" + server.Display() + " ";
  const std::string id = Shell(env + "xdotool search --name 'Mission Completed' | head -1");
  ASSERT_FALSE(id.empty());
  const std::string geometry = Shell(env + "xdotool getwindowgeometry " + id);
  EXPECT_NE(geometry.find("Geometry: 370x300"), std::string::npos) << geometry;
  EXPECT_EQ(Shell(env + "xdotool getwindowname " + id), "Mission Completed！");

  Shell(env + "xdotool windowfocus --sync " + id + " key --delay 20 shift+s F2");
  std::vector<int> downs;
  WaitFor(backend, 1500, [&](const InputEvent& e) {
    if (e.type == InputEvent::Type::KeyDown) downs.push_back(e.virtualKey);
    return downs.size() == 3;
  });
  EXPECT_EQ(downs, (std::vector<int>{16, 83, 113}));

  backend.CloseWindow(window);
  WaitFor(backend, 200, [](const InputEvent&) { return false; });
  EXPECT_EQ(Shell(env + "xdotool search --name 'Mission Completed'"), "");
}

}  // namespace
