#pragma once
// Pictures loaded from BMP files: the forms runtime's picture object.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/gdi/Gdi.h"

// Decodes an uncompressed BMP (1/4/8-bit palettes, 16/24/32-bit, bottom-up or top-down).
// Raises RuntimeError (InvalidPicture) for anything else, before allocating for an
// absurd size.
PixelBuffer DecodeBmp(std::span<const std::uint8_t> bytes);

// A loaded picture holds its bitmap and deletes it when the picture goes.
class Picture {
 public:
  explicit Picture(PixelBuffer pixels);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  HBITMAP Handle() const { return handle_; }

 private:
  HBITMAP handle_;
};
using PictureRef = std::shared_ptr<Picture>;

// Loads a BMP file (relative to the current folder). Raises RuntimeError: FileNotFound
// for a missing file, InvalidPicture for one that is no loadable picture (its Where()
// names the file and its folder).
PictureRef LoadPicture(const std::string& path);
