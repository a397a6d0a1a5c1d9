#pragma once
// The real backend: one SDL2 window per open form, presenting the client framebuffer
// through the window surface, and a loop that sleeps until the next event or deadline.
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/Backend.h"

union SDL_Event;
struct _XDisplay;
using Display = _XDisplay;

// No window system to open windows on.
class NoDisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SdlBackend : public Backend {
 public:
  // Throws NoDisplayError when SDL's video cannot start.
  explicit SdlBackend(AudioOutput& audio);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  std::uint32_t Ticks() override;
  std::optional<InputEvent> WaitEvent(std::optional<std::uint32_t> deadline) override;
  WindowId OpenWindow(const WindowSpec& spec) override;
  void CloseWindow(WindowId window) override;
  void ActivateWindow(WindowId window) override;
  bool Present(WindowId window, const PixelBuffer& client, const std::vector<PixelRect>* changed) override;
  void MessageBox(const std::string& title, const std::string& text) override;
  void ReportError(const std::string& text) override;
  AudioOutput& Audio() override { return audio_; }

 private:
  int NextSdlEvent(SDL_Event& e, std::optional<std::uint32_t> timeoutMs);
  AudioOutput& audio_;
  Display* display_ = nullptr;
  // The surface each window last showed its whole client area on.
  std::unordered_map<WindowId, void*> shownSurfaces_;
};
