#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "platform/gdi/GdiDetail.h"

namespace {

// Large enough for any window or picture, small enough that a wild size fails cleanly.
constexpr long long kMaxBitmapPixels = 1LL << 26;

struct Bitmap {
  PixelBuffer pixels;
  HDC selectedInto = 0;  // the memory DC it is selected into, 0 when none
  bool stock = false;    // the shared default bitmap of new memory DCs: never deleted
  // Every pixel outside the rectangles changed after `uniformSince` has this value, so
  // that filling the whole bitmap with it again needs to fill only those.
  std::optional<std::uint32_t> uniform;
  std::uint64_t uniformSince = 0;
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

// What a DC draws on: its window's client area or its selected bitmap.
struct Surface {
  PixelBuffer* pixels = nullptr;  // nullptr when there are none to use
  gdi::WindowFramebuffer* window = nullptr;
  Bitmap* bitmap = nullptr;
  HBITMAP bitmapHandle = 0;
};

Surface SurfaceOf(const DeviceContext& dc) {
  Surface surface;
  if (dc.window != nullptr) {
    surface.window = dc.window;
    surface.pixels = &dc.window->pixels;
  } else if (Bitmap* bitmap = Table().Find<Bitmap>(dc.selected)) {
    surface.bitmap = bitmap;
    surface.bitmapHandle = dc.selected;
    surface.pixels = &bitmap->pixels;
  }
  if (!Usable(surface.pixels)) surface.pixels = nullptr;
  return surface;
}

// The surface of a DC; no pixels for a stale handle.
Surface SurfaceOf(HDC hdc) {
  const DeviceContext* dc = Table().Find<DeviceContext>(hdc);
  return dc == nullptr ? Surface{} : SurfaceOf(*dc);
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
  bitmap.uniform = 0;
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

namespace {

// The rectangle of a clipped span pair; empty when either span is.
PixelRect RectOf(const Span& xs, const Span& ys) {
  if (xs.begin >= xs.end || ys.begin >= ys.end) return {};
  return {static_cast<int>(xs.begin), static_cast<int>(ys.begin), static_cast<int>(xs.end),
          static_cast<int>(ys.end)};
}

// The changed rectangles to redo one by one; nothing when they cover so much of the
// buffer that one pass over all of it costs less. A rectangle drawn twice in a row, as a
// sprite's mask and then its image, is redone once.
std::optional<std::vector<PixelRect>> WorthRedoing(std::span<const PixelRect> changed, const PixelBuffer& pixels) {
  std::vector<PixelRect> rects;
  long long area = 0;
  const long long whole = static_cast<long long>(pixels.width) * pixels.height;
  for (const PixelRect& rect : changed) {
    if (!rects.empty() && rects.back() == rect) continue;
    area += static_cast<long long>(rect.right - rect.left) * (rect.bottom - rect.top);
    if (2 * area >= whole) return std::nullopt;
    rects.push_back(rect);
  }
  return rects;
}

bool CoversAll(const PixelRect& rect, const PixelBuffer& pixels) {
  return rect == PixelRect{0, 0, pixels.width, pixels.height};
}

// Does to all of `dest` what `redo` does to a rectangle of it. When `dest` already had it
// done after version `since` of `source` (known), only the rectangles changed in `source`
// since are redone, unless so many changed that one pass over all of `dest` costs less.
template <typename Redo>
void RedoWhole(PixelBuffer& dest, const PixelBuffer& source, std::optional<std::uint64_t> since, Redo redo) {
  std::optional<std::vector<PixelRect>> rects;
  if (since) {
    if (const auto changed = source.changes.Since(*since)) rects = WorthRedoing(*changed, dest);
  }
  if (!rects) {
    redo(PixelRect{0, 0, dest.width, dest.height});
    dest.changes.AddAll();
    return;
  }
  for (const PixelRect& rect : *rects) {
    redo(rect);
    dest.changes.Add(rect);
  }
}

// Fills a whole bitmap with one value. When the bitmap already holds that value outside
// the rectangles changed since, as the back buffer does after a frame of sprites on a
// cleared ground, only those are filled.
void FillWholeBitmap(Bitmap& bitmap, std::uint32_t pixel) {
  PixelBuffer& pixels = bitmap.pixels;
  const auto since = bitmap.uniform == pixel ? std::optional(bitmap.uniformSince) : std::nullopt;
  RedoWhole(pixels, pixels, since, [&](const PixelRect& rect) { gdi::detail::FillRect(pixels, rect, pixel); });
  bitmap.uniform = pixel;
  bitmap.uniformSince = pixels.changes.Version();
}

}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, std::uint32_t rop) {
  // The operation is the byte in bits 16 to 23; without brushes we know the ones that
  // need none: black, white, invert and leave.
  const std::uint32_t operation = (rop >> 16) & 0xFFu;
  if (operation != 0x00 && operation != 0xFF && operation != 0x55 && operation != 0xAA) return 0;
  const Surface surface = SurfaceOf(hdc);
  if (surface.pixels == nullptr) return 0;
  PixelBuffer& dest = *surface.pixels;
  const PixelRect rect = gdi::detail::ClippedRect(dest, x, y, width, height);
  if (operation == 0xAA || rect.Empty()) return 1;
  if (operation == 0x55) {
    for (int row = rect.top; row < rect.bottom; ++row) {
      std::uint32_t* line = dest.pixels.data() + static_cast<std::ptrdiff_t>(row) * dest.width;
      for (std::uint32_t* p = line + rect.left; p < line + rect.right; ++p) *p = ~*p & 0xFFFFFFu;
    }
    gdi::detail::NoteChange(dest, surface.window, rect);
    return 1;
  }
  const std::uint32_t pixel = operation == 0x00 ? 0x000000u : 0xFFFFFFu;
  if (surface.bitmap != nullptr && CoversAll(rect, dest)) {
    FillWholeBitmap(*surface.bitmap, pixel);
    return 1;
  }
  gdi::detail::FillRect(dest, rect, pixel);
  gdi::detail::NoteChange(dest, surface.window, rect);
  return 1;
}

namespace {
// The rows never overlap (a copy within one row of a bitmap goes through a staging row),
// which lets the compiler vectorise the loop.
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
  const Surface source = SurfaceOf(src);
  const PixelBuffer* from = source.pixels;
  if (from == nullptr) return 0;
  const Surface target = SurfaceOf(dest);
  PixelBuffer* to = target.pixels;
  if (to == nullptr) return 0;
  // Clip to the destination, then to the source mapped into destination coordinates:
  // what lies outside the source leaves the destination as it was.
  const long long dx = static_cast<long long>(x) - srcX;
  const long long dy = static_cast<long long>(y) - srcY;
  Span xs = Clip({x, static_cast<long long>(x) + width}, to->width);
  Span ys = Clip({y, static_cast<long long>(y) + height}, to->height);
  xs = {std::max(xs.begin, dx), std::min(xs.end, dx + from->width)};
  ys = {std::max(ys.begin, dy), std::min(ys.end, dy + from->height)};
  const PixelRect rect = RectOf(xs, ys);
  if (rect.Empty()) return 1;
  const auto combine = [&](const PixelRect& r) {
    CombineRows(to->pixels.data() + static_cast<std::ptrdiff_t>(r.top) * to->width + r.left, to->width,
                from->pixels.data() + (r.top - dy) * from->width + (r.left - dx), from->width, r.right - r.left,
                r.bottom - r.top, rop);
  };

  // A window taking a whole bitmap of its own size, as the game shows each frame: when it
  // took the same bitmap last, only what changed in the bitmap since is copied again.
  if (rop == SRCCOPY && target.window != nullptr && source.bitmap != nullptr && dx == 0 && dy == 0 &&
      CoversAll(rect, *to) && CoversAll(rect, *from)) {
    gdi::WindowFramebuffer& window = *target.window;
    const auto since = window.mirrorOf == source.bitmapHandle ? std::optional(window.mirrorVersion) : std::nullopt;
    RedoWhole(*to, *from, since, combine);
    window.mirrorOf = source.bitmapHandle;
    window.mirrorVersion = from->changes.Version();
    return 1;
  }

  // A copy within one bitmap reads every source pixel as it was before the copy, as if
  // through a copy of the source: rows taken from above are done bottom up, and a row
  // taken from its own row goes through a staging row.
  const long long cols = xs.end - xs.begin;
  if (from == to && dy > 0) {
    const long long last = ys.end - 1;
    CombineRows(to->pixels.data() + last * to->width + xs.begin, -to->width,
                from->pixels.data() + (last - dy) * from->width + (xs.begin - dx), -from->width, cols,
                ys.end - ys.begin, rop);
  } else if (from == to && dy == 0) {
    std::vector<std::uint32_t> staging(static_cast<std::size_t>(cols));
    for (long long r = ys.begin; r < ys.end; ++r) {
      const std::uint32_t* in = from->pixels.data() + r * from->width + (xs.begin - dx);
      std::copy(in, in + cols, staging.begin());
      CombineRows(to->pixels.data() + r * to->width + xs.begin, 0, staging.data(), 0, cols, 1, rop);
    }
  } else {
    combine(rect);
  }
  gdi::detail::NoteChange(*to, target.window, rect);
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
  const Surface surface = dc == nullptr ? Surface{} : SurfaceOf(*dc);
  if (surface.pixels == nullptr) return std::nullopt;
  return TextTarget{surface.pixels, surface.window, dc->bkMode, dc->textColor, dc->bkColor};
}

PixelRect ClippedRect(const PixelBuffer& dest, int x, int y, int width, int height) {
  return RectOf(Clip({x, static_cast<long long>(x) + width}, dest.width),
                Clip({y, static_cast<long long>(y) + height}, dest.height));
}

void FillRect(PixelBuffer& dest, const PixelRect& rect, std::uint32_t pixel) {
  for (int row = rect.top; row < rect.bottom; ++row) {
    std::uint32_t* line = dest.pixels.data() + static_cast<std::ptrdiff_t>(row) * dest.width;
    std::fill(line + rect.left, line + rect.right, pixel);
  }
}

void NoteChange(PixelBuffer& pixels, WindowFramebuffer* window, const PixelRect& rect) {
  pixels.changes.Add(rect);
  if (window != nullptr) window->mirrorOf = 0;
}

}  // namespace detail
}  // namespace gdi
