/*
 * Checks how the text font for the score line is chosen and what gets reported about it.
 * OnlyTheseFonts points fontconfig at a scratch configuration holding chosen files. FindTextFonts
 * ranks what it finds there, and SayWhichFontDraws writes to stderr when the best candidate lacks
 * characters or nothing was found. The second test breaks the top-ranked file after the font cache
 * has recorded it. It then checks that a draw falls back to the next font, or draws nothing, that
 * it reports this once, and that it never waits on the file.
 */
#include "platform/gdi/FontLookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "Fifo.h"
#include "GdiTestSupport.h"
#include "ScratchFolder.h"
#include "platform/gdi/Gdi.h"
#include "platform/runtime/CodePage.h"

namespace {

namespace fs = std::filesystem;

const std::string kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const std::string kVlGothic = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font configuration that knows only the given font files, in force while this lives.
class OnlyTheseFonts {
 public:
  // Each file is linked rather than copied into the fonts folder, so the configuration sees it
  // under its own file name.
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
    // The earlier value is kept so the destructor can put it back, or unset the variable when
    // there was none.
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
  std::vector<std::string> ranked;  // the candidates' file names, best first
  bool covers;                      // the first one has every character
  std::string said;  // the start of what goes to stderr when the first one draws; empty for nothing
};

// What SayWhichFontDraws puts on stderr.
std::string Said(const std::vector<FontChoice>& candidates, std::optional<std::size_t> drawing) {
  testing::internal::CaptureStderr();
  SayWhichFontDraws(candidates, drawing);
  return testing::internal::GetCapturedStderr();
}

TEST(FontLookup, RanksTheFontsForTheScoreLineByName) {
  for (const std::string& file : {kIpaGothic, kVlGothic, kDejaVuSans}) {
    ASSERT_TRUE(fs::exists(file)) << file << " is missing: run scripts/install-deps.sh";
  }
  // Ranking does not follow install order: the IPA Gothic file leads even when installed last, and
  // with it absent the other Japanese font still comes ahead of DejaVu Sans.
  const LookupCase cases[] = {
      {"IPA Gothic first", {kVlGothic, kDejaVuSans, kIpaGothic},
       {"ipag.ttf", "VL-Gothic-Regular.ttf", "DejaVuSans.ttf"}, true, ""},
      {"IPA Gothic hidden, another Japanese font", {kDejaVuSans, kVlGothic},
       {"VL-Gothic-Regular.ttf", "DejaVuSans.ttf"}, true, ""},
      {"no Japanese font", {kDejaVuSans}, {"DejaVuSans.ttf"}, false,
       "Kestrova: no font has every character of the score line; drawing with DejaVu Sans"},
      {"no font at all", {}, {}, false,
       "Kestrova: no font found; the score line and the level banner will be missing\n"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    OnlyTheseFonts fonts(c.installed);
    const std::vector<FontChoice> candidates = FindTextFonts();
    std::vector<std::string> ranked;
    for (const FontChoice& font : candidates) ranked.push_back(fs::path(font.path).filename().string());
    EXPECT_EQ(ranked, c.ranked);
    if (!candidates.empty()) {
      EXPECT_EQ(candidates.front().coversText, c.covers);
    }

    // Index 0 says the best candidate draws; with no candidates there is nothing to name, so
    // nullopt is passed.
    const std::string said = Said(candidates, candidates.empty() ? std::nullopt : std::optional<std::size_t>(0));
    if (c.said.empty()) {
      EXPECT_EQ(said, "");
    } else {
      // rfind at position 0 returns 0 only when said starts with the expected text, so the rest of
      // the message (a path, say) may vary.
      EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    }
  }
}

// The score line as TextOutA draws it, white on black, and whether it drew.
std::pair<bool, std::vector<std::uint32_t>> DrawScoreLine() {
  testsupport::Canvas canvas(200, 24, 0);
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), 0xFFFFFF);
  const std::string line = ToAnsiCodePage(" 得点 0042  装甲 20");
  // Only a return of 1 counts as drawn.
  const bool drew = TextOutA(canvas.dc(), 0, 0, line.data(), static_cast<int>(line.size())) == 1;
  return {drew, canvas.pixels().pixels};
}

// How a font file that the desktop's font cache still names can fail to open.
struct BrokenFontCase {
  const char* name;
  void (*breakIt)(const fs::path& file);
};

// A stale font cache names IPA Gothic, which no longer opens: the next font draws, and
// stderr says once which one; with no other font there, it says that nothing draws.
TEST(FontLookup, AFontThatNoLongerOpensGivesWayToTheNext) {
  const BrokenFontCase cases[] = {
      {"its link dangles", [](const fs::path& file) { fs::remove(file); }},
      {"its file is empty", [](const fs::path& file) { std::ofstream(file, std::ios::trunc).flush(); }},
      {"its file is garbage",
       [](const fs::path& file) { std::ofstream(file, std::ios::trunc) << std::string(4096, 'x'); }},
      {"its file is a FIFO",
       [](const fs::path& file) {
         fs::remove(file);
         ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
       }},
  };
  // Reference pictures are drawn with each font set directly. Requiring them to differ lets a
  // pixel match later show which font drew.
  gdi::SetTextFont(kIpaGothic);
  const auto inIpaGothic = DrawScoreLine();
  gdi::SetTextFont(kVlGothic);
  const auto inVlGothic = DrawScoreLine();
  ASSERT_TRUE(inVlGothic.first);
  ASSERT_NE(inVlGothic.second, inIpaGothic.second);
  for (const BrokenFontCase& c : cases) {
    for (const bool vlGothicThere : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (vlGothicThere ? ", VL Gothic there" : ", nothing else"));
      const testsupport::ScratchFolder store;
      const fs::path ipa = store.Path() / "ipag.ttf";
      // A copy in a scratch folder is what gets broken, never the installed file.
      fs::copy_file(kIpaGothic, ipa);
      std::vector<std::string> installed = {ipa.string()};
      if (vlGothicThere) installed.push_back(kVlGothic);
      OnlyTheseFonts fonts(installed);
      // This first lookup lets fontconfig write its cache into the scratch cachedir. After the
      // file is broken the cache still names it, as the next assert requires.
      ASSERT_EQ(FindTextFonts().size(), installed.size());  // the font cache is written now
      c.breakIt(ipa);
      const std::vector<FontChoice> candidates = FindTextFonts();
      ASSERT_EQ(candidates.size(), installed.size()) << "the font cache should still name the broken font";
      ASSERT_EQ(candidates.front().family, "IPAGothic");

      // Capture begins after this call, so said holds only what the draws print.
      gdi::LookUpTextFont();
      testing::internal::CaptureStderr();
      std::pair<bool, std::vector<std::uint32_t>> drawn;
      // In the FIFO case, opening the font for reading would wait for a writer forever. The
      // watchdog frees the draw after the limit, and returned then comes out false.
      const bool returned = testsupport::ReturnsWithoutAWriter(ipa.string(), [&] { drawn = DrawScoreLine(); });
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(returned) << "the draw waited on the font file";
      if (vlGothicThere) {
        EXPECT_TRUE(drawn.first);
        EXPECT_TRUE(drawn.second == inVlGothic.second) << "drawn in another font than VL Gothic";
        EXPECT_EQ(said, "Kestrova: cannot open the font IPAGothic (" + candidates[0].path +
                            "); drawing with VL Gothic (" + candidates[1].path + ")\n");
      } else {
        EXPECT_FALSE(drawn.first);
        // Nothing drew, so all 200 by 24 pixels keep the canvas's starting 0.
        EXPECT_EQ(drawn.second, std::vector<std::uint32_t>(200 * 24, 0));
        EXPECT_EQ(said, "Kestrova: cannot open any font found, the first being IPAGothic (" + candidates[0].path +
                            "); the score line and the level banner will be missing\n");
      }
      // A second draw must give the same result and pixels and print nothing: the failure is
      // reported once, not on every draw.
      testing::internal::CaptureStderr();
      EXPECT_EQ(DrawScoreLine(), drawn);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once";
    }
  }
  // Called again once every OnlyTheseFonts has restored FONTCONFIG_FILE, so the last lookup runs
  // under the restored configuration.
  gdi::LookUpTextFont();
}

}  // namespace
