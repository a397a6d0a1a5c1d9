#pragma once
// A form whose handlers a test fills in, and small BMP files made in memory.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/Forms.h"

class TestForm : public Form {
 public:
  using Form::Form;
  std::function<void()> onLoad;
  std::function<void(Integer keyCode)> onKeyDown;
  std::function<void(Integer unloadMode)> onQueryUnload;
  std::function<void()> onTimer;
  // Fields that outlive the window, as a game form's do.
  int loads = 0;
  int score = 0;

  void Form_Load() override {
    ++loads;
    if (onLoad) onLoad();
  }
  void Form_KeyDown(Integer& KeyCode, Integer& Shift) override {
    (void)Shift;
    if (onKeyDown) onKeyDown(KeyCode);
  }
  void Form_QueryUnload(Integer& Cancel, Integer& UnloadMode) override {
    (void)Cancel;
    if (onQueryUnload) onQueryUnload(UnloadMode);
  }
  void Timer1_Timer() override {
    if (onTimer) onTimer();
  }
};

inline FormDescription Describe(std::string caption, int width, int height, int interval = 0,
                                bool enabled = false) {
  FormDescription d;
  d.caption = std::move(caption);
  d.clientWidth = width;
  d.clientHeight = height;
  d.hasTimer = interval > 0;
  d.timerInterval = interval;
  d.timerEnabled = enabled;
  return d;
}

// An uncompressed bottom-up 24-bit BMP of one colour (0x00RRGGBB).
inline std::vector<std::uint8_t> SolidBmp(int width, int height, std::uint32_t color) {
  const int stride = (width * 3 + 3) & ~3;
  const std::uint32_t dataSize = static_cast<std::uint32_t>(stride * height);
  std::vector<std::uint8_t> b(54 + dataSize, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  put32(34, dataSize);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = 54 + static_cast<std::size_t>(y) * stride + x * 3;
      b[at] = color & 0xFF;
      b[at + 1] = (color >> 8) & 0xFF;
      b[at + 2] = (color >> 16) & 0xFF;
    }
  }
  return b;
}

// Assets a test hands the application in place of the embedded ones.
struct TestAssets {
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
  Application::AssetSource Source() {
    return [this](std::string_view name) -> std::span<const std::uint8_t> {
      const auto it = files.find(name);
      if (it == files.end()) return {};
      return it->second;
    };
  }
};
