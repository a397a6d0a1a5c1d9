/*
 * Test helpers that build filled pixel buffers, wrap a memory DC with its own bitmap, and write
 * pixels out as a BMP file. Canvas creates a DC, makes a bitmap from the given pixels and selects
 * it, and undoes those steps in reverse when it goes out of scope. EncodeBmp lays out the BMP
 * headers and rows in memory, and WriteBmp saves those bytes.
 */
#pragma once
// Small helpers shared by the drawing tests.
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace testsupport {

// The pixel count is computed in size_t, so width * height is not multiplied as int.
inline PixelBuffer Filled(int width, int height, std::uint32_t fill) {
  return PixelBuffer{width, height,
                     std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, fill)};
}

// A memory DC with a bitmap of the given pixels selected, released at the end of the scope.
class Canvas {
 public:
  // Members initialise in declaration order, so dc_ exists before the bitmap is selected into it,
  // and old_ keeps the DC's initial bitmap.
  explicit Canvas(PixelBuffer pixels)
      : dc_(CreateCompatibleDC(0)),
        bitmap_(gdi::CreateBitmapFromPixels(std::move(pixels))),
        old_(SelectObject(dc_, bitmap_)) {}
  Canvas(int width, int height, std::uint32_t fill) : Canvas(Filled(width, height, fill)) {}
  // The initial bitmap goes back first, because a selected bitmap cannot be deleted.
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  const PixelBuffer& pixels() const { return *gdi::BitmapPixels(bitmap_); }
  std::uint32_t At(int x, int y) const { return pixels().At(x, y); }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// Pixels as an uncompressed 24-bit bottom-up BMP file.
inline std::vector<std::uint8_t> EncodeBmp(const PixelBuffer& image) {
  // Each row of 3 bytes per pixel is rounded up to a multiple of 4: a width of 5 needs 15 bytes
  // and gets 16.
  const std::uint32_t stride = (static_cast<std::uint32_t>(image.width) * 3 + 3) & ~3u;
  const std::uint32_t dataSize = stride * static_cast<std::uint32_t>(image.height);
  std::vector<std::uint8_t> bytes(54 + dataSize, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // The 14-byte file header and the 40-byte info header give the 54-byte offset to the pixels.
  // Offsets 26 and 28 hold the plane count and the bits per pixel.
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(image.width));
  put32(22, static_cast<std::uint32_t>(image.height));
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, dataSize);
  for (int y = 0; y < image.height; ++y) {
    // BMP stores rows bottom up, so image row y goes to file row height - 1 - y.
    std::uint8_t* row = &bytes[54 + static_cast<std::size_t>(image.height - 1 - y) * stride];
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.At(x, y);
      // The bytes go blue, green, red, starting with the pixel's low byte.
      row[3 * x] = static_cast<std::uint8_t>(p);
      row[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
    }
  }
  return bytes;
}

// Writes pixels as a BMP file, for a person to look at.
inline void WriteBmp(const PixelBuffer& image, const std::string& path) {
  const std::vector<std::uint8_t> bytes = EncodeBmp(image);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport
