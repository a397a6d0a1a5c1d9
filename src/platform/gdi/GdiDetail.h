#pragma once
// What the text drawing needs from the device-context table, kept out of Gdi.h.
#include <optional>

#include "platform/gdi/Gdi.h"

namespace gdi::detail {

struct TextTarget {
  PixelBuffer* pixels = nullptr;  // the DC's selected bitmap or window framebuffer
  WindowFramebuffer* window = nullptr;  // a window DC's client area
  int bkMode = OPAQUE;
  COLORREF textColor = 0;
  COLORREF bkColor = 0;
};

// The drawing target and text state of a live DC; nothing for a stale handle.
std::optional<TextTarget> TextTargetOf(HDC hdc);

// Notes that a drawing call changed `rect` of these pixels, a window DC's when `window`
// is set: that window then no longer mirrors a bitmap.
void NoteChange(PixelBuffer& pixels, WindowFramebuffer* window, const PixelRect& rect);

// The part of the box at (x, y) that lies inside the buffer; empty when none does.
PixelRect ClippedRect(const PixelBuffer& dest, int x, int y, int width, int height);
void FillRect(PixelBuffer& dest, const PixelRect& rect, std::uint32_t pixel);

// 0x00BBGGRR as a pixel (0x00RRGGBB).
constexpr std::uint32_t ColorToPixel(COLORREF color) {
  return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

}  // namespace gdi::detail
