#pragma once
// The font of the score line and the level banner, found by name through the desktop's
// font lookup (fontconfig) rather than at one package's file path.
#include <string>

struct FontChoice {
  std::string path;    // the font file; empty when there is no font at all
  std::string family;  // its first family name
  bool coversText = false;  // it has every character the game draws
};

// IPA Gothic when it is there, else the first Japanese-capable sans-serif in the desktop's
// order that has every character of the score line and the banner, else the font that
// has the most of them. Reads the configuration fresh (FONTCONFIG_FILE included).
FontChoice FindTextFont();

// FindTextFont's path, after saying on stderr when the text will be drawn in part or not
// at all.
std::string TextFontPath();
