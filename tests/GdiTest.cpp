/*
 * Exercises the gdi layer's handle bookkeeping, raster operations, clipping, overlapping copies,
 * window drawing and change tracking, all through its Win32-style calls. Most tests build memory
 * DCs through Canvas, draw with BitBlt, PatBlt or TextOutA, and then read the selected bitmap's
 * pixels back through gdi::BitmapPixels. Handle tests read the live object counts before and
 * after, so every create must be matched by a delete. Window tests point a DC at a
 * WindowFramebuffer and read its pixels, its change versions and its Unshown mark. The frame tests
 * replay the game's fill, sprite and copy sequence, first at random and then with one moving
 * sprite.
 */
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

#include "GdiTestSupport.h"

namespace {

using testsupport::Canvas;
using testsupport::Filled;

TEST(GdiObjects, MemoryDcStartsWithDefaultBitmapWhichFirstSelectionReturns) {
  // The counts are read first and every check is made relative to them, so the test holds however
  // many objects earlier tests left alive.
  const int bitmaps = gdi::LiveBitmapCount();
  const int dcs = gdi::LiveDCCount();
  const HDC dc = CreateCompatibleDC(0);
  ASSERT_NE(dc, 0);
  EXPECT_EQ(gdi::LiveDCCount(), dcs + 1);
  // A fresh memory DC already holds a 1x1 bitmap. The first SelectObject returns that handle, so a
  // caller can select it back before deleting its own bitmap.
  const HBITMAP initial = gdi::SelectedBitmap(dc);
  ASSERT_NE(gdi::BitmapPixels(initial), nullptr);
  EXPECT_EQ(gdi::BitmapPixels(initial)->width, 1);
  EXPECT_EQ(gdi::BitmapPixels(initial)->height, 1);

  const HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 2);
  ASSERT_NE(bitmap, 0);
  EXPECT_EQ(gdi::LiveBitmapCount(), bitmaps + 1);
  EXPECT_EQ(SelectObject(dc, bitmap), initial);
  EXPECT_EQ(gdi::SelectedBitmap(dc), bitmap);

  // A bitmap refuses deletion while it is selected. Only after the initial bitmap is put back does
  // DeleteObject succeed, and a handle succeeds only once.
  EXPECT_EQ(DeleteObject(bitmap), 0) << "a selected bitmap must not go";
  EXPECT_EQ(SelectObject(dc, initial), bitmap);
  EXPECT_EQ(DeleteObject(bitmap), 1);
  EXPECT_EQ(DeleteObject(bitmap), 0) << "deleted once only";
  EXPECT_EQ(DeleteDC(dc), 1);
  EXPECT_EQ(gdi::LiveBitmapCount(), bitmaps);
  EXPECT_EQ(gdi::LiveDCCount(), dcs);
}

// A bitmap held by one DC cannot be selected into a second. Deleting the first DC releases that
// hold without deleting the bitmap, whose pixels stay readable.
TEST(GdiObjects, BitmapSitsInOneDcAtATimeAndSurvivesItsDc) {
  const HDC first = CreateCompatibleDC(0);
  const HDC second = CreateCompatibleDC(0);
  const HBITMAP bitmap = CreateCompatibleBitmap(first, 2, 2);
  ASSERT_NE(SelectObject(first, bitmap), 0);
  EXPECT_EQ(SelectObject(second, bitmap), 0);
  EXPECT_EQ(DeleteDC(first), 1);
  ASSERT_NE(gdi::BitmapPixels(bitmap), nullptr);
  EXPECT_NE(SelectObject(second, bitmap), 0) << "deleting its DC frees the bitmap";
  EXPECT_EQ(DeleteDC(second), 1);
  EXPECT_EQ(DeleteObject(bitmap), 1);
}

// Every entry point is fed zero, extreme integers, a handle that was never made and handles
// already deleted. Each must report failure with its own failure value: 0 for most calls, nullptr
// for BitmapPixels, 0 for SelectedBitmap and 0xFFFFFFFF for SetTextColor.
TEST(GdiObjects, StaleAndUnknownHandlesFailWithoutHarm) {
  const HDC deadDc = CreateCompatibleDC(0);
  DeleteDC(deadDc);
  const HDC liveDc = CreateCompatibleDC(0);
  const HBITMAP deadBitmap = CreateCompatibleBitmap(liveDc, 1, 1);
  DeleteObject(deadBitmap);

  for (const std::int32_t h : {0, -1, 12345678, INT_MAX, INT_MIN, deadDc, deadBitmap}) {
    SCOPED_TRACE(h);
    // A valid bitmap is made for this call, so only the bad DC handle can cause the refusal.
    EXPECT_EQ(SelectObject(h, CreateCompatibleBitmap(liveDc, 1, 1)), 0);
    EXPECT_EQ(SelectObject(liveDc, h), 0);
    EXPECT_EQ(DeleteObject(h), 0);
    EXPECT_EQ(DeleteDC(h), 0);
    EXPECT_EQ(CreateCompatibleBitmap(h, 4, 4), 0);
    EXPECT_EQ(PatBlt(h, 0, 0, 4, 4, 1), 0);
    EXPECT_EQ(BitBlt(h, 0, 0, 1, 1, liveDc, 0, 0, SRCCOPY), 0);
    EXPECT_EQ(BitBlt(liveDc, 0, 0, 1, 1, h, 0, 0, SRCCOPY), 0);
    EXPECT_EQ(SetBkMode(h, TRANSPARENT), 0);
    EXPECT_EQ(SetTextColor(h, 0xFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(TextOutA(h, 0, 0, "A", 1), 0);
    EXPECT_EQ(gdi::BitmapPixels(h), nullptr);
    EXPECT_EQ(gdi::SelectedBitmap(h), 0);
  }
  // A DC handle is no bitmap and a bitmap handle no DC.
  EXPECT_EQ(DeleteObject(liveDc), 0);
  // Handles of one kind are refused by the calls for the other: DeleteDC rejects a bitmap, and
  // CreateCompatibleDC will not take one as its reference.
  const HBITMAP bitmap = CreateCompatibleBitmap(liveDc, 1, 1);
  EXPECT_EQ(DeleteDC(bitmap), 0);
  EXPECT_EQ(CreateCompatibleDC(bitmap), 0);
  DeleteObject(bitmap);
  DeleteDC(liveDc);
}

// Zero or negative sides fail, and so do sizes whose pixel count is too large, such as 100000 x
// 100000 = 10^10 pixels, or INT_MAX by 2.
TEST(GdiObjects, RefusesBitmapsOfNoOrAbsurdSize) {
  const HDC dc = CreateCompatibleDC(0);
  for (const auto& [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {100000, 100000}, {INT_MAX, 2}}) {
    EXPECT_EQ(CreateCompatibleBitmap(dc, w, h), 0) << w << "x" << h;
  }
  // A 2x2 buffer needs 4 pixels but only 3 are given, so creation returns 0.
  EXPECT_EQ(gdi::CreateBitmapFromPixels(PixelBuffer{2, 2, {1, 2, 3}}), 0) << "too few pixels";
  DeleteDC(dc);
}

// One raster operation checked on uniform pixels: dest and src fill their canvases, and expected
// is the one value every covered pixel must take. PatBlt cases leave src at 0 and never read it.
struct RasterCase {
  const char* name;
  std::uint32_t rop;
  std::uint32_t dest;
  std::uint32_t src;
  std::uint32_t expected;
};

// The expected values are bitwise logic on the 0xRRGGBB words, for example 0xF0F0F0 & 0x3C3C3C =
// 0x303030 and 0x0F000F | 0x00F0F0 = 0x0FF0FF. White under AND and black under OR leave the
// destination as it was.
TEST(GdiRaster, BitBltCombinesSourceAndDestination) {
  const RasterCase cases[] = {
      {"copy", SRCCOPY, 0x123456, 0xABCDEF, 0xABCDEF},
      {"and", SRCAND, 0xF0F0F0, 0x3C3C3C, 0x303030},
      {"and white keeps dest", SRCAND, 0x336699, 0xFFFFFF, 0x336699},
      {"or", SRCPAINT, 0x0F000F, 0x00F0F0, 0x0FF0FF},
      {"or black keeps dest", SRCPAINT, 0x336699, 0x000000, 0x336699},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas dest(2, 1, c.dest);
    Canvas src(2, 1, c.src);
    EXPECT_EQ(BitBlt(dest.dc(), 0, 0, 2, 1, src.dc(), 0, 0, c.rop), 1);
    EXPECT_EQ(dest.At(0, 0), c.expected);
    EXPECT_EQ(dest.At(1, 0), c.expected);
  }
  Canvas dest(1, 1, 0x123456);
  Canvas src(1, 1, 0xFFFFFF);
  // An operation outside the supported three returns 0 and leaves the destination pixel untouched.
  EXPECT_EQ(BitBlt(dest.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 0x00660046 /* SRCINVERT */), 0);
  EXPECT_EQ(dest.At(0, 0), 0x123456u);
}

// Only bits 16 to 23 select the fill, which is why 1 acts like BLACKNESS: both have 0 there, while
// 0x00FFFFFF shares 0xFF with WHITENESS. DSTINVERT flips every colour bit, so 0x336699 becomes
// 0xCC9966.
TEST(GdiRaster, PatBltTakesOperationFromBits16To23) {
  const RasterCase cases[] = {
      {"raster value 1 is black", 1, 0x336699, 0, 0x000000},
      {"BLACKNESS", 0x00000042, 0x336699, 0, 0x000000},
      {"WHITENESS", 0x00FF0062, 0x336699, 0, 0xFFFFFF},
      {"DSTINVERT", 0x00550009, 0x336699, 0, 0xCC9966},
      {"low bits are ignored", 0x00FFFFFF, 0x000000, 0, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case fills the whole 3x2 canvas, and every one of its six pixels is checked.
    Canvas canvas(3, 2, c.dest);
    EXPECT_EQ(PatBlt(canvas.dc(), 0, 0, 3, 2, c.rop), 1);
    for (std::uint32_t p : canvas.pixels().pixels) EXPECT_EQ(p, c.expected);
  }
  Canvas canvas(1, 1, 0x336699);
  // An operation that needs a brush is refused with 0, and the pixel keeps its colour.
  EXPECT_EQ(PatBlt(canvas.dc(), 0, 0, 1, 1, 0x00F00021 /* PATCOPY needs a brush */), 0);
  EXPECT_EQ(canvas.At(0, 0), 0x336699u);
}

// Where a copy of a 2x2 source lands on a 4x4 destination: '.' untouched, else the
// source pixel's letter.
struct ClipCase {
  // x, y, w and h are the destination rectangle, and srcX and srcY are the source origin passed to
  // BitBlt.
  int x, y, w, h, srcX, srcY;
  const char* rows[4];
};

// Clipping trims the rectangle to lie inside both bitmaps while keeping each destination pixel
// paired with the same source offset. For the left edge, x = -1 drops the first source column, so
// b and d land in column 0. With a 3x3 request at (1,1) from a source origin of (-1,-1), only
// source pixels (0,0) to (1,1) exist, and they land at (2,2) to (3,3). The INT_MIN and INT_MAX
// cases must draw nothing at all.
TEST(GdiRaster, BitBltClipsAtDestinationAndSourceEdges) {
  const ClipCase cases[] = {
      {-1, 0, 2, 2, 0, 0, {"b...", "d...", "....", "...."}},   // left edge
      {3, 1, 2, 2, 0, 0, {"....", "...a", "...c", "...."}},    // right edge
      {1, -1, 2, 2, 0, 0, {".cd.", "....", "....", "...."}},   // top edge
      {2, 3, 2, 2, 0, 0, {"....", "....", "....", "..ab"}},    // bottom edge
      {-1, -1, 2, 2, 0, 0, {"d...", "....", "....", "...."}},  // both negative
      {3, 3, 2, 2, 0, 0, {"....", "....", "....", "...a"}},    // bottom right corner
      {0, 0, 4, 4, 0, 0, {"ab..", "cd..", "....", "...."}},    // source smaller than asked
      {1, 1, 3, 3, -1, -1, {"....", "....", "..ab", "..cd"}},  // source corner outside
      {0, 0, 2, 2, 1, 1, {"d...", "....", "....", "...."}},    // reaching past the source
      {-5, -5, 2, 2, 0, 0, {"....", "....", "....", "...."}},  // wholly outside
      {INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, {"....", "....", "....", "...."}},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN, {"....", "....", "....", "...."}},
  };
  // The source pixels are 0xA to 0xD, so each letter a to d maps back to its value through want -
  // 'a'.
  const std::uint32_t source[] = {0xA, 0xB, 0xC, 0xD};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " from "
                                      << c.srcX << "," << c.srcY);
    Canvas dest(4, 4, 0x777777);
    Canvas src(PixelBuffer{2, 2, {source[0], source[1], source[2], source[3]}});
    // BitBlt returns 1 even when clipping leaves nothing to copy.
    EXPECT_EQ(BitBlt(dest.dc(), c.x, c.y, c.w, c.h, src.dc(), c.srcX, c.srcY, SRCCOPY), 1);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const char want = c.rows[y][x];
        const std::uint32_t expected = want == '.' ? 0x777777u : source[want - 'a'];
        EXPECT_EQ(dest.At(x, y), expected) << "at " << x << "," << y;
      }
    }
  }
}

// The first fill starts two columns left of the canvas and runs far below it, which leaves columns
// 0 to 1 of rows 1 to 2 black. The second fill starts at INT_MAX and must touch nothing.
TEST(GdiRaster, PatBltClipsAtEveryEdge) {
  Canvas canvas(4, 3, 0xFFFFFF);
  EXPECT_EQ(PatBlt(canvas.dc(), -2, 1, 4, 10, 1), 1);
  EXPECT_EQ(PatBlt(canvas.dc(), INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1), 1);
  const char* rows[] = {"wwww", "bbww", "bbww"};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(canvas.At(x, y), rows[y][x] == 'b' ? 0u : 0xFFFFFFu) << x << "," << y;
    }
  }
}

// A copy within one bitmap reads the source as it was before the copy, whichever way
// the two rectangles overlap. Each pixel of the 3x3 grid is one bit, A to I; for SRCAND
// the grid holds every bit but its own, as a mask does, so that ~X & ~Y = ~(X | Y).
constexpr std::uint32_t A = 1 << 0, B = 1 << 1, C = 1 << 2, D = 1 << 3, E = 1 << 4, F = 1 << 5, G = 1 << 6,
                        H = 1 << 7, I = 1 << 8;
// Gives every one of the nine grid bits except those passed in, so N(A) is 0x1FE. Because N(X) &
// N(Y) equals N(X | Y), the SRCAND results can be written with the same letters as the SRCPAINT
// results.
constexpr std::uint32_t N(std::uint32_t bits) { return 0x1FF & ~bits; }

// direction names how the destination is offset from the source within the single 3x3 bitmap.
struct OverlapCase {
  const char* direction;
  int x, y, w, h, srcX, srcY;
  std::vector<std::uint32_t> copy, paint, mask;  // the grid after SRCCOPY, SRCPAINT, SRCAND
};

// For "down", rows 0 to 1 are copied onto rows 1 to 2. Reading the source as it was gives rows
// ABC, ABC, DEF. Copying top to bottom in place would instead spread ABC into every row. Each
// direction is checked under copy, OR and AND, so the combining operations must also read the old
// source.
TEST(GdiRaster, CopyWithinOneBitmapReadsTheSourceAsItWasBefore) {
  const OverlapCase cases[] = {
      {"down", 0, 1, 3, 2, 0, 0,
       {A, B, C, A, B, C, D, E, F},
       {A, B, C, D | A, E | B, F | C, G | D, H | E, I | F},
       {N(A), N(B), N(C), N(D | A), N(E | B), N(F | C), N(G | D), N(H | E), N(I | F)}},
      {"up", 0, 0, 3, 2, 0, 1,
       {D, E, F, G, H, I, G, H, I},
       {A | D, B | E, C | F, D | G, E | H, F | I, G, H, I},
       {N(A | D), N(B | E), N(C | F), N(D | G), N(E | H), N(F | I), N(G), N(H), N(I)}},
      {"right", 1, 0, 2, 3, 0, 0,
       {A, A, B, D, D, E, G, G, H},
       {A, B | A, C | B, D, E | D, F | E, G, H | G, I | H},
       {N(A), N(B | A), N(C | B), N(D), N(E | D), N(F | E), N(G), N(H | G), N(I | H)}},
      {"left", 0, 0, 2, 3, 1, 0,
       {B, C, C, E, F, F, H, I, I},
       {A | B, B | C, C, D | E, E | F, F, G | H, H | I, I},
       {N(A | B), N(B | C), N(C), N(D | E), N(E | F), N(F), N(G | H), N(H | I), N(I)}},
      {"down and right", 1, 1, 2, 2, 0, 0,
       {A, B, C, D, A, B, G, D, E},
       {A, B, C, D, E | A, F | B, G, H | D, I | E},
       {N(A), N(B), N(C), N(D), N(E | A), N(F | B), N(G), N(H | D), N(I | E)}},
      {"down and left", 0, 1, 2, 2, 1, 0,
       {A, B, C, B, C, F, E, F, I},
       {A, B, C, D | B, E | C, F, G | E, H | F, I},
       {N(A), N(B), N(C), N(D | B), N(E | C), N(F), N(G | E), N(H | F), N(I)}},
      {"up and right", 1, 0, 2, 2, 0, 1,
       {A, D, E, D, G, H, G, H, I},
       {A, B | D, C | E, D, E | G, F | H, G, H, I},
       {N(A), N(B | D), N(C | E), N(D), N(E | G), N(F | H), N(G), N(H), N(I)}},
      {"up and left", 0, 0, 2, 2, 1, 1,
       {E, F, C, H, I, F, G, H, I},
       {A | E, B | F, C, D | H, E | I, F, G, H, I},
       {N(A | E), N(B | F), N(C), N(D | H), N(E | I), N(F), N(G), N(H), N(I)}},
      {"down by two rows", 0, 2, 3, 1, 0, 0,
       {A, B, C, D, E, F, A, B, C},
       {A, B, C, D, E, F, G | A, H | B, I | C},
       {N(A), N(B), N(C), N(D), N(E), N(F), N(G | A), N(H | B), N(I | C)}},
      {"onto itself", 0, 0, 3, 3, 0, 0,
       {A, B, C, D, E, F, G, H, I},
       {A, B, C, D, E, F, G, H, I},
       {N(A), N(B), N(C), N(D), N(E), N(F), N(G), N(H), N(I)}},
  };
  const std::vector<std::uint32_t> grid = {A, B, C, D, E, F, G, H, I};
  std::vector<std::uint32_t> masks;
  // SRCCOPY and SRCPAINT start from the one-bit grid, while SRCAND starts from the masks built by
  // N.
  for (std::uint32_t bit : grid) masks.push_back(N(bit));
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.direction);
    for (const auto& [rop, start, expected] : {std::tuple{SRCCOPY, grid, c.copy}, std::tuple{SRCPAINT, grid, c.paint},
                                               std::tuple{SRCAND, masks, c.mask}}) {
      SCOPED_TRACE(rop);
      // A fresh canvas for each operation keeps the cases from seeing each other's results.
      Canvas canvas(PixelBuffer{3, 3, start});
      EXPECT_EQ(BitBlt(canvas.dc(), c.x, c.y, c.w, c.h, canvas.dc(), c.srcX, c.srcY, rop), 1);
      EXPECT_EQ(canvas.pixels().pixels, expected);
    }
  }
  // A column copied one row down, and a row one pixel right.
  Canvas column(PixelBuffer{1, 4, {1, 2, 3, 4}});
  // In place, a top-down copy would give 1,1,1,1, so 1,1,2,3 shows that the old pixels were read.
  // The row case checks the same rule left to right.
  EXPECT_EQ(BitBlt(column.dc(), 0, 1, 1, 3, column.dc(), 0, 0, SRCCOPY), 1);
  EXPECT_EQ(column.pixels().pixels, (std::vector<std::uint32_t>{1, 1, 2, 3}));
  Canvas row(PixelBuffer{4, 1, {1, 2, 3, 4}});
  EXPECT_EQ(BitBlt(row.dc(), 1, 0, 3, 1, row.dc(), 0, 0, SRCCOPY), 1);
  EXPECT_EQ(row.pixels().pixels, (std::vector<std::uint32_t>{1, 1, 2, 3}));
}

// A sheet of two 2x2 sprites in the game's layout: pictures on white in the top band,
// masks (white where opaque) in the band below.
PixelBuffer TwoSpriteSheet() {
  // W, K, R and G are local 0xRRGGBB colours. The pictures use columns 0 to 1 and 2 to 3 of rows 0
  // to 1, and each sprite's mask sits directly below its picture, in rows 2 to 3.
  constexpr std::uint32_t W = 0xFFFFFF, K = 0x000000, R = 0xFF0000, G = 0x00FF00;
  return PixelBuffer{4, 4, {R, W, G, G,   //
                            W, R, G, W,   //
                            W, K, W, W,   // mask of the first: opaque on the diagonal
                            K, W, W, K}};
}

// OR with the mask turns the opaque pixels white and leaves the rest alone. AND with the picture
// then writes the picture into those white pixels, and keeps the background wherever the picture
// is white. For pixel (1,0), B | K = B and then B & W = B.
TEST(GdiSprites, MaskThenImageShowsSpriteOverAnyBackground) {
  constexpr std::uint32_t B = 0x336699;
  Canvas back(4, 2, B);
  Canvas sheet(TwoSpriteSheet());
  for (int kind : {0, 2}) {
    EXPECT_EQ(BitBlt(back.dc(), kind, 0, 2, 2, sheet.dc(), kind, 2, SRCPAINT), 1);
    EXPECT_EQ(BitBlt(back.dc(), kind, 0, 2, 2, sheet.dc(), kind, 0, SRCAND), 1);
  }
  const std::vector<std::uint32_t> expected = {0xFF0000, B,        0x00FF00, 0x00FF00,
                                               B,        0xFF0000, 0x00FF00, B};
  EXPECT_EQ(back.pixels().pixels, expected);
}

TEST(GdiSprites, SheetSmallerThanNeededLeavesTheRestOfTheSpriteUntouched) {
  constexpr std::uint32_t B = 0x336699;
  Canvas back(500, 330, B);
  // A boss of kind 512 needs columns 512..607 and rows 0..191; this sheet is 540 x 120.
  Canvas sheet(Filled(540, 120, 0xFFFFFF));
  // The sheet is only 540 by 120, so the mask exists only in columns 512 to 539 and rows 96 to
  // 119. That is 28 by 24 pixels, which turn white, while the rest of the 96x96 target keeps B.
  // The following AND reads the all-white rows 0 to 95 and changes nothing.
  EXPECT_EQ(BitBlt(back.dc(), 400, 200, 96, 96, sheet.dc(), 512, 96, SRCPAINT), 1);
  EXPECT_EQ(BitBlt(back.dc(), 400, 200, 96, 96, sheet.dc(), 512, 0, SRCAND), 1);
  for (int y = 200; y < 296; ++y) {
    for (int x = 400; x < 496; ++x) {
      const bool maskInSheet = x - 400 + 512 < 540 && y - 200 + 96 < 120;
      ASSERT_EQ(back.At(x, y), maskInSheet ? 0xFFFFFFu : B) << x << "," << y;
    }
  }
}

// A window DC writes into the WindowFramebuffer it was made from.
TEST(GdiWindowDc, DrawsIntoTheExternalFramebuffer) {
  gdi::WindowFramebuffer framebuffer{Filled(3, 2, 0x111111)};
  const HDC window = gdi::CreateWindowDC(&framebuffer);
  ASSERT_NE(window, 0);
  Canvas back(3, 2, 0xABCDEF);
  EXPECT_EQ(BitBlt(window, 0, 0, 3, 2, back.dc(), 0, 0, SRCCOPY), 1);
  EXPECT_EQ(framebuffer.pixels.pixels, std::vector<std::uint32_t>(6, 0xABCDEF));

  // A bitmap made compatible with the window takes the size asked for, 5x4, not the window's 3x2.
  const HBITMAP compatible = CreateCompatibleBitmap(window, 5, 4);
  ASSERT_NE(compatible, 0);
  EXPECT_EQ(gdi::BitmapPixels(compatible)->width, 5);
  EXPECT_EQ(SelectObject(window, compatible), 0) << "a window DC takes no bitmap";
  EXPECT_EQ(DeleteDC(window), 0) << "window DCs go through ReleaseWindowDC";
  // After ReleaseWindowDC the handle is dead, so the fill fails and the framebuffer keeps the
  // earlier copy.
  gdi::ReleaseWindowDC(window);
  EXPECT_EQ(PatBlt(window, 0, 0, 3, 2, 1), 0);
  EXPECT_EQ(framebuffer.pixels.pixels, std::vector<std::uint32_t>(6, 0xABCDEF));
  DeleteObject(compatible);
}

// Only a call that draws into the window marks it for showing; reading it, setting up
// its DC or a call that fails leaves the mark alone.
TEST(GdiWindowDc, MarksTheWindowDrawnOnlyWhenDrawnInto) {
  gdi::WindowFramebuffer framebuffer{Filled(40, 20, 0x111111)};
  const HDC window = gdi::CreateWindowDC(&framebuffer);
  Canvas other(40, 20, 0x222222);
  // Each case pairs a call with its expected result and with whether it must leave the window
  // marked. SetTextColor's previous colour is turned into a BOOL so that every case shares one
  // signature. A copy that leaves every pixel equal still marks the window.
  const struct {
    const char* call;
    std::function<BOOL()> run;
    BOOL result;
    bool marks;
  } cases[] = {
      {"copy into it", [&] { return BitBlt(window, 0, 0, 4, 4, other.dc(), 0, 0, SRCPAINT); }, 1, true},
      {"copy of the same pixels", [&] { return BitBlt(window, 0, 0, 40, 20, window, 0, 0, SRCCOPY); }, 1, true},
      {"fill", [&] { return PatBlt(window, 0, 0, 40, 20, 0x00FF0062); }, 1, true},
      {"text", [&] { return TextOutA(window, 0, 0, "Level 1", 7); }, 1, true},
      {"copy out of it", [&] { return BitBlt(other.dc(), 0, 0, 40, 20, window, 0, 0, SRCCOPY); }, 1, false},
      {"text colour", [&] { return static_cast<BOOL>(SetTextColor(window, 0xFFFFFF) != 0xFFFFFFFFu); }, 1, false},
      {"background mode", [&] { return SetBkMode(window, TRANSPARENT); }, OPAQUE, false},
      {"compatible bitmap", [&] { return static_cast<BOOL>(DeleteObject(CreateCompatibleBitmap(window, 2, 2))); }, 1, false},
      {"fill needing a brush", [&] { return PatBlt(window, 0, 0, 40, 20, 0x00F00021); }, 0, false},
      {"copy from a stale DC", [&] { return BitBlt(window, 0, 0, 4, 4, 0x7FFFFFFF, 0, 0, SRCCOPY); }, 0, false},
      {"unknown raster operation", [&] { return BitBlt(window, 0, 0, 4, 4, other.dc(), 0, 0, 0x00660046); }, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Setting presented to the current change version counts the window as shown before each call,
    // so Unshown afterwards reports only what that one call did.
    framebuffer.presented = framebuffer.pixels.changes.Version();
    EXPECT_EQ(c.run(), c.result);
    EXPECT_EQ(framebuffer.Unshown(), c.marks);
  }
  gdi::ReleaseWindowDC(window);
}

// A new DC starts opaque with black text. Mode 3 is refused with 0 and leaves TRANSPARENT in
// place, as the next call's result shows.
TEST(GdiText, ModeAndColourReturnTheirPreviousValues) {
  Canvas canvas(1, 1, 0);
  EXPECT_EQ(SetBkMode(canvas.dc(), TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(canvas.dc(), 3), 0);
  EXPECT_EQ(SetBkMode(canvas.dc(), OPAQUE), TRANSPARENT);
  EXPECT_EQ(SetTextColor(canvas.dc(), 0xFFFFFF), 0x000000u);
  EXPECT_EQ(SetTextColor(canvas.dc(), 0x0000FF), 0xFFFFFFu);
}

// A window and the back buffer the game draws its frames in, as the game makes them.
struct BackBufferedWindow {
  // Members initialise in declaration order, and the constructor relies on it: framebuffer comes
  // before window, window before backDC and back, and stock last, so that it holds backDC's
  // initial bitmap.
  BackBufferedWindow(int width, int height, std::uint32_t fill)
      : framebuffer{Filled(width, height, fill)},
        window(gdi::CreateWindowDC(&framebuffer)),
        backDC(CreateCompatibleDC(window)),
        back(CreateCompatibleBitmap(window, width, height)),
        stock(SelectObject(backDC, back)) {}
  // Teardown runs in reverse. The initial bitmap goes back first, because a selected bitmap cannot
  // be deleted; then the back buffer, its DC and the window DC follow.
  ~BackBufferedWindow() {
    SelectObject(backDC, stock);
    DeleteObject(back);
    DeleteDC(backDC);
    gdi::ReleaseWindowDC(window);
  }
  gdi::WindowFramebuffer framebuffer;
  HDC window;
  HDC backDC;
  HBITMAP back;
  HGDIOBJ stock;
};

// A frame as the game draws it: the back buffer filled black, sprites put on with a mask
// and an image, then the whole buffer copied to the window. Fills and copies redo only
// what changed; whatever is drawn, the bitmap and window must come out exactly whole.
TEST(GdiFrames, WholeFillsAndCopiesStayExactWhateverIsDrawn) {
  BackBufferedWindow frame(60, 40, 0x123456);
  const HDC window = frame.window;
  const HDC backDC = frame.backDC;
  const gdi::WindowFramebuffer& framebuffer = frame.framebuffer;
  Canvas other(60, 40, 0x0000FF);
  PixelBuffer sheet = Filled(16, 8, 0);
  // Each sheet pixel gets a distinct value, i * 0x010203, so a sprite pixel taken from the wrong
  // place shows up in the comparisons.
  for (std::size_t i = 0; i < sheet.pixels.size(); ++i) sheet.pixels[i] = static_cast<std::uint32_t>(i * 0x010203u);
  Canvas sprites(std::move(sheet));
  // A reference to the back bitmap's own buffer, read live after each step.
  const auto& backPixels = *gdi::BitmapPixels(frame.back);

  // The fixed seed makes the 3000 steps the same on every run, so the step number from
  // SCOPED_TRACE points to a repeatable failure.
  std::mt19937 random(7);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const std::uint32_t rops[] = {SRCAND, SRCPAINT, SRCCOPY};
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    // Five of the ten choices draw a sprite. The others fill the buffer, show it, disturb the
    // window, disturb the back buffer or write text.
    switch (pick(0, 9)) {
      case 0: {  // the whole back buffer, black or white
        const bool white = pick(0, 3) == 0;
        ASSERT_EQ(PatBlt(backDC, 0, 0, 60, 40, white ? 0x00FF0062 : 0x00000042), 1);
        // The whole buffer is compared against the single fill value, whatever the earlier steps
        // drew.
        ASSERT_EQ(backPixels.pixels, std::vector<std::uint32_t>(60 * 40, white ? 0xFFFFFFu : 0u));
        break;
      }
      case 1:  // the back buffer shown
        ASSERT_EQ(BitBlt(window, 0, 0, 60, 40, backDC, 0, 0, SRCCOPY), 1);
        // The window must equal the back buffer exactly, even when earlier steps drew straight
        // onto the window.
        ASSERT_EQ(framebuffer.pixels.pixels, backPixels.pixels);
        break;
      case 2:  // drawn straight on the window, or another bitmap shown
        if (pick(0, 1) == 0) {
          ASSERT_EQ(PatBlt(window, pick(-5, 55), pick(-5, 35), pick(1, 20), pick(1, 20), 0x00550009), 1);
        } else {
          ASSERT_EQ(BitBlt(window, 0, 0, 60, 40, other.dc(), 0, 0, SRCCOPY), 1);
        }
        break;
      case 3:  // part of the back buffer inverted, or copied onto itself
        if (pick(0, 1) == 0) {
          ASSERT_EQ(PatBlt(backDC, pick(-5, 55), pick(-5, 35), pick(1, 30), pick(1, 30), 0x00550009), 1);
        } else {
          ASSERT_EQ(BitBlt(backDC, pick(-5, 50), pick(-5, 30), 20, 10, backDC, pick(0, 40), pick(0, 30), SRCCOPY), 1);
        }
        break;
      case 4:  // text
        ASSERT_EQ(TextOutA(backDC, pick(-20, 50), pick(-10, 35), "Level 1", 7), 1);
        break;
      default:  // a sprite, partly off the edges at times
        ASSERT_EQ(BitBlt(backDC, pick(-10, 55), pick(-6, 36), 8, 8, sprites.dc(), pick(0, 8), 0, rops[pick(0, 2)]), 1);
        break;
    }
  }
}

// What the game's frames cost rests on this: after a sprite moves, a frame's fill and
// copy touch the sprite's old and new places, not the whole frame.
TEST(GdiFrames, AFrameRedoesOnlyWhatChanged) {
  BackBufferedWindow game(100, 80, 0);
  const gdi::WindowFramebuffer& framebuffer = game.framebuffer;
  Canvas sprite(8, 8, 0xFFFFFF);
  // One game frame: clear the back buffer, put the sprite at column x, then copy the whole buffer
  // to the window.
  const auto frame = [&](int x) {
    PatBlt(game.backDC, 0, 0, 100, 80, 0x00000042);
    BitBlt(game.backDC, x, 10, 8, 8, sprite.dc(), 0, 0, SRCPAINT);
    BitBlt(game.window, 0, 0, 100, 80, game.backDC, 0, 0, SRCCOPY);
  };
  // Two frames come first, so the measured frame starts from a sprite at column 20 already shown.
  frame(0);
  frame(20);
  const std::uint64_t before = framebuffer.pixels.changes.Version();
  frame(40);
  // Since returns the rectangles changed after before, or no value when the change was taken as
  // the whole window. The sprite moves from 20 to 40, so only its old 8x8 place and its new one
  // may count: 2 * 64 = 128 pixels.
  const auto changed = framebuffer.pixels.changes.Since(before);
  ASSERT_TRUE(changed.has_value()) << "the whole window was copied";
  long long area = 0;
  // Each rectangle adds (right - left) * (bottom - top), computed in long long.
  for (const PixelRect& r : *changed) area += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
  EXPECT_EQ(area, 2 * 8 * 8) << "the old place cleared and the new one drawn";
  EXPECT_EQ(framebuffer.pixels.At(44, 14), 0xFFFFFFu);
  EXPECT_EQ(framebuffer.pixels.At(24, 14), 0u);

  // Sprites over most of the frame: one whole copy costs less than many small ones.
  const std::uint64_t sparse = framebuffer.pixels.changes.Version();
  PatBlt(game.backDC, 0, 0, 100, 80, 0x00000042);
  for (int y = 0; y < 80; y += 8) {
    for (int x = 0; x < 64; x += 8) BitBlt(game.backDC, x, y, 8, 8, sprite.dc(), 0, 0, SRCPAINT);
  }
  BitBlt(game.window, 0, 0, 100, 80, game.backDC, 0, 0, SRCCOPY);
  EXPECT_FALSE(framebuffer.pixels.changes.Since(sparse).has_value());
  EXPECT_EQ(framebuffer.pixels.At(60, 70), 0xFFFFFFu);
}

}  // namespace
