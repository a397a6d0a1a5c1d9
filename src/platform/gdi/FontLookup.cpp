/*
 * FindTextFonts has fontconfig sort all fonts against a request for the preferred family,
 * sans-serif, Japanese and the drawn characters. It keeps the scalable fonts that have a file and
 * a character set. It ranks them by the preferred family with every character, then by every
 * character, then by how many they have. Unique_ptrs with Freer deleters destroy each fontconfig
 * object on return. SayWhichFontDraws reports the outcome on stderr.
 */
#include "platform/gdi/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

namespace {

// Every character the game draws: the score and armour line (" 得点 0042  装甲 20") and
// the level banner ("Level 3").
constexpr const char* kDrawnCharacters = " 得点装甲Level0123456789";
// The font the game was drawn with first; any other only when it is not there.
constexpr const char* kPreferredFamily = "IPAGothic";

// Wraps a fontconfig destroy function as a deleter, so each handle type is freed with its own.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* object) const { Free(object); }
};
using Config = std::unique_ptr<FcConfig, Freer<FcConfig, FcConfigDestroy>>;
using Pattern = std::unique_ptr<FcPattern, Freer<FcPattern, FcPatternDestroy>>;
using FontSet = std::unique_ptr<FcFontSet, Freer<FcFontSet, FcFontSetDestroy>>;
using CharSet = std::unique_ptr<FcCharSet, Freer<FcCharSet, FcCharSetDestroy>>;

CharSet DrawnCharacters() {
  CharSet set(FcCharSetCreate());
  const auto* next = reinterpret_cast<const FcChar8*>(kDrawnCharacters);
  int left = static_cast<int>(std::strlen(kDrawnCharacters));
  while (left > 0) {
    FcChar32 character = 0;
    const int length = FcUtf8ToUcs4(next, &character, left);
    // A malformed byte ends the decoding early; 'e' appears twice in the string, but the set holds
    // it once.
    if (length <= 0) break;
    FcCharSetAddChar(set.get(), character);
    next += length;
    left -= length;
  }
  return set;
}

// A Japanese sans-serif, IPA Gothic by name, with the characters we draw.
Pattern Request(FcConfig* config, FcCharSet* characters) {
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kPreferredFamily));
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, characters);
  // Configuration substitutions come before the defaults are filled in, and both come before
  // sorting.
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

std::string StringOf(const FcPattern* font, const char* object, int index) {
  FcChar8* value = nullptr;
  // A missing value gives an empty string, which HasFamily takes as the end of the family list.
  if (FcPatternGetString(font, object, index, &value) != FcResultMatch) return {};
  return reinterpret_cast<const char*>(value);
}

bool HasFamily(const FcPattern* font, const std::string& family) {
  for (int i = 0;; ++i) {
    const std::string name = StringOf(font, FC_FAMILY, i);
    if (name.empty()) return false;
    if (name == family) return true;
  }
}

}  // namespace

std::vector<FontChoice> FindTextFonts() {
  const Config config(FcInitLoadConfigAndFonts());
  // Without a configuration there is nothing to rank, and the result is an empty list.
  if (!config) return {};
  const CharSet drawn = DrawnCharacters();
  const Pattern request = Request(config.get(), drawn.get());
  FcResult result = FcResultNoMatch;
  // Untrimmed, FcFontSort lists every font it knows, closest to the request first.
  const FontSet fonts(FcFontSort(config.get(), request.get(), FcFalse, nullptr, &result));
  if (!fonts) return {};

  // Best first: the preferred family with every character, any font with every character,
  // then the most characters; the desktop's order settles ties.
  struct Ranked {
    // Tuples compare element by element and the sort is descending, so {false, true, 20} comes
    // before {false, false, 22}, whatever the counts.
    std::tuple<bool, bool, FcChar32> rank;
    FontChoice font;
  };
  std::vector<Ranked> ranked;
  for (int i = 0; i < fonts->nfont; ++i) {
    const FcPattern* font = fonts->fonts[i];
    FcBool scalable = FcFalse;
    FcCharSet* characters = nullptr;
    const std::string path = StringOf(font, FC_FILE, 0);
    if (path.empty() || FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable ||
        FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch) {
      continue;  // a bitmap font or an entry without a file: nothing we can draw with
    }
    const FcChar32 count = FcCharSetIntersectCount(drawn.get(), characters);
    // FcCharSetCount counts distinct characters, so covers means the font has each of them.
    const bool covers = count == FcCharSetCount(drawn.get());
    // The family only counts for a font that also has every character.
    ranked.push_back({{covers && HasFamily(font, kPreferredFamily), covers, count},
                      {path, StringOf(font, FC_FAMILY, 0), covers}});
  }
  // stable_sort keeps fontconfig's order among fonts of equal rank.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.rank > b.rank; });
  std::vector<FontChoice> choices;
  for (Ranked& r : ranked) choices.push_back(std::move(r.font));
  return choices;
}

void SayWhichFontDraws(const std::vector<FontChoice>& candidates, std::optional<std::size_t> drawing) {
  const auto named = [](const FontChoice& font) { return font.family + " (" + font.path + ")"; };
  std::string said;
  // Nothing is said when the first candidate opened and has every character; a later candidate
  // opening means the first failed.
  if (candidates.empty()) {
    said = "no font found; the score line and the level banner will be missing";
  } else if (!drawing) {
    said = "cannot open any font found, the first being " + named(candidates.front()) +
           "; the score line and the level banner will be missing";
  } else {
    const FontChoice& font = candidates[*drawing];
    if (*drawing > 0) {
      said = "cannot open the font " + named(candidates.front()) + "; drawing with " + named(font);
    } else if (!font.coversText) {
      said = "no font has every character of the score line; drawing with " + named(font);
    }
    // The missing-characters note is added in either branch whenever the drawing font lacks some
    // characters.
    if (!font.coversText) said += ", some characters will be missing (install fonts-ipafont-gothic)";
  }
  if (!said.empty()) std::fprintf(stderr, "Kestrova: %s\n", said.c_str());
}
