// TextOutA. This is the one file outside src/platform/sdl that includes SDL: the glyphs
// come from SDL2_ttf, with no window or SDL subsystem involved.
#include <SDL_ttf.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gdi/FontLookup.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDetail.h"
#include "platform/runtime/CodePage.h"
#include "platform/runtime/FileBytes.h"

namespace {

// IPA Gothic at this size has a line about 16 pixels high, like a desktop's default font.
constexpr int kPointSize = 16;
// The glyph shapes are drawn without blending, as a raster font would: a pixel takes the
// text colour when the glyph covers at least half of it and is left alone otherwise.
constexpr std::uint32_t kCoverageThreshold = 128;

// The font file at path, opened without waiting: a stale font cache may name a FIFO. The
// font keeps the file open and closes it when it is closed.
TTF_Font* OpenFont(const std::string& path) {
  const int fd = OpenOrdinaryFile(path);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    return nullptr;
  }
  SDL_RWops* source = SDL_RWFromFP(file, SDL_TRUE);
  if (source == nullptr) {
    std::fclose(file);
    return nullptr;
  }
  return TTF_OpenFontRW(source, 1, kPointSize);  // closes the source when it fails
}

// Which pixels of a string's box the glyphs cover, whatever the colour.
struct Shape {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> covered;  // row-major, 1 where the text colour goes
};

// The string shaped by the font, or nothing when it has no characters the font can draw.
std::optional<Shape> ShapeText(TTF_Font* font, std::string_view bytes) {
  const std::string text = FromAnsiCodePage(bytes);
  if (text.empty()) return std::nullopt;
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
  if (glyphs == nullptr) return std::nullopt;
  Shape shape{glyphs->w, glyphs->h, std::vector<std::uint8_t>(static_cast<std::size_t>(glyphs->w) * glyphs->h)};
  const SDL_PixelFormat* format = glyphs->format;
  for (int row = 0; row < glyphs->h; ++row) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(glyphs->pixels) + static_cast<std::ptrdiff_t>(row) * glyphs->pitch);
    for (int col = 0; col < glyphs->w; ++col) {
      const std::uint32_t alpha = (line[col] & format->Amask) >> format->Ashift;
      shape.covered[static_cast<std::size_t>(row) * glyphs->w + col] = alpha >= kCoverageThreshold ? 1 : 0;
    }
  }
  SDL_FreeSurface(glyphs);
  return shape;
}

// The shapes of the strings drawn last, by their bytes: the score line is drawn on every
// tick and changes far less often, and shaping it costs far more than drawing it.
class ShapeCache {
 public:
  // The shape of these bytes, now the most recently used; nullptr when not kept.
  const Shape* Find(std::string_view bytes) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.bytes == bytes; });
    if (it == entries_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it);
    return &entries_.front().shape;
  }
  // Keeps a shape, forgetting the least recently used one beyond the capacity.
  const Shape& Add(std::string_view bytes, Shape shape) {
    entries_.push_front({std::string(bytes), std::move(shape)});
    if (entries_.size() > kCapacity) entries_.pop_back();
    return entries_.front().shape;
  }
  void Clear() { entries_.clear(); }

 private:
  static constexpr std::size_t kCapacity = 16;
  struct Entry {
    std::string bytes;
    Shape shape;
  };
  std::list<Entry> entries_;  // most recently used first
};

// The font, opened on first use and closed at exit, and the shapes drawn with it.
class TextResources {
 public:
  ~TextResources() {
    CloseFont();
    if (ttfStarted_) TTF_Quit();
  }

  // The fonts to try in turn at the next use; nothing for those the desktop's
  // configuration offers then.
  void SetCandidates(std::optional<std::vector<FontChoice>> candidates) {
    CloseFont();
    candidates_ = std::move(candidates);
    fontFailed_ = false;
  }

  // The shape of a string in the font; nullptr when the font or the string fails.
  const Shape* ShapeOf(std::string_view bytes) {
    TTF_Font* font = Font();
    if (font == nullptr) return nullptr;
    if (const Shape* kept = shapes_.Find(bytes)) return kept;
    std::optional<Shape> shape = ShapeText(font, bytes);
    return shape ? &shapes_.Add(bytes, std::move(*shape)) : nullptr;
  }

  // The first candidate that opens; what draws, if not the first, is said once.
  TTF_Font* Font() {
    if (font_ != nullptr || fontFailed_) return font_;
    if (!ttfStarted_) ttfStarted_ = TTF_Init() == 0;
    if (!candidates_) candidates_ = FindTextFonts();
    std::optional<std::size_t> opened;
    for (std::size_t i = 0; ttfStarted_ && !opened && i < candidates_->size(); ++i) {
      font_ = OpenFont((*candidates_)[i].path);
      if (font_ != nullptr) opened = i;
    }
    SayWhichFontDraws(*candidates_, opened);
    fontFailed_ = font_ == nullptr;  // don't retry a missing font on every call
    return font_;
  }

 private:
  void CloseFont() {
    if (font_ != nullptr) TTF_CloseFont(font_);
    font_ = nullptr;
    shapes_.Clear();
  }

  std::optional<std::vector<FontChoice>> candidates_;  // nothing until looked up
  TTF_Font* font_ = nullptr;
  bool fontFailed_ = false;
  bool ttfStarted_ = false;
  ShapeCache shapes_;
};

TextResources& Resources() {
  static TextResources resources;
  return resources;
}

}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, const char* bytes, int count) {
  const std::optional<gdi::detail::TextTarget> target = gdi::detail::TextTargetOf(hdc);
  if (!target || count < 0 || (bytes == nullptr && count > 0)) return 0;
  if (count == 0) return 1;
  const Shape* shape = Resources().ShapeOf(std::string_view(bytes, static_cast<std::size_t>(count)));
  if (shape == nullptr) return 0;

  PixelBuffer& dest = *target->pixels;
  const PixelRect box = gdi::detail::ClippedRect(dest, x, y, shape->width, shape->height);
  if (box.Empty()) return 1;
  gdi::detail::NoteChange(dest, target->window, box);
  if (target->bkMode == OPAQUE) gdi::detail::FillRect(dest, box, gdi::detail::ColorToPixel(target->bkColor));
  const std::uint32_t ink = gdi::detail::ColorToPixel(target->textColor);
  const long long col0 = std::max(0LL, -static_cast<long long>(x));
  const long long col1 = std::min<long long>(shape->width, static_cast<long long>(dest.width) - x);
  for (int row = 0; row < shape->height; ++row) {
    const long long destY = static_cast<long long>(y) + row;
    if (destY < 0 || destY >= dest.height) continue;
    const std::uint8_t* covered = shape->covered.data() + static_cast<std::ptrdiff_t>(row) * shape->width;
    std::uint32_t* line = dest.pixels.data() + destY * dest.width;
    for (long long col = col0; col < col1; ++col) {
      if (covered[col] != 0) line[x + col] = ink;
    }
  }
  return 1;
}

void gdi::SetTextFont(const std::string& path) {
  Resources().SetCandidates(std::vector<FontChoice>{{path, std::filesystem::path(path).stem().string(), true}});
}

void gdi::LookUpTextFont() { Resources().SetCandidates(std::nullopt); }
