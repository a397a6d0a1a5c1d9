#include "platform/sdl/SdlBackend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/runtime/Runtime.h"
#include "platform/sdl/SdlKeys.h"
#include "platform/sdl/X11Errors.h"

namespace {

int ShiftState(Uint16 mod) {
  return ((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_CTRL) ? 2 : 0) | ((mod & KMOD_ALT) ? 4 : 0);
}

// The InputEvent an SDL event stands for, if any.
std::optional<InputEvent> Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int vk = KeyCodeFromSdl(e.key.keysym.sym, e.key.keysym.scancode, (e.key.keysym.mod & KMOD_NUM) != 0);
      // Auto-repeats come as key-downs too: the game hears each of them.
      return InputEvent{e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp,
                        static_cast<WindowId>(e.key.windowID), vk, ShiftState(e.key.keysym.mod)};
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        return InputEvent{InputEvent::Type::CloseRequest, static_cast<WindowId>(e.window.windowID), 0, 0};
      }
      // SDL's own copy of the picture is gone after a change of size, so the program shows
      // it again.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        return InputEvent{InputEvent::Type::Redraw, static_cast<WindowId>(e.window.windowID), 0, 0};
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

// On X11 the wait is ours: SDL's own wait wakes itself for every event it reads, by sending
// an event to one of our windows (a second wake-up per key, and a BadWindow if that window
// has just closed). Elsewhere SDL waits.
int SdlBackend::NextSdlEvent(SDL_Event& e, std::optional<std::uint32_t> timeoutMs) {
  if (SDL_PollEvent(&e)) return 1;
  if (display_ == nullptr) {
    return timeoutMs ? SDL_WaitEventTimeout(&e, static_cast<int>(*timeoutMs)) : SDL_WaitEvent(&e);
  }
  // The poll just read and flushed the connection; anything Xlib holds is read now.
  if (XEventsQueued(display_, QueuedAlready) == 0) {
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    if (poll(&connection, 1, timeoutMs ? static_cast<int>(*timeoutMs) : -1) < 0 && errno != EINTR) return -1;
  }
  return SDL_PollEvent(&e);
}

std::optional<InputEvent> SdlBackend::WaitEvent(std::optional<std::uint32_t> deadline) {
  SDL_Event e;
  for (;;) {
    std::optional<std::uint32_t> wait;
    if (deadline) {
      wait = static_cast<std::uint32_t>(std::max(static_cast<std::int32_t>(*deadline - Ticks()), 0));
    } else {
      // No timer runs, so nothing is animating: the time to let a silent sound device go.
      wait = audio_.CloseWhenSilent();
    }
    const int got = NextSdlEvent(e, wait);
    if (got > 0) {
      // A window whose size changed has a new surface, which must first be shown whole.
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        shownSurfaces_.erase(static_cast<WindowId>(e.window.windowID));
      }
      if (auto event = Translate(e)) return event;
      continue;
    }
    const std::int32_t left = deadline ? static_cast<std::int32_t>(*deadline - Ticks()) : kRetryPauseMs;
    if (left <= 0) return std::nullopt;
    // A failed wait, or SDL's that woke a little early: pause briefly, then wait out the rest.
    if (got < 0 || display_ == nullptr) SDL_Delay(static_cast<Uint32>(std::min(left, kRetryPauseMs)));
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
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    display_ = info.info.x11.display;
    // SDL stamps the window's _NET_WM_USER_TIME at every key press; with property changes
    // selected, the server answers each stamp with an event that wakes the loop again.
    // SDL only reads window-manager states from them, which these fixed windows ignore.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, info.info.x11.window, &attributes)) {
      XSelectInput(display_, info.info.x11.window, attributes.your_event_mask & ~PropertyChangeMask);
    }
  }
  return static_cast<WindowId>(SDL_GetWindowID(window));
}

void SdlBackend::CloseWindow(WindowId window) {
  shownSurfaces_.erase(window);
  if (SDL_Window* w = WindowOf(window)) SDL_DestroyWindow(w);
}

void SdlBackend::ActivateWindow(WindowId window) {
  if (SDL_Window* w = WindowOf(window)) {
    SDL_ShowWindow(w);
    SDL_RaiseWindow(w);
  }
}

bool SdlBackend::Present(WindowId window, const PixelBuffer& client, const std::vector<PixelRect>* changed) {
  SDL_Window* w = WindowOf(window);
  if (w == nullptr) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(w);
  if (surface == nullptr) return false;
  // Only a surface that has shown the whole client area once can take just the changes;
  // SDL makes a new one when the window's size changes.
  void*& shown = shownSurfaces_[window];
  if (shown != surface->pixels) changed = nullptr;
  const PixelRect whole{0, 0, std::min(client.width, surface->w), std::min(client.height, surface->h)};
  std::vector<SDL_Rect> rects;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  for (const PixelRect& rect : changed ? std::span<const PixelRect>(*changed) : std::span<const PixelRect>(&whole, 1)) {
    const PixelRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, whole.right),
                      std::min(rect.bottom, whole.bottom)};
    if (r.Empty()) continue;
    const std::uint32_t* from = client.pixels.data() + static_cast<std::ptrdiff_t>(r.top) * client.width + r.left;
    auto* to = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(r.top) * surface->pitch +
               static_cast<std::ptrdiff_t>(r.left) * surface->format->BytesPerPixel;
    SDL_ConvertPixels(r.right - r.left, r.bottom - r.top, SDL_PIXELFORMAT_RGB888, from, client.width * 4,
                      surface->format->format, to, surface->pitch);
    rects.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  int result = 0;
  if (changed == nullptr) {
    result = SDL_UpdateWindowSurface(w);
  } else if (!rects.empty()) {
    result = SDL_UpdateWindowSurfaceRects(w, rects.data(), static_cast<int>(rects.size()));
  }
  // After a failed update the surface is shown whole the next time.
  shown = result == 0 ? surface->pixels : nullptr;
  return result == 0;
}

void SdlBackend::MessageBox(const std::string& title, const std::string& text) {
  // SDL shows the box from a forked process, which must not inherit a lock that the sound's
  // threads hold mid-work (the soundfont loads while the program starts).
  audio_.WaitUntilIdle();
  // Without a box the player still has the text, which went to stderr before it.
  SDL_ShowSimpleMessageBox(0, title.c_str(), text.c_str(), nullptr);
}

void SdlBackend::ReportError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
