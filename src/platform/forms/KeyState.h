#pragma once
// The state of every virtual key as the key events leave it, with the tap latch that
// GetAsyncKeyState reports: a key that went down since its previous query still counts.
#include <array>

#include "platform/runtime/Runtime.h"

class KeyState {
 public:
  void Press(int virtualKey);
  void Release(int virtualKey);
  // Bit 15 while down, bit 0 when it went down since the previous query; clears the latch.
  Integer Query(int virtualKey);
  void Reset();

 private:
  static bool Valid(int virtualKey) { return virtualKey >= 0 && virtualKey < 256; }
  std::array<bool, 256> down_{};
  std::array<bool, 256> tapped_{};
};
