#include "platform/gdi/FontLookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const std::string kVlGothic = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font configuration that knows only the given font files, in force while this lives.
class OnlyTheseFonts {
 public:
  explicit OnlyTheseFonts(const std::vector<std::string>& files) {
    fs::create_directory(folder_.Path() / "fonts");
    for (const std::string& file : files) {
      fs::create_symlink(file, folder_.Path() / "fonts" / fs::path(file).filename());
    }
    std::ofstream(folder_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n"
                                          << "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                          << "<fontconfig>\n"
                                          << "  <dir>" << (folder_ / "fonts") << "</dir>\n"
                                          << "  <cachedir>" << (folder_ / "cache") << "</cachedir>\n"
                                          << "</fontconfig>\n";
    if (const char* saved = std::getenv("FONTCONFIG_FILE")) saved_ = saved;
    setenv("FONTCONFIG_FILE", (folder_ / "fonts.conf").c_str(), 1);
  }
  ~OnlyTheseFonts() {
    if (saved_) setenv("FONTCONFIG_FILE", saved_->c_str(), 1);
    else unsetenv("FONTCONFIG_FILE");
  }
  OnlyTheseFonts(const OnlyTheseFonts&) = delete;
  OnlyTheseFonts& operator=(const OnlyTheseFonts&) = delete;

 private:
  testsupport::ScratchFolder folder_;
  std::optional<std::string> saved_;
};

struct LookupCase {
  const char* name;
  std::vector<std::string> installed;
  std::string file;  // the chosen font's file name; empty for none
  bool covers;
  std::string said;  // the start of what goes to stderr; empty for nothing
};

TEST(FontLookup, FindsAFontForTheScoreLineByName) {
  for (const std::string& file : {kIpaGothic, kVlGothic, kDejaVuSans}) {
    ASSERT_TRUE(fs::exists(file)) << file << " is missing: run scripts/install-deps.sh";
  }
  const LookupCase cases[] = {
      {"IPA Gothic first", {kVlGothic, kDejaVuSans, kIpaGothic}, "ipag.ttf", true, ""},
      {"IPA Gothic hidden, another Japanese font", {kDejaVuSans, kVlGothic}, "VL-Gothic-Regular.ttf", true, ""},
      {"no Japanese font", {kDejaVuSans}, "DejaVuSans.ttf", false,
       "Kestrova: no font has every character of the score line; drawing with DejaVu Sans"},
      {"no font at all", {}, "", false,
       "Kestrova: no font found; the score line and the level banner will be missing\n"},
  };
  for (const LookupCase& c : cases) {
    OnlyTheseFonts fonts(c.installed);
    const FontChoice choice = FindTextFont();
    EXPECT_EQ(fs::path(choice.path).filename().string(), c.file) << c.name;
    EXPECT_EQ(choice.coversText, c.covers) << c.name;

    testing::internal::CaptureStderr();
    EXPECT_EQ(TextFontPath(), choice.path) << c.name;
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.said.empty()) {
      EXPECT_EQ(said, "") << c.name;
    } else {
      EXPECT_EQ(said.rfind(c.said, 0), 0u) << c.name << ": " << said;
    }
  }
}

}  // namespace
