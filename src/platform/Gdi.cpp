#include "platform/Gdi.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "platform/GdiDetail.h"

namespace {

// Large enough for any window or picture, small enough that a wild size fails cleanly.
constexpr long long kMaxBitmapPixels = 1LL << 26;

struct Bitmap {
  PixelBuffer pixels;
  HDC selectedInto = 0;  // the memory DC it is selected into, 0 when none
  bool stock = false;    // the shared default bitmap of new memory DCs: never deleted
};

struct DeviceContext {
  HBITMAP selected = 0;             // memory DC: its bitmap
  gdi::WindowFramebuffer* window = nullptr;  // window DC: the client framebuffer
  int bkMode = OPAQUE;
  COLORREF textColor = 0x000000;    // black
  COLORREF bkColor = 0xFFFFFF;      // white
};

using Object = std::variant<Bitmap, DeviceContext>;

// Handles are never reused, so a stale handle can never reach a newer object.
class HandleTable {
 public:
  std::int32_t Add(Object object) {
    const std::int32_t handle = next_++;
    objects_.emplace(handle, std::move(object));
    return handle;
  }
  template <typename T>
  T* Find(std::int32_t handle) {
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : std::get_if<T>(&it->second);
  }
  void Remove(std::int32_t handle) { objects_.erase(handle); }
  template <typename T>
  int Count() const {
    return static_cast<int>(std::count_if(objects_.begin(), objects_.end(), [](const auto& e) {
      const T* object = std::get_if<T>(&e.second);
      if constexpr (std::is_same_v<T, Bitmap>) return object != nullptr && !object->stock;
      return object != nullptr;
    }));
  }

 private:
  std::int32_t next_ = 0x100;
  std::unordered_map<std::int32_t, Object> objects_;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

// The 1x1 bitmap every new memory DC starts with, shared as a stock object.
HBITMAP StockBitmap() {
  static const HBITMAP handle = [] {
    Bitmap bitmap;
    bitmap.pixels = PixelBuffer{1, 1, {0}};
    bitmap.stock = true;
    return Table().Add(std::move(bitmap));
  }();
  return handle;
}

// A buffer we can index safely: its vector really holds width x height pixels.
bool Usable(const PixelBuffer* buffer) {
  return buffer != nullptr && buffer->width > 0 && buffer->height > 0 &&
         buffer->pixels.size() ==
             static_cast<std::size_t>(buffer->width) * static_cast<std::size_t>(buffer->height);
}

// The pixels behind a DC: its window's client area or its selected bitmap; nullptr when
// there are none to use.
PixelBuffer* PixelsOf(const DeviceContext& dc) {
  PixelBuffer* pixels = nullptr;
  if (dc.window != nullptr) {
    pixels = &dc.window->pixels;
  } else if (Bitmap* bitmap = Table().Find<Bitmap>(dc.selected)) {
    pixels = &bitmap->pixels;
  }
  return Usable(pixels) ? pixels : nullptr;
}

// The pixels a DC copies from; nullptr for a stale handle.
PixelBuffer* SurfaceOf(HDC hdc) {
  const DeviceContext* dc = Table().Find<DeviceContext>(hdc);
  return dc == nullptr ? nullptr : PixelsOf(*dc);
}

// The pixels a DC draws into, marking a window's client area as drawn; nullptr for a
// stale handle.
PixelBuffer* DrawingSurfaceOf(HDC hdc) {
  const DeviceContext* dc = Table().Find<DeviceContext>(hdc);
  PixelBuffer* pixels = dc == nullptr ? nullptr : PixelsOf(*dc);
  if (pixels != nullptr && dc->window != nullptr) dc->window->drawn = true;
  return pixels;
}

// A rectangle in 64 bits, so that extreme int coordinates cannot overflow.
struct Span {
  long long begin;
  long long end;
};

Span Clip(Span span, long long limit) {
  return {std::max(span.begin, 0LL), std::min(span.end, limit)};
}

}  // namespace

HDC CreateCompatibleDC(HDC hdc) {
  if (hdc != 0 && Table().Find<DeviceContext>(hdc) == nullptr) return 0;
  const HBITMAP stock = StockBitmap();
  DeviceContext dc;
  dc.selected = stock;
  return Table().Add(dc);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  if (Table().Find<DeviceContext>(hdc) == nullptr) return 0;
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxBitmapPixels) {
    return 0;
  }
  Bitmap bitmap;
  bitmap.pixels.width = width;
  bitmap.pixels.height = height;
  bitmap.pixels.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  return Table().Add(std::move(bitmap));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = Table().Find<DeviceContext>(hdc);
  Bitmap* bitmap = Table().Find<Bitmap>(object);
  // Only memory DCs take bitmaps, and a bitmap sits in one DC at a time.
  if (dc == nullptr || bitmap == nullptr || dc->window != nullptr) return 0;
  if (!bitmap->stock && bitmap->selectedInto != 0 && bitmap->selectedInto != hdc) return 0;
  const HBITMAP previous = dc->selected;
  if (Bitmap* old = Table().Find<Bitmap>(previous); old != nullptr && !old->stock) {
    old->selectedInto = 0;
  }
  if (!bitmap->stock) bitmap->selectedInto = hdc;
  dc->selected = object;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  Bitmap* bitmap = Table().Find<Bitmap>(object);
  if (bitmap == nullptr || bitmap->selectedInto != 0) return 0;
  if (!bitmap->stock) Table().Remove(object);  // stock objects outlive every request
  return 1;
}

BOOL DeleteDC(HDC hdc) {
  DeviceContext* dc = Table().Find<DeviceContext>(hdc);
  if (dc == nullptr || dc->window != nullptr) return 0;  // window DCs go by ReleaseWindowDC
  if (Bitmap* bitmap = Table().Find<Bitmap>(dc->selected); bitmap != nullptr && !bitmap->stock) {
    bitmap->selectedInto = 0;  // the bitmap survives its DC
  }
  Table().Remove(hdc);
  return 1;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, std::uint32_t rop) {
  // The operation is the byte in bits 16 to 23; without brushes we know the ones that
  // need none: black, white, invert and leave.
  const std::uint32_t operation = (rop >> 16) & 0xFFu;
  if (operation != 0x00 && operation != 0xFF && operation != 0x55 && operation != 0xAA) return 0;
  PixelBuffer* dest = DrawingSurfaceOf(hdc);
  if (dest == nullptr) return 0;
  const Span xs = Clip({x, static_cast<long long>(x) + width}, dest->width);
  const Span ys = Clip({y, static_cast<long long>(y) + height}, dest->height);
  // One loop per operation, so each runs without a branch per pixel.
  const auto eachRow = [&](auto&& apply) {
    for (long long row = ys.begin; row < ys.end; ++row) {
      std::uint32_t* line = dest->pixels.data() + row * dest->width;
      apply(line + xs.begin, line + std::max(xs.begin, xs.end));
    }
  };
  switch (operation) {
    case 0x00: eachRow([](std::uint32_t* b, std::uint32_t* e) { std::fill(b, e, 0x000000u); }); break;
    case 0xFF: eachRow([](std::uint32_t* b, std::uint32_t* e) { std::fill(b, e, 0xFFFFFFu); }); break;
    case 0x55:
      eachRow([](std::uint32_t* b, std::uint32_t* e) {
        for (; b < e; ++b) *b = ~*b & 0xFFFFFFu;
      });
      break;
    default: break;
  }
  return 1;
}

namespace {
// The rows never overlap (a copy within one bitmap goes through a staging row), which
// lets the compiler vectorise the loop.
template <typename Combine>
void CombineRow(std::uint32_t* __restrict out, const std::uint32_t* __restrict in, long long count,
                Combine combine) {
  for (long long c = 0; c < count; ++c) out[c] = combine(out[c], in[c]);
}

// A rectangle of rows, each `in` row combined into its `out` row by a raster operation
// BitBlt accepts. Sprite rows are short, so a processor with AVX2 gets a build of its own
// that takes twice the pixels a step.
[[gnu::target_clones("avx2", "default")]] void CombineRows(std::uint32_t* out, long long outStride,
                                                            const std::uint32_t* in, long long inStride,
                                                            long long cols, long long rows, std::uint32_t rop) {
  for (long long r = 0; r < rows; ++r, out += outStride, in += inStride) {
    if (rop == SRCCOPY) {
      CombineRow(out, in, cols, [](std::uint32_t, std::uint32_t s) { return s; });
    } else if (rop == SRCAND) {
      CombineRow(out, in, cols, [](std::uint32_t d, std::uint32_t s) { return d & s; });
    } else {
      CombineRow(out, in, cols, [](std::uint32_t d, std::uint32_t s) { return d | s; });
    }
  }
}
}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
            std::uint32_t rop) {
  if (rop != SRCCOPY && rop != SRCAND && rop != SRCPAINT) return 0;
  const PixelBuffer* from = SurfaceOf(src);
  if (from == nullptr) return 0;
  PixelBuffer* to = DrawingSurfaceOf(dest);
  if (to == nullptr) return 0;
  // Clip to the destination, then to the source mapped into destination coordinates:
  // what lies outside the source leaves the destination as it was.
  const long long dx = static_cast<long long>(x) - srcX;
  const long long dy = static_cast<long long>(y) - srcY;
  Span xs = Clip({x, static_cast<long long>(x) + width}, to->width);
  Span ys = Clip({y, static_cast<long long>(y) + height}, to->height);
  xs = {std::max(xs.begin, dx), std::min(xs.end, dx + from->width)};
  ys = {std::max(ys.begin, dy), std::min(ys.end, dy + from->height)};
  if (xs.begin >= xs.end || ys.begin >= ys.end) return 1;

  const long long cols = xs.end - xs.begin;
  std::uint32_t* out = to->pixels.data() + ys.begin * to->width + xs.begin;
  const std::uint32_t* in = from->pixels.data() + (ys.begin - dy) * from->width + (xs.begin - dx);
  if (from != to) {
    CombineRows(out, to->width, in, from->width, cols, ys.end - ys.begin, rop);
    return 1;
  }
  // A copy within one bitmap may overlap itself: read each source row before writing.
  std::vector<std::uint32_t> staging(static_cast<std::size_t>(cols));
  for (long long r = ys.begin; r < ys.end; ++r, out += to->width, in += from->width) {
    std::copy(in, in + cols, staging.begin());
    CombineRows(out, 0, staging.data(), 0, cols, 1, rop);
  }
  return 1;
}

int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = Table().Find<DeviceContext>(hdc);
  if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->bkMode, mode);
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = Table().Find<DeviceContext>(hdc);
  if (dc == nullptr) return 0xFFFFFFFFu;  // CLR_INVALID
  return std::exchange(dc->textColor, color & 0x00FFFFFFu);
}

namespace gdi {

HBITMAP CreateBitmapFromPixels(PixelBuffer pixels) {
  if (!Usable(&pixels) || static_cast<long long>(pixels.width) * pixels.height > kMaxBitmapPixels) {
    return 0;
  }
  Bitmap bitmap;
  bitmap.pixels = std::move(pixels);
  return Table().Add(std::move(bitmap));
}

const PixelBuffer* BitmapPixels(HBITMAP bitmap) {
  const Bitmap* found = Table().Find<Bitmap>(bitmap);
  return found == nullptr ? nullptr : &found->pixels;
}

HDC CreateWindowDC(WindowFramebuffer* framebuffer) {
  if (framebuffer == nullptr) return 0;
  DeviceContext dc;
  dc.window = framebuffer;
  return Table().Add(dc);
}

void ReleaseWindowDC(HDC hdc) {
  DeviceContext* dc = Table().Find<DeviceContext>(hdc);
  if (dc != nullptr && dc->window != nullptr) Table().Remove(hdc);
}

HBITMAP SelectedBitmap(HDC hdc) {
  const DeviceContext* dc = Table().Find<DeviceContext>(hdc);
  return dc == nullptr ? 0 : dc->selected;
}

int LiveBitmapCount() { return Table().Count<Bitmap>(); }
int LiveDCCount() { return Table().Count<DeviceContext>(); }

namespace detail {

std::optional<TextTarget> TextTargetOf(HDC hdc) {
  const DeviceContext* dc = Table().Find<DeviceContext>(hdc);
  PixelBuffer* pixels = dc == nullptr ? nullptr : PixelsOf(*dc);
  if (pixels == nullptr) return std::nullopt;
  return TextTarget{pixels, dc->window, dc->bkMode, dc->textColor, dc->bkColor};
}

}  // namespace detail
}  // namespace gdi
