// Under the sanitizers: a leak of ours through a library we call is still found with the
// suppressions the run uses, which may excuse only what such libraries leak on their own.
#if defined(__SANITIZE_ADDRESS__)

#include <SDL.h>
#include <fluidsynth.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <unistd.h>

#include <X11/Xutil.h>

namespace {

// Each drops what the library made for it, as a forgotten release in our code would.
[[gnu::noinline]] void LeakAPattern() { FcPatternCreate(); }
[[gnu::noinline]] void LeakARegion() { XCreateRegion(); }
[[gnu::noinline]] void LeakASurface() { SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGB888); }
[[gnu::noinline]] void LeakSettings() { new_fluid_settings(); }

TEST(LeakCheck, OurLeaksThroughTheLibrariesWeCallAreFound) {
  struct Case {
    const char* library;
    void (*leak)();
  };
  const Case cases[] = {
      {"fontconfig", LeakAPattern}, {"Xlib", LeakARegion}, {"SDL", LeakASurface}, {"FluidSynth", LeakSettings}};
  for (const Case& c : cases) {
    // In a child of its own, so the leak stays there; it ends with 0 if the leak was found.
    EXPECT_EXIT(
        {
          c.leak();
          _exit(__lsan_do_recoverable_leak_check() != 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "a leak through " << c.library << " went unreported";
  }
}

}  // namespace

#endif
