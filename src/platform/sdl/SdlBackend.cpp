#include "platform/sdl/SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Runtime.h"
#include "platform/sdl/SdlKeys.h"
#include "platform/sdl/X11Errors.h"

namespace {

int ShiftState(Uint16 mod) {
  return ((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_CTRL) ? 2 : 0) | ((mod & KMOD_ALT) ? 4 : 0);
}

// The InputEvent an SDL event stands for, if any. Exposed windows are redrawn here.
std::optional<InputEvent> Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int vk = KeyCodeFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
      // Auto-repeats come as key-downs too: the game hears each of them.
      return InputEvent{e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp,
                        static_cast<WindowId>(e.key.windowID), vk, ShiftState(e.key.keysym.mod)};
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        return InputEvent{InputEvent::Type::CloseRequest, static_cast<WindowId>(e.window.windowID), 0, 0};
      }
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        if (SDL_Window* window = SDL_GetWindowFromID(e.window.windowID)) SDL_UpdateWindowSurface(window);
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

SDL_Window* WindowOf(WindowId window) { return SDL_GetWindowFromID(static_cast<Uint32>(window)); }

// Why no window system took us, naming the display that was asked for.
std::string NoWindowSystem() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* display = SDL_getenv(variable);
    if (display != nullptr && *display != '\0') {
      return std::string("the display \"") + display + "\" (" + variable + ") could not be opened";
    }
  }
  return "no window system to show windows on (DISPLAY is not set)";
}

// A pause before waiting again when a wait for events came back empty-handed: a wait
// that keeps failing must not spin a core.
constexpr std::int32_t kRetryPauseMs = 10;

}  // namespace

SdlBackend::SdlBackend(AudioOutput& audio) : audio_(audio) {
  // The plain X11 shared-memory framebuffer: a fixed small window needs no GPU path.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Ctrl+C in a terminal stops the program as usual.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  IgnoreWakeupsToClosedWindows();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) throw NoDisplayError(SDL_GetError());
  // Without a window system SDL falls back to drivers that show nothing; those only
  // when asked for by name (SDL_VIDEODRIVER).
  const std::string driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    throw NoDisplayError(NoWindowSystem());
  }
}

SdlBackend::~SdlBackend() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER); }

std::uint32_t SdlBackend::Ticks() { return static_cast<std::uint32_t>(SDL_GetTicks64()); }

std::optional<InputEvent> SdlBackend::WaitEvent(std::optional<std::uint32_t> deadline) {
  SDL_Event e;
  for (;;) {
    int got = 0;
    if (!deadline) {
      // No timer runs, so nothing is animating: the time to let a silent sound device go.
      const std::optional<std::uint32_t> recheck = audio_.CloseWhenSilent();
      got = recheck ? SDL_WaitEventTimeout(&e, static_cast<int>(*recheck)) : SDL_WaitEvent(&e);
    } else {
      const auto left = static_cast<std::int32_t>(*deadline - Ticks());
      got = left > 0 ? SDL_WaitEventTimeout(&e, left) : SDL_PollEvent(&e);
      if (!got && left <= 0) return std::nullopt;
    }
    if (!got) {
      // Woke a little early, or the wait failed: pause briefly, then wait out the rest.
      const std::int32_t left = deadline ? static_cast<std::int32_t>(*deadline - Ticks()) : kRetryPauseMs;
      SDL_Delay(static_cast<Uint32>(std::clamp(left, 0, kRetryPauseMs)));
      continue;
    }
    if (auto event = Translate(e)) return event;
  }
}

WindowId SdlBackend::OpenWindow(const WindowSpec& spec) {
  SDL_Window* window = SDL_CreateWindow(spec.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        spec.clientWidth, spec.clientHeight, SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    throw RuntimeError(ErrorNumber::OutOfMemory, std::string("Cannot open a window: ") + SDL_GetError());
  }
  if (spec.icon != nullptr) {
    // 0xFF000000 marks the transparent ground; everything else is opaque.
    std::vector<Uint32> argb(spec.icon->pixels.size());
    for (std::size_t i = 0; i < argb.size(); ++i) {
      const Uint32 p = spec.icon->pixels[i];
      argb[i] = p == 0xFF000000u ? 0u : (0xFF000000u | p);
    }
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), spec.icon->width, spec.icon->height,
                                                               32, spec.icon->width * 4, SDL_PIXELFORMAT_ARGB8888)) {
      SDL_SetWindowIcon(window, icon);  // copies the pixels
      SDL_FreeSurface(icon);
    }
  }
  return static_cast<WindowId>(SDL_GetWindowID(window));
}

void SdlBackend::CloseWindow(WindowId window) {
  if (SDL_Window* w = WindowOf(window)) SDL_DestroyWindow(w);
}

void SdlBackend::ActivateWindow(WindowId window) {
  if (SDL_Window* w = WindowOf(window)) {
    SDL_ShowWindow(w);
    SDL_RaiseWindow(w);
  }
}

void SdlBackend::Present(WindowId window, const PixelBuffer& client) {
  SDL_Window* w = WindowOf(window);
  if (w == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(w);
  if (surface == nullptr) return;
  const int width = std::min(client.width, surface->w);
  const int height = std::min(client.height, surface->h);
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, client.pixels.data(), client.width * 4,
                    surface->format->format, surface->pixels, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(w);
}

void SdlBackend::MessageBox(const std::string& title, const std::string& text) {
  // Without a box the player still has the text, which went to stderr before it.
  SDL_ShowSimpleMessageBox(0, title.c_str(), text.c_str(), nullptr);
}

void SdlBackend::ReportError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
