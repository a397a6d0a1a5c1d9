/*
 * Press sets the down flag and the tap latch, Release clears only the down flag, and Query clears
 * the latch, so a press released before the next Query still shows in bit 0.
 */
#include "platform/forms/KeyState.h"

void KeyState::Press(int virtualKey) {
  if (!Valid(virtualKey)) return;
  down_[virtualKey] = true;
  tapped_[virtualKey] = true;
}

void KeyState::Release(int virtualKey) {
  if (Valid(virtualKey)) down_[virtualKey] = false;
}

Integer KeyState::Query(int virtualKey) {
  if (!Valid(virtualKey)) return 0;
  const int bits = (down_[virtualKey] ? 0x8000 : 0) | (tapped_[virtualKey] ? 1 : 0);
  tapped_[virtualKey] = false;
  return static_cast<Integer>(static_cast<std::uint16_t>(bits));
}

void KeyState::Reset() {
  down_.fill(false);
  tapped_.fill(false);
}
