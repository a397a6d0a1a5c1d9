/*
 * DecodeBmp turns an uncompressed BMP into a PixelBuffer of 0x00RRGGBB pixels, top row first.
 * ReadHeader parses the headers through a Reader that refuses any read past the end, and the sizes
 * and row data are checked before anything is allocated. ReadPalette serves 1-, 4- and 8-bit
 * files, and Channel scales the fields of 16- and 32-bit pixels. Picture owns the bitmap handle
 * built from such a buffer. LoadPicture checks the file, reads and decodes it, and rethrows any
 * RuntimeError from there with the file and its folder named.
 */
#include "platform/forms/Picture.h"

#include <bit>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "platform/runtime/FileBytes.h"
#include "platform/runtime/Runtime.h"

namespace {

// 8192 x 8192 meets the area limit exactly and passes, while 16384 x 16384 fails on area alone;
// both bounds keep width * height far from overflow.
constexpr long long kMaxEdge = 16384;
constexpr long long kMaxPixels = 1LL << 26;
// Nothing we accept needs more bytes than this; bigger files are not read at all.
constexpr std::uintmax_t kMaxFileBytes = 4 * kMaxPixels + (1 << 20);

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

[[noreturn]] void Invalid() { throw RuntimeError(ErrorNumber::InvalidPicture, "Invalid picture"); }

// Little-endian reads that refuse to step outside the file.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> At(std::uint64_t offset, std::uint64_t size) const {
    // Testing offset first keeps size - offset from wrapping: with 10 bytes, At(8, 4) fails on 4 >
    // 2, and At(10, 0) gives an empty span.
    if (offset > bytes_.size() || size > bytes_.size() - offset) Invalid();
    return bytes_.subspan(offset, size);
  }
  std::uint32_t U8(std::uint64_t offset) const { return At(offset, 1)[0]; }
  std::uint32_t U16(std::uint64_t offset) const {
    auto b = At(offset, 2);
    return b[0] | (b[1] << 8);
  }
  std::uint32_t U32(std::uint64_t offset) const {
    auto b = At(offset, 4);
    // The top byte is widened first so that shifting it into bit 31 stays in unsigned arithmetic
    // rather than signed int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }
  std::size_t Size() const { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// One colour channel of a bit-field pixel, scaled to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  explicit Channel(std::uint32_t m) : mask(m) {
    if (mask != 0) {
      // Mask 0x7C00 gives shift 10 and max 31; Of rounds value * 255 / max, so 31 becomes 255 and
      // 16 becomes (4080 + 15) / 31 = 132.
      shift = std::countr_zero(mask);
      max = mask >> shift;
    }
  }
  std::uint32_t Of(std::uint32_t pixel) const {
    // A zero mask reads as 0 without dividing by zero.
    if (max == 0) return 0;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>((pixel & mask) >> shift) * 255 + max / 2) / max);
  }
};

struct Header {
  long long width = 0;
  long long height = 0;
  bool topDown = false;
  std::uint32_t bitCount = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colorsUsed = 0;
  std::uint64_t paletteOffset = 0;
  std::uint32_t paletteEntrySize = 4;
  std::uint32_t masks[3] = {0, 0, 0};
};

Header ReadHeader(const Reader& file) {
  if (file.U8(0) != 'B' || file.U8(1) != 'M') Invalid();
  const std::uint32_t infoSize = file.U32(14);
  Header h;
  h.paletteOffset = 14 + static_cast<std::uint64_t>(infoSize);
  if (infoSize == 12) {  // OS/2 BITMAPCOREHEADER
    // The core header has 16-bit unsigned edges, no compression field and 3-byte palette entries,
    // and its rows are always bottom-up.
    h.width = file.U16(18);
    h.height = file.U16(20);
    if (file.U16(22) != 1) Invalid();
    h.bitCount = file.U16(24);
    h.paletteEntrySize = 3;
    return h;
  }
  // BITMAPINFOHEADER and its longer successors (V2, V3, OS/2 2.x, V4, V5) share the first 40 bytes.
  if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64 && infoSize != 108 &&
      infoSize != 124) {
    Invalid();
  }
  h.width = static_cast<std::int32_t>(file.U32(18));
  // A negative height means top-down rows; held in long long, even the most negative 32-bit value
  // negates without overflow. A width of zero or less is refused in DecodeBmp.
  const long long height = static_cast<std::int32_t>(file.U32(22));
  h.topDown = height < 0;
  h.height = height < 0 ? -height : height;
  if (file.U16(26) != 1) Invalid();
  h.bitCount = file.U16(28);
  h.compression = file.U32(30);
  h.colorsUsed = file.U32(46);
  const bool bitfields = h.compression == kBiBitfields || h.compression == kBiAlphaBitfields;
  if (infoSize == 64 && h.compression != kBiRgb) Invalid();  // OS/2 numbers compressions its own way
  if (h.compression != kBiRgb && !bitfields) Invalid();      // RLE, JPEG, PNG: not ours
  if (bitfields) {
    if (h.bitCount != 16 && h.bitCount != 32) Invalid();
    // A bare 40-byte header keeps the masks right behind it.
    const std::uint64_t masksAt = 14 + 40;
    for (int i = 0; i < 3; ++i) h.masks[i] = file.U32(masksAt + 4 * i);
    // Behind a 40-byte header, the three masks (or four with alpha) push the palette back 12 or 16
    // bytes; longer headers hold the masks at offset 54 inside themselves.
    if (infoSize == 40) h.paletteOffset += h.compression == kBiAlphaBitfields ? 16 : 12;
  }
  return h;
}

std::vector<std::uint32_t> ReadPalette(const Reader& file, const Header& h) {
  const std::uint32_t full = 1u << h.bitCount;
  // Only 1, 4 or 8 bits reach here, so full is at most 256 and every pixel index fits; a
  // colorsUsed of 300 at 4 bits reads 16 entries.
  const std::uint32_t count = h.colorsUsed == 0 ? full : std::min(h.colorsUsed, full);
  std::vector<std::uint32_t> palette(full, 0);  // unlisted indices show black
  const auto bytes = file.At(h.paletteOffset, static_cast<std::uint64_t>(count) * h.paletteEntrySize);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto* e = &bytes[i * h.paletteEntrySize];
    // Entries are stored blue, green, red.
    palette[i] = (static_cast<std::uint32_t>(e[2]) << 16) | (e[1] << 8) | e[0];
  }
  return palette;
}

}  // namespace

PixelBuffer DecodeBmp(std::span<const std::uint8_t> bytes) {
  const Reader file(bytes);
  const Header h = ReadHeader(file);
  const std::uint32_t bpp = h.bitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Invalid();
  if (h.width <= 0 || h.height <= 0 || h.width > kMaxEdge || h.height > kMaxEdge ||
      h.width * h.height > kMaxPixels) {
    Invalid();
  }
  // The file must hold every row (the last one may lack its padding) before we allocate.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(h.width) * bpp + 31) / 32) * 4;
  const std::uint64_t lastRow = (static_cast<std::uint64_t>(h.width) * bpp + 7) / 8;
  const std::uint64_t dataOffset = file.U32(10);
  const auto data = file.At(dataOffset, stride * static_cast<std::uint64_t>(h.height - 1) + lastRow);

  std::vector<std::uint32_t> palette;
  if (bpp <= 8) palette = ReadPalette(file, h);
  // Only RGB and bit fields pass ReadHeader; without masks, 16 bits mean 5-5-5 and 32 bits mean
  // the low three bytes.
  const bool bitfields = h.compression != kBiRgb;
  const Channel red(bitfields ? h.masks[0] : bpp == 16 ? 0x7C00u : 0xFF0000u);
  const Channel green(bitfields ? h.masks[1] : bpp == 16 ? 0x03E0u : 0x00FF00u);
  const Channel blue(bitfields ? h.masks[2] : bpp == 16 ? 0x001Fu : 0x0000FFu);

  PixelBuffer out;
  out.width = static_cast<int>(h.width);
  out.height = static_cast<int>(h.height);
  out.pixels.resize(static_cast<std::size_t>(h.width * h.height));
  for (long long row = 0; row < h.height; ++row) {
    const std::uint8_t* in = data.data() + stride * static_cast<std::uint64_t>(row);
    // Rows are stored bottom-up unless the height was negative.
    const long long destRow = h.topDown ? row : h.height - 1 - row;
    std::uint32_t* dest = out.pixels.data() + destRow * h.width;
    for (long long x = 0; x < h.width; ++x) {
      std::uint32_t pixel = 0;
      switch (bpp) {
        // The leftmost pixel sits in the high bits: x = 10 reads byte 1 shifted right by 5.
        case 1: pixel = palette[(in[x / 8] >> (7 - x % 8)) & 1]; break;
        case 4: pixel = palette[(in[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF]; break;
        case 8: pixel = palette[in[x]]; break;
        case 24: pixel = (in[3 * x + 2] << 16) | (in[3 * x + 1] << 8) | in[3 * x]; break;
        default: {
          const std::uint8_t* p = in + x * (bpp / 8);
          const std::uint32_t raw = bpp == 16 ? (p[0] | (p[1] << 8))
                                              : (p[0] | (p[1] << 8) | (p[2] << 16) |
                                                 (static_cast<std::uint32_t>(p[3]) << 24));
          pixel = (red.Of(raw) << 16) | (green.Of(raw) << 8) | blue.Of(raw);
        }
      }
      dest[x] = pixel;
    }
  }
  return out;
}

Picture::Picture(PixelBuffer pixels) : handle_(gdi::CreateBitmapFromPixels(std::move(pixels))) {
  // A zero handle means CreateBitmapFromPixels refused the buffer, which counts as an invalid
  // picture.
  if (handle_ == 0) Invalid();
}

Picture::~Picture() { DeleteObject(handle_); }

PictureRef LoadPicture(const std::string& path) {
  std::error_code error;
  // The error_code form reports a missing path or a directory as false instead of throwing, so
  // both become FileNotFound.
  if (!std::filesystem::is_regular_file(path, error)) {
    throw RuntimeError(ErrorNumber::FileNotFound, "File not found: " + path);
  }
  if (access(path.c_str(), R_OK) != 0) {
    throw RuntimeError(ErrorNumber::PermissionDenied, "Permission denied: " + path);
  }
  try {
    const auto bytes = ReadFileBytes(path, kMaxFileBytes);
    // The catch below also rewraps this and every decoding error; FileNotFound and
    // PermissionDenied from above pass unchanged.
    if (!bytes) Invalid();
    return std::make_shared<Picture>(DecodeBmp(*bytes));
  } catch (const RuntimeError& error) {
    // The message stays the runtime's own; stderr also hears which file it was.
    std::error_code ignored;
    const std::filesystem::path file = std::filesystem::absolute(path, ignored);
    throw RuntimeError(error.Number(), error.what(),
                       "the file \"" + file.filename().string() + "\" in the folder " + file.parent_path().string());
  }
}
