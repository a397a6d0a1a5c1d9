/*
 * Tests TextOutA drawing of ANSI code page text into memory DCs, judging where the ink landed from
 * a Box of the pixels that differ from the fill. The tests cover text colour, background mode,
 * byte counts, clipping, bad input, missing and switched fonts, and the reuse of strings shaped
 * before. A last test composes a whole game frame, writes it as a BMP file and reads it back
 * through LoadPicture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GdiTestSupport.h"
#include "ScratchFolder.h"
#include "platform/runtime/CodePage.h"
#include "platform/gdi/Gdi.h"
#include "platform/forms/Picture.h"
#include "platform/runtime/Runtime.h"

namespace {

using testsupport::Canvas;

// The font file the tests go back to after pointing SetTextFont elsewhere.
constexpr const char* kFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Builds the score line and converts it to the ANSI code page bytes TextOutA takes. With score 42
// and armour 20 it is 19 bytes, as the next test checks.
std::string ScoreLine(int score, int armour) {
  return ToAnsiCodePage(Format(score, " 得点 0000 ") + " 装甲 " + std::to_string(armour));
}

struct Box {
  // An empty box starts with left and top large and right and bottom at -1, so the first changed
  // pixel sets all four. count is the number of changed pixels.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  int count = 0;
};

// Where a canvas differs from its fill.
Box Changed(const Canvas& canvas, std::uint32_t fill) {
  Box box;
  const PixelBuffer& p = canvas.pixels();
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (p.At(x, y) == fill) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
             std::max(box.bottom, y), box.count + 1};
    }
  }
  return box;
}

TEST(GdiTextOut, ScoreLineIsNineteenBytes) {
  EXPECT_EQ(ScoreLine(42, 20).size(), 19u);
}

TEST(GdiTextOut, TransparentTextChangesOnlyGlyphPixelsToTheTextColour) {
  for (const std::uint32_t ground : {0x000000u, 0x204080u}) {
    SCOPED_TRACE(ground);
    Canvas back(500, 330, ground);
    SetBkMode(back.dc(), TRANSPARENT);
    SetTextColor(back.dc(), 0xFFFFFF);
    const std::string line = ScoreLine(42, 20);
    ASSERT_EQ(TextOutA(back.dc(), 0, 5, line.data(), static_cast<int>(line.size())), 1);
    // Transparent text must leave every pixel either the ground or the text colour, with no
    // blended pixels in between.
    for (std::uint32_t p : back.pixels().pixels) ASSERT_TRUE(p == ground || p == 0xFFFFFF) << p;
    const Box box = Changed(back, ground);
    // 15 characters on one line about 16 pixels high, starting at (0, 5).
    EXPECT_GT(box.count, 150);
    EXPECT_GE(box.top, 5);
    EXPECT_LE(box.bottom, 5 + 17);
    EXPECT_GE(box.bottom - box.top, 10);
    EXPECT_GT(box.right, 100);
    EXPECT_LT(box.right, 250);
  }
}

TEST(GdiTextOut, DifferentCharactersDrawDifferentShapes) {
  // Each of the six characters must draw more than 8 pixels, and no two may draw the same pattern.
  const std::string characters[] = {ToAnsiCodePage("得"), ToAnsiCodePage("点"), ToAnsiCodePage("装"), ToAnsiCodePage("甲"),
                                    "0", "8"};
  std::vector<std::vector<std::uint32_t>> shapes;
  for (const auto& c : characters) {
    Canvas canvas(20, 20, 0);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), 0xFFFFFF);
    ASSERT_EQ(TextOutA(canvas.dc(), 0, 0, c.data(), static_cast<int>(c.size())), 1);
    EXPECT_GT(Changed(canvas, 0).count, 8) << c;
    shapes.push_back(canvas.pixels().pixels);
  }
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    for (std::size_t j = i + 1; j < shapes.size(); ++j) EXPECT_NE(shapes[i], shapes[j]) << i << j;
  }
}

TEST(GdiTextOut, DrawsOnlyCountBytesOfALongerString) {
  // What the count cuts off must not show: each drawing equals the drawing of its prefix.
  struct Case { std::string bytes; int count; };
  // Each case draws the string cut to count, its prefix alone, and the whole string. The first two
  // drawings must match, and both must differ from the third. The second case cuts its
  // two-character string after 2 bytes.
  const Case cases[] = {{"A8B", 1}, {ToAnsiCodePage("得点"), 2}, {ScoreLine(42, 20) + "99", 19}};
  const auto draw = [](const std::string& bytes, int count) {
    Canvas canvas(200, 24, 0);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), 0xFFFFFF);
    EXPECT_EQ(TextOutA(canvas.dc(), 0, 0, bytes.data(), count), 1);
    return canvas.pixels().pixels;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const std::string prefix = c.bytes.substr(0, static_cast<std::size_t>(c.count));
    const auto cut = draw(c.bytes, c.count);
    EXPECT_EQ(cut, draw(prefix, static_cast<int>(prefix.size())));
    EXPECT_NE(cut, draw(c.bytes, static_cast<int>(c.bytes.size())));
  }
}

TEST(GdiTextOut, OpaqueModeFillsTheTextBoxWithTheBackgroundColour) {
  Canvas canvas(60, 30, 0x123456);  // default DC: opaque, black text on white
  ASSERT_EQ(TextOutA(canvas.dc(), 2, 3, "AB", 2), 1);
  const Box box = Changed(canvas, 0x123456);
  // The opaque box must start exactly at the text origin (2,3), be 14 to 20 rows high, and hold
  // only background and ink.
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 3);
  EXPECT_GE(box.bottom - box.top + 1, 14);
  EXPECT_LE(box.bottom - box.top + 1, 20);
  int ink = 0;
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x) {
      const std::uint32_t p = canvas.At(x, y);
      ASSERT_TRUE(p == 0xFFFFFF || p == 0x000000) << x << "," << y;
      ink += p == 0;
    }
  }
  EXPECT_GT(ink, 10);
}

TEST(GdiTextOut, ClipsAtTheEdgesAndToleratesBadInput) {
  Canvas canvas(10, 10, 0);
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), 0x0000FF);  // red as COLORREF
  const std::string line = ScoreLine(9999, 255);
  // The text starts 30 pixels left and 4 pixels above the 10x10 canvas, so only the clipped parts
  // land. The COLORREF 0x0000FF keeps red in its low byte, and the pixel it gives is 0xFF0000.
  EXPECT_EQ(TextOutA(canvas.dc(), -30, -4, line.data(), static_cast<int>(line.size())), 1);
  for (std::uint32_t p : canvas.pixels().pixels) EXPECT_TRUE(p == 0 || p == 0xFF0000) << p;
  const char invalid[] = {'\x81', '\x7F', '\xFF', 'A', '\x82'};  // no such CP932 characters
  EXPECT_EQ(TextOutA(canvas.dc(), 0, 0, invalid, 5), 1);
  // A negative count or a null string fails with 0, while an empty string succeeds with nothing to
  // draw.
  EXPECT_EQ(TextOutA(canvas.dc(), 0, 0, "A", -1), 0);
  EXPECT_EQ(TextOutA(canvas.dc(), 0, 0, nullptr, 3), 0);
  EXPECT_EQ(TextOutA(canvas.dc(), 0, 0, "", 0), 1);
}

TEST(GdiTextOut, MissingFontDrawsNothingAndFails) {
  Canvas canvas(40, 20, 0);
  // While the path is missing, TextOutA fails and draws nothing. kFont is restored before the
  // checks, so later tests use the usual font even if an expectation fails.
  gdi::SetTextFont("/nonexistent/font.ttf");
  EXPECT_EQ(TextOutA(canvas.dc(), 0, 0, "AB", 2), 0);
  gdi::SetTextFont(kFont);
  EXPECT_EQ(Changed(canvas, 0).count, 0);
  EXPECT_EQ(TextOutA(canvas.dc(), 0, 0, "AB", 2), 1);
}

// Strings drawn again come out exactly as when first shaped, in whatever colour, mode
// and place, also after many other strings, and a changed string is not taken for one
// of the same length drawn before.
TEST(GdiTextOut, RepeatedAndChangedStringsDrawAsWhenFirstShaped) {
  struct Draw {
    std::string bytes;
    COLORREF color;
    int mode;
    int x, y;
  };
  const auto draw = [](const Draw& d) {
    Canvas canvas(240, 30, 0x204080);
    SetBkMode(canvas.dc(), d.mode);
    SetTextColor(canvas.dc(), d.color);
    EXPECT_EQ(TextOutA(canvas.dc(), d.x, d.y, d.bytes.data(), static_cast<int>(d.bytes.size())), 1);
    return canvas.pixels().pixels;
  };
  std::vector<Draw> draws = {
      {ScoreLine(42, 20), 0xFFFFFF, TRANSPARENT, 0, 5},
      {ScoreLine(42, 20), 0xFFFFFF, TRANSPARENT, 0, 5},
      {ScoreLine(42, 20), 0x0000FF, OPAQUE, 3, 2},
      {ScoreLine(43, 20), 0xFFFFFF, TRANSPARENT, 0, 5},
      {ScoreLine(42, 20), 0x00FF00, TRANSPARENT, -17, -6},
      {ScoreLine(42, 20), 0xFFFFFF, TRANSPARENT, 200, 20},
  };
  // Forty more score lines come between the first drawing and its repeat, so a kept shape must
  // outlast many others and still be found.
  for (int score = 0; score < 40; ++score) draws.push_back({ScoreLine(score, 19), 0xFFFFFF, TRANSPARENT, 0, 5});
  draws.push_back(draws.front());
  draws.push_back({"Level 2", 0xFFFFFF, TRANSPARENT, 28, 8});

  std::vector<std::vector<std::uint32_t>> firstShaped;
  for (const Draw& d : draws) {
    // Resetting the font before each first drawing makes firstShaped hold shapes made from
    // scratch. The second pass draws with whatever the font has kept.
    gdi::SetTextFont(kFont);  // a fresh font keeps no shapes
    firstShaped.push_back(draw(d));
  }
  for (std::size_t i = 0; i < draws.size(); ++i) {
    ASSERT_EQ(draw(draws[i]), firstShaped[i]) << i;
  }
  // The lines for scores 42 and 43 have the same length but must still draw differently.
  EXPECT_NE(firstShaped[0], firstShaped[3]);
}

TEST(GdiTextOut, AnotherFontShapesTheSameStringAnew) {
  const auto draw = [] {
    Canvas canvas(80, 24, 0);
    EXPECT_EQ(TextOutA(canvas.dc(), 0, 0, "Level 2", 7), 1);
    return canvas.pixels().pixels;
  };
  const auto inGothic = draw();
  // The same string drawn in another font must differ, and going back to kFont must reproduce the
  // first drawing exactly.
  gdi::SetTextFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  const auto inDejaVu = draw();
  gdi::SetTextFont(kFont);
  EXPECT_NE(inDejaVu, inGothic);
  EXPECT_EQ(draw(), inGothic);
}

// A whole frame as the game composes it, written to a file and read back.
TEST(GdiFrame, ComposedFrameRoundTripsThroughABmpFile) {
  // A small sheet in the game's layout: a 32-pixel ship at kind 64, a 16-pixel shot at 96.
  PixelBuffer sheet = testsupport::Filled(128, 192, 0xFFFFFF);
  // Writes one sheet pixel into rows 128 pixels wide.
  auto put = [&](int x, int y, std::uint32_t p) { sheet.pixels[static_cast<std::size_t>(y) * 128 + x] = p; };
  // Rows 96 to 191 are the mask band, made black everywhere first.
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 128; ++x) put(x, 96 + y, 0);
  }
  for (int y = 4; y < 28; ++y) {
    // The ship narrows toward its top and bottom: the start column is 64 + |y - 16| / 2, so row 4
    // starts at 70 and row 16 at 64. Columns past 84 take the second colour.
    for (int x = 64 + (y < 16 ? 16 - y : y - 16) / 2; x < 92; ++x) {
      put(x, y, x > 84 ? 0xFFD000 : 0x2060FF);
      put(x, 96 + y, 0xFFFFFF);
    }
  }
  for (int y = 6; y < 10; ++y) {
    for (int x = 98; x < 110; ++x) {
      put(x, y, 0xFF4040);
      put(x, 96 + y, 0xFFFFFF);
    }
  }
  Canvas sprites(std::move(sheet));
  Canvas back(500, 330, 0x808080);
  // Raster value 1 fills the back buffer black before the sprites go on.
  PatBlt(back.dc(), 0, 0, 500, 330, 1);
  // Each entity is kind, x and y, where kind is the sheet column at which its picture and mask
  // start.
  const int entities[][3] = {{64, 0, 200}, {96, 60, 210}, {96, 140, 210}, {64, 480, 310}};
  for (const auto& [kind, x, y] : entities) {
    const int size = kind == 64 ? 32 : 16;
    BitBlt(back.dc(), x, y, size, size, sprites.dc(), kind, 96, SRCPAINT);
    BitBlt(back.dc(), x, y, size, size, sprites.dc(), kind, 0, SRCAND);
  }
  SetBkMode(back.dc(), TRANSPARENT);
  SetTextColor(back.dc(), 0xFFFFFF);
  const std::string line = ScoreLine(42, 20);
  ASSERT_EQ(TextOutA(back.dc(), 0, 5, line.data(), static_cast<int>(line.size())), 1);

  EXPECT_EQ(back.At(20, 216), 0x2060FFu);   // the ship's body
  EXPECT_EQ(back.At(64, 200), 0x000000u);   // around it, the black playfield
  EXPECT_EQ(back.At(64, 217), 0xFF4040u);  // a shot
  // The ship at (480,310) runs past the 500x330 canvas. Pixel (499,329) comes from sheet pixel
  // (83,19), and row 19 starts at column 65, so the pixel is in the body.
  EXPECT_EQ(back.At(499, 329), 0x2060FFu);  // the clipped ship in the corner

  const testsupport::ScratchFolder folder;
  const std::string file = folder / "composed-frame.bmp";
  testsupport::WriteBmp(back.pixels(), file);
  // The pixels loaded back must equal the composed frame exactly, so EncodeBmp's byte order and
  // row flip must match what LoadPicture reads.
  const PictureRef picture = LoadPicture(file);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(gdi::BitmapPixels(picture->Handle())->pixels, back.pixels().pixels);
}

}  // namespace
