// The floor: the least a program can do that shows what the game shows. It clears a
// 500x330 frame, copies it to its window and presents it 20 times a second, through the
// window surface with the game's hints, until it is closed or killed. scripts/measure.sh
// runs it beside the game to put the game's costs in proportion.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
constexpr int kWidth = 500;
constexpr int kHeight = 330;
constexpr Uint64 kTickMs = 50;
}  // namespace

int main(int, char**) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("Kestrova floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                        kHeight, 0);
  if (window == nullptr) {
    std::fprintf(stderr, "floor: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
  std::uint32_t shade = 0;
  Uint64 due = SDL_GetTicks64() + kTickMs;
  for (;;) {
    SDL_Event e;
    const Uint64 now = SDL_GetTicks64();
    const int got = now < due ? SDL_WaitEventTimeout(&e, static_cast<int>(due - now)) : SDL_PollEvent(&e);
    if (got) {
      if (e.type == SDL_QUIT) break;
      continue;
    }
    const Uint64 tick = SDL_GetTicks64();
    if (tick < due) continue;
    due += kTickMs;
    if (due <= tick) due = tick + kTickMs;  // a late wake-up skips ticks, never bursts
    // A new shade each tick, so nothing along the way can skip an unchanged frame.
    std::fill(frame.begin(), frame.end(), (++shade & 0xFFu) * 0x010101u);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) break;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    SDL_ConvertPixels(kWidth, kHeight, SDL_PIXELFORMAT_RGB888, frame.data(), kWidth * 4, surface->format->format,
                      surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
