// TextOutA. This is the one file outside src/platform/sdl that includes SDL: the glyphs
// come from SDL2_ttf, with no window or SDL subsystem involved.
#include <SDL_ttf.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Gdi.h"
#include "platform/GdiDetail.h"

namespace {

// IPA Gothic at this size has a line about 16 pixels high, like a desktop's default font.
constexpr int kPointSize = 16;
constexpr const char* kDefaultFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
// The glyph shapes are drawn without blending, as a raster font would: a pixel takes the
// text colour when the glyph covers at least half of it and is left alone otherwise.
constexpr std::uint32_t kCoverageThreshold = 128;

// The font, opened on first use and closed at exit.
class TextResources {
 public:
  ~TextResources() {
    CloseFont();
    if (ttfStarted_) TTF_Quit();
  }

  void SetFontPath(std::string path) {
    CloseFont();
    path_ = std::move(path);
    fontFailed_ = false;
  }

  TTF_Font* Font() {
    if (font_ != nullptr || fontFailed_) return font_;
    if (!ttfStarted_) ttfStarted_ = TTF_Init() == 0;
    if (ttfStarted_) font_ = TTF_OpenFont(path_.c_str(), kPointSize);
    fontFailed_ = font_ == nullptr;  // don't retry a missing font on every call
    return font_;
  }

 private:
  void CloseFont() {
    if (font_ != nullptr) TTF_CloseFont(font_);
    font_ = nullptr;
  }

  std::string path_ = kDefaultFont;
  TTF_Font* font_ = nullptr;
  bool fontFailed_ = false;
  bool ttfStarted_ = false;
};

TextResources& Resources() {
  static TextResources resources;
  return resources;
}

void Fill(PixelBuffer& dest, int x, int y, int width, int height, std::uint32_t pixel) {
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, dest.width));
  const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, dest.height));
  for (int row = y0; row < y1; ++row) {
    std::fill_n(dest.pixels.begin() + static_cast<std::ptrdiff_t>(row) * dest.width + x0,
                std::max(x1 - x0, 0), pixel);
  }
}

}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, const char* bytes, int count) {
  const std::optional<gdi::detail::TextTarget> target = gdi::detail::TextTargetOf(hdc);
  if (!target || count < 0 || (bytes == nullptr && count > 0)) return 0;
  if (count == 0) return 1;
  TTF_Font* font = Resources().Font();
  if (font == nullptr) return 0;
  const std::string text = FromAnsiCodePage(std::string_view(bytes, static_cast<std::size_t>(count)));
  if (text.empty()) return 0;

  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
  if (glyphs == nullptr) return 0;
  if (target->window != nullptr) target->window->drawn = true;
  PixelBuffer& dest = *target->pixels;
  if (target->bkMode == OPAQUE) {
    Fill(dest, x, y, glyphs->w, glyphs->h, gdi::detail::ColorToPixel(target->bkColor));
  }
  const std::uint32_t ink = gdi::detail::ColorToPixel(target->textColor);
  const SDL_PixelFormat* format = glyphs->format;
  for (int row = 0; row < glyphs->h; ++row) {
    const long long destY = static_cast<long long>(y) + row;
    if (destY < 0 || destY >= dest.height) continue;
    const auto* line = reinterpret_cast<const std::uint32_t*>(
        static_cast<const std::uint8_t*>(glyphs->pixels) + static_cast<std::ptrdiff_t>(row) * glyphs->pitch);
    for (int col = 0; col < glyphs->w; ++col) {
      const long long destX = static_cast<long long>(x) + col;
      if (destX < 0 || destX >= dest.width) continue;
      const std::uint32_t alpha = (line[col] & format->Amask) >> format->Ashift;
      if (alpha >= kCoverageThreshold) {
        dest.pixels[static_cast<std::size_t>(destY * dest.width + destX)] = ink;
      }
    }
  }
  SDL_FreeSurface(glyphs);
  return 1;
}

void gdi::SetTextFont(const std::string& path) { Resources().SetFontPath(path); }
