/*
 * Tests DecodeBmp, which turns a BMP file's bytes into a PixelBuffer of 0xRRGGBB pixels listed top
 * row first, and LoadPicture, which reads a file into a picture holding a bitmap handle. Reference
 * images come from the fuzz corpus, and other inputs are built with PlainBmp or made by patching
 * header fields with Put32. Every refusal must be a RuntimeError numbered InvalidPicture with the
 * message "Invalid picture". The file tests run in a folder per process and check the live bitmap
 * count, so a failed or released load leaves no bitmap behind.
 */
#include "platform/forms/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

#include "TestProcess.h"
#include "platform/runtime/Runtime.h"

namespace {

// An empty read counts as a missing seed and fails the test, but is still returned so the caller
// goes on.
std::vector<std::uint8_t> Seed(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/fuzz/corpus/bmp/" + name, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty()) ADD_FAILURE() << "missing seed " << name;
  return bytes;
}

// True only for a RuntimeError with both the InvalidPicture number and the exact message; a
// successful decode or another number gives false, and an exception of any other type escapes to
// the test.
bool RaisesInvalidPicture(std::span<const std::uint8_t> bytes) {
  try {
    DecodeBmp(bytes);
  } catch (const RuntimeError& e) {
    return e.Number() == ErrorNumber::InvalidPicture && std::string(e.what()) == "Invalid picture";
  }
  return false;
}

// Little-endian over four bytes, the byte order of BMP header fields; at + 3 must lie inside b.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(BmpDecode, TwentyFourBitFileGivesItsPixels) {
  const PixelBuffer p = DecodeBmp(Seed("p24.bmp"));
  ASSERT_EQ(p.width, 5);
  ASSERT_EQ(p.height, 3);
  const std::vector<std::uint32_t> expected = {
      0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00,  //
      0x00FFFF, 0xFF00FF, 0x000000, 0x000000, 0x000000,  //
      0x000000, 0x000000, 0xFFFFFF, 0x000000, 0xFF0000};
  EXPECT_EQ(p.pixels, expected);
}

// Each variant stores its reference's image another way, so both must decode to equal sizes and
// pixels.
TEST(BmpDecode, EveryVariantGivesTheSamePixels) {
  const std::pair<const char*, const char*> variants[] = {
      {"td24.bmp", "p24.bmp"},     // top-down
      {"p32.bmp", "p24.bmp"},      // 32-bit bit fields, V5 header
      {"p555.bmp", "p24.bmp"},     // 16-bit 5-5-5
      {"p565.bmp", "p24.bmp"},     // 16-bit 5-6-5
      {"p4.bmp", "p24.bmp"},       // 4-bit palette
      {"core24.bmp", "p24.bmp"},   // OS/2 header
      {"core4.bmp", "p24.bmp"},    // OS/2 header with a 3-byte palette
      {"p8.bmp", "g24.bmp"},       // 8-bit palette of 18 colours
      {"mono1.bmp", "mono24.bmp"}, // 1-bit
  };
  for (const auto& [variant, reference] : variants) {
    SCOPED_TRACE(variant);
    const PixelBuffer want = DecodeBmp(Seed(reference));
    const PixelBuffer got = DecodeBmp(Seed(variant));
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.pixels, want.pixels);
  }
}

TEST(BmpDecode, TruncatedFilesAreInvalid) {
  const std::vector<std::uint8_t> bytes = Seed("p24.bmp");
  // The last row may lack its padding byte; anything shorter is refused.
  for (std::size_t size = 0; size + 1 < bytes.size(); ++size) {
    EXPECT_TRUE(RaisesInvalidPicture(std::span(bytes).first(size))) << size;
  }
  const std::vector<std::uint8_t> palette = Seed("p8.bmp");
  EXPECT_TRUE(RaisesInvalidPicture(std::span(palette).first(54 + 100)));
}

TEST(BmpDecode, GarbageIsInvalid) {
  // A fixed seed and a linear congruential step give the same garbage on every run; the second
  // pass adds the BM magic so refusal must come from the fields behind it.
  std::uint32_t state = 12345;
  for (std::size_t size : {1u, 2u, 14u, 54u, 200u, 4096u}) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 16);
    EXPECT_TRUE(RaisesInvalidPicture(bytes)) << size;
    if (size >= 2) {
      bytes[0] = 'B';
      bytes[1] = 'M';
      EXPECT_TRUE(RaisesInvalidPicture(bytes)) << "BM + " << size;
    }
  }
}

// A file with a plain 40-byte header (no compression, no bit fields), then the palette
// and the rows, bottom-up, as given.
std::vector<std::uint8_t> PlainBmp(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                   std::uint32_t colorsUsed, const std::vector<std::uint8_t>& palette,
                                   const std::vector<std::uint8_t>& rows) {
  // Unset bytes stay zero, so compression at offset 30 is none; pixel data starts right after the
  // palette, and offset 2 holds the whole file's size.
  std::vector<std::uint8_t> b(54 + palette.size() + rows.size(), 0);
  std::copy(palette.begin(), palette.end(), b.begin() + 54);
  std::copy(rows.begin(), rows.end(), b.begin() + 54 + static_cast<std::ptrdiff_t>(palette.size()));
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 10, static_cast<std::uint32_t>(54 + palette.size()));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bitCount);
  Put32(b, 46, colorsUsed);
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  return b;
}

// 0xC210 is the unused top bit set and then 10000 for each of red, green and blue, and a five-bit
// 16 must become 0x84. The fourth byte of each 32-bit pixel (0xFF, 0x80) leaves no trace.
TEST(BmpDecode, PlainSixteenAndThirtyTwoBitFilesUseTheirFixedLayouts) {
  struct Case { const char* what; std::uint16_t bits; std::vector<std::uint8_t> row; std::vector<std::uint32_t> pixels; };
  const Case cases[] = {
      // 5-5-5; the top bit is unused
      {"16", 16, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0xC2}, {0xFF0000, 0x00FF00, 0x0000FF, 0x848484}},
      // blue, green, red and an unused byte
      {"32", 32, {0x10, 0x20, 0x30, 0xFF, 0xFF, 0, 0, 0x80, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0},
       {0x302010, 0x0000FF, 0xFF0000, 0x00FF00}},
  };
  for (const Case& c : cases) {
    const PixelBuffer p = DecodeBmp(PlainBmp(4, 1, c.bits, 0, {}, c.row));
    EXPECT_EQ(p.pixels, c.pixels) << c.what;
  }
}

// The entries are blue, green, red and a reserved byte, so they read 0x112233 and 0xAABBCC. At 4
// bits the high nibble is the left pixel: 0x10, 0xF1 gives indices 1, 0, 15 and 1.
TEST(BmpDecode, AShortPaletteLeavesTheOtherIndicesBlack) {
  const std::vector<std::uint8_t> two = {0x33, 0x22, 0x11, 0, 0xCC, 0xBB, 0xAA, 0};
  const PixelBuffer eight = DecodeBmp(PlainBmp(4, 1, 8, 2, two, {1, 0, 7, 255}));
  EXPECT_EQ(eight.pixels, (std::vector<std::uint32_t>{0xAABBCC, 0x112233, 0, 0}));
  const PixelBuffer four = DecodeBmp(PlainBmp(4, 1, 4, 2, two, {0x10, 0xF1, 0, 0}));
  EXPECT_EQ(four.pixels, (std::vector<std::uint32_t>{0xAABBCC, 0x112233, 0, 0xAABBCC}));
  // More colours claimed than the depth has: only the depth's own are read.
  const PixelBuffer one = DecodeBmp(PlainBmp(2, 1, 1, 300, two, {0x80, 0, 0, 0}));
  EXPECT_EQ(one.pixels, (std::vector<std::uint32_t>{0xAABBCC, 0x112233}));
}

// Some writers end the file right after the last row's pixels: that row may lack its
// padding, wholly or in part, but not a byte of its pixels.
TEST(BmpDecode, TheLastRowMayLackItsPaddingButNothingMore) {
  const std::vector<std::uint8_t> palette = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0x00, 0x00, 0xFF, 0};
  struct Case {
    const char* what;
    std::int32_t width;
    std::uint16_t bits;
    std::size_t padding;  // of each row
    std::vector<std::uint8_t> rows;  // two, bottom first
    std::vector<std::uint32_t> pixels;
  };
  // Rows are stored bottom first and decoded top first: in the 1-bit case 0x40 (bits 0, 1, 0) is
  // the top row and leads the expected list.
  const Case cases[] = {
      {"24 bits, 1 wide", 1, 24, 1, {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0}, {0x605040, 0x302010}},
      {"24 bits, 2 wide", 2, 24, 2, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0},
       {0x090807, 0x0C0B0A, 0x030201, 0x060504}},
      {"8 bits, 1 wide", 1, 8, 3, {1, 0, 0, 0, 2, 0, 0, 0}, {0xFF0000, 0xFFFFFF}},
      {"1 bit, 3 wide", 3, 1, 3, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}, {0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool paletted = c.bits <= 8;
    const std::vector<std::uint8_t> whole =
        PlainBmp(c.width, 2, c.bits, paletted ? 3 : 0, paletted ? palette : std::vector<std::uint8_t>{}, c.rows);
    ASSERT_EQ(DecodeBmp(whole).pixels, c.pixels);
    // Cuts of up to the padding length shorten only the last row in the file and must decode the
    // same. One byte more removes a pixel byte and is refused.
    for (std::size_t cut = 1; cut <= c.padding; ++cut) {
      EXPECT_EQ(DecodeBmp(std::span(whole).first(whole.size() - cut)).pixels, c.pixels) << cut << " bytes short";
    }
    EXPECT_TRUE(RaisesInvalidPicture(std::span(whole).first(whole.size() - c.padding - 1)));
  }
}

TEST(BmpDecode, EachSizeLimitHoldsOnItsOwn) {
  // 1-bit files that hold all their rows, so that only the limit can refuse them.
  const auto oneBit = [](std::int32_t width, std::int32_t height) {
    // 1-bit rows pad to a multiple of four bytes: 16384 pixels take 2048 bytes, one pixel takes 4.
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    return PlainBmp(width, height, 1, 2, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0},
                    std::vector<std::uint8_t>(stride * static_cast<std::size_t>(height), 0xFF));
  };
  struct Case { const char* what; std::int32_t width, height; bool valid; };
  // 16384 × 4097 is one row more than 16384 × 4096 = 2^26, so only a limit on the pixel count can
  // refuse it.
  const Case cases[] = {
      {"widest", 16384, 1, true},   {"too wide", 16385, 1, false},
      {"highest", 1, 16384, true},  {"too high", 1, 16385, false},
      {"too many pixels", 16384, 4097, false},  // 2^26 + 16384, each edge within its limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> bytes = oneBit(c.width, c.height);
    if (c.valid) {
      const PixelBuffer p = DecodeBmp(bytes);
      EXPECT_EQ(p.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
      // All bits set pick palette index 1, white, so the last pixel shows every row was read.
      EXPECT_EQ(p.pixels.back(), 0xFFFFFFu);
    } else {
      EXPECT_TRUE(RaisesInvalidPicture(bytes));
    }
  }
}

struct HeaderPatch {
  const char* what;
  const char* seed;
  std::size_t offset;
  std::uint32_t value;
};

TEST(BmpDecode, AbsurdOrUnsupportedHeadersAreInvalid) {
  // Put32 writes four bytes, so a patch of a 16-bit field carries the next one along: planes 2 is
  // written with 0x18 so the bit count stays 24. 0x4D42 is BM read little-endian, and one more
  // breaks the magic.
  const HeaderPatch patches[] = {
      {"magic", "p24.bmp", 0, 0x0000'4D42 + 1},
      {"huge width", "p24.bmp", 18, 100000},
      {"huge height", "p24.bmp", 22, 100000},
      {"largest edges, no data", "p24.bmp", 18, 16384},
      {"zero width", "p24.bmp", 18, 0},
      {"negative width", "p24.bmp", 18, static_cast<std::uint32_t>(-5)},
      {"most negative height", "p24.bmp", 22, 0x80000000u},
      {"zero height", "p24.bmp", 22, 0},
      {"header size", "p24.bmp", 14, 99},
      {"data past the end", "p24.bmp", 10, 0xFFFFFFF0u},
      {"bit count 7", "p24.bmp", 28, 0x0007'0001},
      {"planes 2", "p24.bmp", 26, 0x0018'0002},
      {"RLE8", "p8.bmp", 30, 1},
      {"JPEG", "p24.bmp", 30, 4},
      {"bit fields on 24 bits", "p24.bmp", 30, 3},
      {"V5 header on a short file", "p4.bmp", 14, 124},
  };
  for (const auto& patch : patches) {
    std::vector<std::uint8_t> bytes = Seed(patch.seed);
    Put32(bytes, patch.offset, patch.value);
    // Both edges at their largest, behind a file holding only the seed's few data bytes.
    if (patch.offset == 18 && patch.value == 16384) Put32(bytes, 22, 16384);
    EXPECT_TRUE(RaisesInvalidPicture(bytes)) << patch.what;
  }
  EXPECT_TRUE(RaisesInvalidPicture(Seed("rle8.bmp"))) << "as written by ImageMagick";
}

class PictureFiles : public ::testing::Test {
 protected:
  // The folder is named by the process id, made before each test and removed with its contents
  // after.
  void SetUp() override {
    folder_ = testsupport::ProcessFolder() /
              ("kestrova-picture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = folder_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::filesystem::path folder_;
};

TEST_F(PictureFiles, LoadedPictureHoldsItsBitmapUntilReleased) {
  // The count is taken first, so the test holds whatever bitmaps already exist.
  const int before = gdi::LiveBitmapCount();
  PictureRef picture = LoadPicture(Write("Picture.Bmp", Seed("p24.bmp")));
  const HBITMAP handle = picture->Handle();
  ASSERT_NE(gdi::BitmapPixels(handle), nullptr);
  EXPECT_EQ(gdi::BitmapPixels(handle)->pixels, DecodeBmp(Seed("p24.bmp")).pixels);
  EXPECT_EQ(gdi::LiveBitmapCount(), before + 1);
  // Dropping the picture frees its bitmap: the handle has no pixels and the count goes back.
  picture.reset();
  EXPECT_EQ(gdi::BitmapPixels(handle), nullptr);
  EXPECT_EQ(gdi::LiveBitmapCount(), before);
}

TEST_F(PictureFiles, AFileLargerThanAnyPictureWeTakeIsNotRead) {
  // A sound picture with a sparse tail to one byte past 4 * 2^26 + 2^20, more than the
  // largest picture we take can need: refused without being read.
  const std::uintmax_t most = 4 * (std::uintmax_t{1} << 26) + (1 << 20);
  // The file starts as a valid picture, so only its size, grown sparse by resize_file, can cause
  // the refusal.
  const std::string path = Write("big.bmp", Seed("p24.bmp"));
  std::filesystem::resize_file(path, most + 1);
  EXPECT_THROW(LoadPicture(path), RuntimeError);
}

TEST_F(PictureFiles, MissingFileAndBadFileRaiseTheirErrors) {
  const int before = gdi::LiveBitmapCount();
  const std::string missing = (folder_ / "nosuch.bmp").string();
  try {
    LoadPicture(missing);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::FileNotFound);
    EXPECT_EQ(std::string(e.what()), "File not found: " + missing);
  }
  EXPECT_THROW(LoadPicture(folder_.string()), RuntimeError) << "a folder is no picture";
  std::vector<std::uint8_t> bad = Seed("p24.bmp");
  // 60 bytes keep the 54-byte header and cut the rows short.
  bad.resize(60);
  try {
    LoadPicture(Write("bad.bmp", bad));
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::InvalidPicture);
    EXPECT_EQ(std::string(e.what()), "Invalid picture");
    EXPECT_EQ(e.Where(), "the file \"bad.bmp\" in the folder " + folder_.string());
  }
  // Neither failed load leaves a bitmap alive.
  EXPECT_EQ(gdi::LiveBitmapCount(), before);
}

// The error number LoadPicture raises, found in a child process that has no right to
// read what root could (so the test holds when run as root too); 0 for none.
int ErrorLoadingWithoutPrivileges(const std::string& path) {
  // The privileges are dropped in a child so the test process keeps its own; _exit spares the
  // child the parent's exit handlers.
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // Only root drops to user and group 65534, and a failed drop ends the child with 255.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(255);
    try {
      LoadPicture(path);
    } catch (const RuntimeError& e) {
      _exit(static_cast<int>(e.Number()));
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // -1 when the child did not exit normally, as when killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PictureFiles, UnreadableFileIsAPermissionError) {
  const std::string path = Write("Picture.Bmp", Seed("p24.bmp"));
  // With no permission bits the file is unreadable to any user but root, which is why the load
  // runs in a dropped child.
  std::filesystem::permissions(path, std::filesystem::perms::none);
  EXPECT_EQ(ErrorLoadingWithoutPrivileges(path), static_cast<int>(ErrorNumber::PermissionDenied));
  // Read for others lets the dropped child read it again.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
  EXPECT_EQ(ErrorLoadingWithoutPrivileges(path), 0) << "readable again";
}

}  // namespace
