/*
 * Tests of clsDC, a surface that owns one device context and the bitmap selected into it. SetUp
 * records the live bitmap and DC counts; each test builds its surfaces in an inner scope so their
 * destructors run, then ExpectNothingLeft checks that both counts are back. A surface is handed
 * either a raw bitmap, which it deletes when that bitmap is replaced or released, or a shared
 * picture, whose bitmap lasts as long as the picture does. LoadTwiceTest replays a load sequence
 * twice to check that reloading reuses both DCs and frees the old bitmaps.
 */
#include "surfaces/clsDC.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "TestProcess.h"
#include "platform/forms/Picture.h"

namespace {

// The tests take a 1x1 selected bitmap to be a new DC's default; a deleted handle has no pixel
// buffer, so it never counts as default.
bool IsDefaultBitmap(HBITMAP bitmap) {
  const PixelBuffer* p = gdi::BitmapPixels(bitmap);
  return p != nullptr && p->width == 1 && p->height == 1;
}

class SurfaceTest : public ::testing::Test {
 protected:
  // The counts are a baseline, not assumed zero, so objects already alive before the test do not
  // count against it.
  void SetUp() override {
    bitmaps_ = gdi::LiveBitmapCount();
    dcs_ = gdi::LiveDCCount();
  }
  // Everything made in the test is gone again.
  void ExpectNothingLeft() {
    EXPECT_EQ(gdi::LiveBitmapCount(), bitmaps_);
    EXPECT_EQ(gdi::LiveDCCount(), dcs_);
  }
  int bitmaps_ = 0;
  int dcs_ = 0;
};

TEST_F(SurfaceTest, NewSurfaceHasADcWithItsDefaultBitmapAndReleasesOnlyThat) {
  {
    clsDC surface;
    ASSERT_NE(surface.DC, 0);
    EXPECT_TRUE(IsDefaultBitmap(gdi::SelectedBitmap(surface.DC)));
    EXPECT_EQ(gdi::LiveDCCount(), dcs_ + 1);
    EXPECT_EQ(gdi::LiveBitmapCount(), bitmaps_);
  }
  ExpectNothingLeft();
}

TEST_F(SurfaceTest, HandedBitmapIsDrawnThroughAndDeletedAtRelease) {
  HBITMAP bitmap = 0;
  {
    clsDC surface;
    bitmap = CreateCompatibleBitmap(surface.DC, 4, 4);
    surface.SetHandle(bitmap);
    EXPECT_EQ(gdi::SelectedBitmap(surface.DC), bitmap);
    // 0x00FF0062 is GDI's WHITENESS raster operation, which fills the 4x4 bitmap with white, so
    // pixel (3,3) reads 0xFFFFFF.
    EXPECT_EQ(PatBlt(surface.DC, 0, 0, 4, 4, 0x00FF0062), 1);
    EXPECT_EQ(gdi::BitmapPixels(bitmap)->At(3, 3), 0xFFFFFFu);
  }
  // Deleting succeeded, so the bitmap was out of the DC first.
  EXPECT_EQ(gdi::BitmapPixels(bitmap), nullptr);
  ExpectNothingLeft();
}

TEST_F(SurfaceTest, HandOverWhoseSelectionFailsStillDeletesTheBitmapAtRelease) {
  // The bitmap is first selected into a second DC so that the surface's own selection of it fails;
  // that DC's default is kept to be put back later.
  const HDC other = CreateCompatibleDC(0);
  const HBITMAP bitmap = CreateCompatibleBitmap(other, 2, 2);
  const HGDIOBJ otherDefault = SelectObject(other, bitmap);
  {
    clsDC surface;
    surface.SetHandle(bitmap);  // fails: the bitmap sits in another DC
    EXPECT_TRUE(IsDefaultBitmap(gdi::SelectedBitmap(surface.DC)));
    // Putting the other DC's default back frees the bitmap from that DC, so the surface's release
    // can then delete it.
    SelectObject(other, otherDefault);
  }
  EXPECT_EQ(gdi::BitmapPixels(bitmap), nullptr);
  DeleteDC(other);
  ExpectNothingLeft();
}

TEST_F(SurfaceTest, SecondHandOverKeepsTheDcAndDeletesTheReplacedBitmap) {
  {
    clsDC surface;
    const HDC dc = surface.DC;
    const HBITMAP first = CreateCompatibleBitmap(dc, 2, 2);
    const HBITMAP second = CreateCompatibleBitmap(dc, 3, 3);
    surface.SetHandle(first);
    surface.SetHandle(second);
    EXPECT_EQ(surface.DC, dc);
    EXPECT_EQ(gdi::SelectedBitmap(dc), second);
    EXPECT_EQ(gdi::BitmapPixels(first), nullptr) << "the replaced bitmap is released";
    // Handing over the bitmap already held must not delete it, or the DC would be left drawing
    // into a freed bitmap.
    surface.SetHandle(second);  // the same bitmap again changes nothing
    EXPECT_EQ(gdi::SelectedBitmap(dc), second);
  }
  ExpectNothingLeft();
}

TEST_F(SurfaceTest, PictureBitmapStaysWithThePictureWhileSelected) {
  // The surface holds its own reference to the picture, so the bitmap goes only once both the test
  // and the surface have let go.
  PictureRef picture = std::make_shared<Picture>(PixelBuffer{2, 1, {1, 2}});
  const HBITMAP bitmap = picture->Handle();
  {
    clsDC surface;
    surface.SetHandle(picture);
    picture.reset();  // the surface still holds the picture it draws from
    ASSERT_NE(gdi::BitmapPixels(bitmap), nullptr);
    EXPECT_EQ(gdi::SelectedBitmap(surface.DC), bitmap);
  }
  EXPECT_EQ(gdi::BitmapPixels(bitmap), nullptr);
  ExpectNothingLeft();
}

TEST_F(SurfaceTest, PictureOutlivingTheSurfaceKeepsItsBitmapUntilItGoes) {
  PictureRef picture = std::make_shared<Picture>(PixelBuffer{1, 1, {7}});
  {
    clsDC surface;
    surface.SetHandle(picture);
  }
  const HBITMAP bitmap = picture->Handle();
  ASSERT_NE(gdi::BitmapPixels(bitmap), nullptr) << "the surface left the picture's bitmap alone";
  EXPECT_EQ(gdi::BitmapPixels(bitmap)->At(0, 0), 7u);
  picture.reset();
  EXPECT_EQ(gdi::BitmapPixels(bitmap), nullptr);
  ExpectNothingLeft();
}

// The main window's load handler, in its order, run twice as on the retry path.
class LoadTwiceTest : public SurfaceTest {
 protected:
  struct MainWindowState {
    PictureRef SpritePicture;
    std::shared_ptr<clsDC> SpriteDC;
    std::shared_ptr<clsDC> BackDC;
  };

  // Each surface is made only on the first call; a second call hands new bitmaps to the same two
  // DCs, which must then free the bitmaps they held before.
  void Load(MainWindowState& state, const std::string& sheet, HDC windowDC) {
    state.SpritePicture = LoadPicture(sheet);
    if (!state.SpriteDC) state.SpriteDC = std::make_shared<clsDC>();
    state.SpriteDC->SetHandle(state.SpritePicture);
    if (!state.BackDC) state.BackDC = std::make_shared<clsDC>();
    state.BackDC->SetHandle(CreateCompatibleBitmap(windowDC, 500, 330));
    SetBkMode(state.BackDC->DC, TRANSPARENT);
    SetTextColor(state.BackDC->DC, 0xFFFFFF);
  }

  // Each file is named by pid and shade, so two shades never overwrite each other; every path is
  // kept so that TearDown can remove it.
  std::string WriteSheet(std::uint8_t shade) {
    const auto path = testsupport::ProcessFolder() /
                      ("kestrova-sheet-" + std::to_string(::getpid()) + "-" + std::to_string(shade) + ".bmp");
    std::vector<std::uint8_t> b(54 + 4, 0);
    b[0] = 'B'; b[1] = 'M'; b[10] = 54; b[14] = 40; b[18] = 1; b[22] = 1; b[26] = 1; b[28] = 24;
    b[54] = b[55] = b[56] = shade;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), 58);
    files_.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (const auto& f : files_) std::filesystem::remove(f);
  }
  std::vector<std::filesystem::path> files_;
};

TEST_F(LoadTwiceTest, OnlyTheBitmapsInUseStayLive) {
  // The window's framebuffer is 500x330, the same size as the back buffer that Load creates from
  // it.
  gdi::WindowFramebuffer framebuffer{{500, 330, std::vector<std::uint32_t>(500 * 330, 0)}};
  const HDC window = gdi::CreateWindowDC(&framebuffer);
  {
    MainWindowState state;
    Load(state, WriteSheet(0x10), window);
    const HDC spriteDC = state.SpriteDC->DC;
    const HDC backDC = state.BackDC->DC;
    const HBITMAP firstSprite = gdi::SelectedBitmap(spriteDC);
    const HBITMAP firstBack = gdi::SelectedBitmap(backDC);

    Load(state, WriteSheet(0x20), window);  // the sheet changed on disk meanwhile
    EXPECT_EQ(state.SpriteDC->DC, spriteDC);
    EXPECT_EQ(state.BackDC->DC, backDC);
    EXPECT_EQ(gdi::BitmapPixels(firstSprite), nullptr);
    EXPECT_EQ(gdi::BitmapPixels(firstBack), nullptr);
    EXPECT_EQ(gdi::SelectedBitmap(spriteDC), state.SpritePicture->Handle());
    EXPECT_EQ(gdi::BitmapPixels(gdi::SelectedBitmap(spriteDC))->At(0, 0), 0x202020u);
    EXPECT_EQ(gdi::LiveBitmapCount(), bitmaps_ + 2) << "the sheet and the back buffer";

    // The first text after the reload is still white on a transparent background.
    EXPECT_EQ(SetBkMode(backDC, TRANSPARENT), TRANSPARENT);
    // SetBkMode and SetTextColor return the previous setting, so getting TRANSPARENT and white
    // back shows the reload left both set on the reused DC.
    EXPECT_EQ(SetTextColor(backDC, 0xFFFFFF), 0xFFFFFFu);
  }
  // The window DC is released before the final check, so the one this test made is not left alive.
  gdi::ReleaseWindowDC(window);
  ExpectNothingLeft();
}

}  // namespace
