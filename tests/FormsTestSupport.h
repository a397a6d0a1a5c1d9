#pragma once
// A form whose handlers a test fills in, and small BMP files made in memory.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "GdiTestSupport.h"
#include "platform/forms/Forms.h"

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
  return testsupport::EncodeBmp(testsupport::Filled(width, height, color));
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
