#pragma once
// Our stand-in for the GDI calls the game draws with. Bitmaps are plain 32-bit pixel
// buffers (0x00RRGGBB) kept in a handle table; a stale or unknown handle makes a call fail.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/ChangeLog.h"

using HDC = std::int32_t;
using HBITMAP = std::int32_t;
using HGDIOBJ = std::int32_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR
using BOOL = int;

constexpr std::uint32_t SRCCOPY = 0x00CC0020;
constexpr std::uint32_t SRCPAINT = 0x00EE0086;
constexpr std::uint32_t SRCAND = 0x008800C6;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

HDC CreateCompatibleDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
BOOL DeleteDC(HDC hdc);
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, std::uint32_t rop);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
            std::uint32_t rop);
int SetBkMode(HDC hdc, int mode);
COLORREF SetTextColor(HDC hdc, COLORREF color);
// bytes are code page 932, count of them.
BOOL TextOutA(HDC hdc, int x, int y, const char* bytes, int count);

// What the rest of the platform needs beyond the calls above.
struct PixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // row-major, 0x00RRGGBB
  ChangeLog changes{};                // kept by the drawing calls
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

namespace gdi {
// A bitmap made from pixels (a loaded picture's); owned by the caller, who deletes it.
HBITMAP CreateBitmapFromPixels(PixelBuffer pixels);
// The pixels of a bitmap, or nullptr for a handle that is no live bitmap.
const PixelBuffer* BitmapPixels(HBITMAP bitmap);
// A window's client area. Its pixels' change log tells what to show again; a whole copy
// of a bitmap into it remembers the bitmap, so that the next whole copy of the same bitmap
// redoes only what changed in that bitmap since.
struct WindowFramebuffer {
  PixelBuffer pixels;
  std::optional<std::uint64_t> presented{};  // the version last shown; nothing before the first
  HBITMAP mirrorOf = 0;                    // the bitmap copied whole, until anything else draws
  std::uint64_t mirrorVersion = 0;         // that bitmap's version when copied
  // Any pixel may have changed, by a hand other than the drawing calls.
  void ChangedWhole() {
    pixels.changes.AddAll();
    mirrorOf = 0;
  }
  bool Unshown() const { return presented != pixels.changes.Version(); }
};
// A device context that draws straight into a window's client framebuffer, which
// must outlive it; released with ReleaseWindowDC.
HDC CreateWindowDC(WindowFramebuffer* framebuffer);
void ReleaseWindowDC(HDC hdc);
// The bitmap currently selected into a memory DC (0 for a stale handle).
HBITMAP SelectedBitmap(HDC hdc);
// Live objects in the table, for leak checks.
int LiveBitmapCount();
int LiveDCCount();
// The TrueType font TextOutA draws with, instead of the one the desktop's configuration
// offers first (IPA Gothic when it is there); a font that cannot be opened makes TextOutA
// draw nothing and fail.
void SetTextFont(const std::string& path);
// Forgets the font: the next TextOutA looks it up again in the desktop's configuration as
// it is then, trying the fonts it offers in turn until one opens.
void LookUpTextFont();
}  // namespace gdi
