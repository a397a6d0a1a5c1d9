// Feeds arbitrary bytes to our BMP reader: it must decode or raise InvalidPicture, nothing else.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/forms/Picture.h"
#include "platform/runtime/Runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const PixelBuffer pixels = DecodeBmp(std::span<const std::uint8_t>(data, size));
    if (pixels.pixels.size() != static_cast<std::size_t>(pixels.width) * pixels.height) {
      __builtin_trap();
    }
  } catch (const RuntimeError& error) {
    if (error.Number() != ErrorNumber::InvalidPicture) __builtin_trap();
  }
  return 0;
}
