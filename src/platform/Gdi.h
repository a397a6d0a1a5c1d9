#pragma once
// Our stand-in for the GDI calls the game draws with. Bitmaps are plain 32-bit pixel
// buffers (0x00RRGGBB) kept in a handle table; a stale or unknown handle makes a call fail.
#include <cstdint>
#include <string>
#include <vector>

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
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

namespace gdi {
// A bitmap made from pixels (a loaded picture's); owned by the caller, who deletes it.
HBITMAP CreateBitmapFromPixels(PixelBuffer pixels);
// The pixels of a bitmap, or nullptr for a handle that is no live bitmap.
const PixelBuffer* BitmapPixels(HBITMAP bitmap);
// A window's client area, with a mark set by every drawing call into it, so that only a
// window drawn into is shown again.
struct WindowFramebuffer {
  PixelBuffer pixels;
  bool drawn = true;  // since the window was last presented; a new window is shown once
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
// The TrueType font TextOutA draws with (IPA Gothic when it is there); a font that cannot be
// opened makes TextOutA draw nothing and fail.
void SetTextFont(const std::string& path);
}  // namespace gdi
