#pragma once
// The font of the score line and the level banner, found by name through the desktop's
// font lookup (fontconfig) rather than at one package's file path.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct FontChoice {
  std::string path;    // the font file
  std::string family;  // its first family name
  bool coversText = false;  // it has every character the game draws
};

// The fonts to draw with, best first: IPA Gothic when it is there, then the Japanese-capable
// sans-serifs in the desktop's order that have every character of the score line and the
// banner, then the others by how many of those characters they have. Reads the
// configuration fresh (FONTCONFIG_FILE included). Each is a candidate, not a promise: a
// stale cache of the desktop's may name a file that no longer opens.
std::vector<FontChoice> FindTextFonts();

// Says on stderr which font draws when it is not the first candidate or lacks characters
// of the text, and when there is none: `drawing` is the index of the candidate that
// opened, nothing when none did.
void SayWhichFontDraws(const std::vector<FontChoice>& candidates, std::optional<std::size_t> drawing);
