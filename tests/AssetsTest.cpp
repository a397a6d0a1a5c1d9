// The data files beside the executable and the pictures it carries: layouts and sizes the
// game depends on, checked straight from the bytes.
#include "platform/forms/EmbeddedAssets.h"
#include "platform/sound/MidiFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a file from the source tree's assets folder. A file that cannot be opened yields no bytes,
// which the parsers below then reject.
Bytes ReadDataFile(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/assets/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads n bytes little-endian starting at at: 0x36 0x00 0x00 0x00 gives 54. There is no bounds
// check; callers check sizes first.
std::uint32_t Le(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

// Reads n bytes big-endian, the order in which the four-byte tags and the MIDI header fields are
// compared.
std::uint32_t Be(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

// Just enough of a BMP reader to look at our own uncompressed bottom-up files.
struct Bmp {
  int width = 0, height = 0, bits = 0;
  std::uint32_t compression = 0, offset = 0;
  std::span<const std::uint8_t> bytes;

  // Anything under 54 bytes or without the BM mark leaves every field zero, which fails the size
  // checks. The fields come from fixed offsets in the file and info headers.
  explicit Bmp(std::span<const std::uint8_t> b) : bytes(b) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return;
    offset = Le(b, 10, 4);
    width = static_cast<std::int32_t>(Le(b, 18, 4));
    height = static_cast<std::int32_t>(Le(b, 22, 4));
    bits = static_cast<int>(Le(b, 28, 2));
    compression = Le(b, 30, 4);
  }
  // Rows are padded to a multiple of four bytes: 94 pixels at 24 bits take 282 bytes and are
  // stored as 284.
  std::size_t Stride() const { return (static_cast<std::size_t>(width) * bits / 8 + 3) & ~3u; }
  // Assumes a positive height; every pixel row must lie inside the file.
  bool Complete() const { return offset + Stride() * height <= bytes.size(); }
  // 24-bit pixel as 0xRRGGBB, y counted from the top.
  std::uint32_t Rgb(int x, int y) const {
    // Rows are stored bottom-up, and reading the three bytes little-endian turns blue, green, red
    // into 0xRRGGBB.
    return Le(bytes, offset + Stride() * (height - 1 - y) + 3 * x, 3);
  }
  // One palette index byte per pixel, for 8-bit files.
  std::uint8_t Index(int x, int y) const { return bytes[offset + Stride() * (height - 1 - y) + x]; }
  // The palette follows the 54 header bytes, four bytes per entry; the fourth byte is not read.
  std::uint32_t PaletteRgb(int i) const { return Le(bytes, 54 + 4 * i, 3); }
};

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

// The sheet holds the pictures in its top 96 rows and their masks in the 96 rows below.
TEST(SpriteSheet, HasTheLayoutTheListPassCopiesFrom) {
  const Bytes file = ReadDataFile("Picture.Bmp");
  const Bmp bmp(file);
  ASSERT_EQ(bmp.width, 608);
  ASSERT_EQ(bmp.height, 192);
  ASSERT_EQ(bmp.bits, 24);
  ASSERT_EQ(bmp.compression, 0u);
  ASSERT_TRUE(bmp.Complete());

  // Mask pixels are pure black or white, and the picture is white wherever the mask is
  // black, so OR then AND leaves the background untouched there.
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 608; ++x) {
      const std::uint32_t mask = bmp.Rgb(x, 96 + y);
      ASSERT_TRUE(mask == kWhite || mask == kBlack) << x << "," << y;
      if (mask == kBlack) {
        ASSERT_EQ(bmp.Rgb(x, y), kWhite) << x << "," << y;
      }
    }
  }

  struct Sprite { int kind, size; };
  // Each sprite is a starting column and a square size; the 32, 16 and 96 pixel sprites sit side
  // by side across all 608 columns.
  const Sprite sprites[] = {{0, 32},   {32, 32},  {64, 32},  {96, 16},  {112, 16},
                            {128, 96}, {224, 96}, {320, 96}, {416, 96}, {512, 96}};
  for (const Sprite& s : sprites) {
    // The sprite's square holds something; the rest of its columns' rows hold nothing.
    int inside = 0, outside = 0;
    for (int y = 0; y < 96; ++y) {
      for (int x = s.kind; x < s.kind + s.size; ++x) {
        // Only white mask pixels are counted: those in the top size rows fall inside the square,
        // and any below them fall outside it.
        if (bmp.Rgb(x, 96 + y) != kWhite) continue;
        (y < s.size ? inside : outside) += 1;
      }
    }
    // More than a fifth of the square: above 204 of a 32 by 32 sprite's 1024 pixels.
    EXPECT_GT(inside, s.size * s.size / 5) << "kind " << s.kind;
    EXPECT_EQ(outside, 0) << "kind " << s.kind;
  }
}

TEST(SpriteSheet, SpritesDifferFromEachOther) {
  const Bytes file = ReadDataFile("Picture.Bmp");
  const Bmp bmp(file);
  ASSERT_TRUE(bmp.Complete());
  // True when the picture squares at columns a and b match pixel for pixel.
  auto same = [&](int a, int b, int size) {
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (bmp.Rgb(a + x, y) != bmp.Rgb(b + x, y)) return false;
    return true;
  };
  EXPECT_FALSE(same(0, 32, 32));
  EXPECT_FALSE(same(96, 112, 16));
  // Compares every pair among the five 96-pixel sprites, starting at column 128 in steps of 96.
  for (int a = 128; a < 608; a += 96)
    for (int b = a + 96; b < 608; b += 96) EXPECT_FALSE(same(a, b, 96)) << a << " " << b;
}

TEST(EmbeddedPictures, EachHasItsWindowsSizeOnBlack) {
  struct Picture { const char* name; int width, height; };
  const Picture pictures[] = {
      {"form1_image1.bmp", 94, 269},  {"form1_image2.bmp", 455, 45},
      {"form1_image3.bmp", 370, 60},  {"form1_image4.bmp", 376, 171},
      {"form2_image1.bmp", 326, 60},  {"form2_image2.bmp", 342, 146},
      {"form2_image3.bmp", 71, 31},   {"form2_image4.bmp", 47, 24},
      {"form2_image5.bmp", 67, 33},   {"form2_image6.bmp", 73, 33},
      {"form3_image1.bmp", 438, 247}, {"form3_image2.bmp", 467, 56}};
  for (const Picture& p : pictures) {
    // These pictures come from the executable's embedded assets, not from the assets folder.
    const Bmp bmp(EmbeddedAsset(p.name));
    EXPECT_EQ(bmp.width, p.width) << p.name;
    EXPECT_EQ(bmp.height, p.height) << p.name;
    EXPECT_EQ(bmp.bits, 24) << p.name;
    EXPECT_EQ(bmp.compression, 0u) << p.name;
    ASSERT_TRUE(bmp.Complete()) << p.name;
    EXPECT_EQ(bmp.Rgb(0, 0), kBlack) << p.name;
    int lit = 0;
    for (int y = 0; y < bmp.height; ++y)
      for (int x = 0; x < bmp.width; ++x) lit += bmp.Rgb(x, y) != kBlack;
    // More than a twentieth of the pixels must be lit: for 94 by 269, above 1264 of 25286.
    EXPECT_GT(lit, bmp.width * bmp.height / 20) << p.name;
  }
}

TEST(EmbeddedPictures, GameOverIllustrationEndsInABlackRow) {
  // Its bottom row lies under the Retry and S key labels.
  const Bmp bmp(EmbeddedAsset("form2_image2.bmp"));
  ASSERT_TRUE(bmp.Complete());
  for (int x = 0; x < bmp.width; ++x) EXPECT_EQ(bmp.Rgb(x, bmp.height - 1), kBlack) << x;
}

TEST(EmbeddedPictures, IconIs256ColoursOnMagenta) {
  const Bmp bmp(EmbeddedAsset("icon.bmp"));
  ASSERT_EQ(bmp.width, 32);
  ASSERT_EQ(bmp.height, 32);
  ASSERT_EQ(bmp.bits, 8);
  ASSERT_EQ(bmp.compression, 0u);
  // The header plus a full 256-entry palette of four bytes each, so the pixels start at byte 1078.
  ASSERT_EQ(bmp.offset, 54u + 1024u);
  ASSERT_TRUE(bmp.Complete());
  constexpr std::uint32_t kMagenta = 0xFF00FF;
  int ground = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ground += bmp.PaletteRgb(bmp.Index(x, y)) == kMagenta;
  EXPECT_EQ(bmp.PaletteRgb(bmp.Index(0, 0)), kMagenta);
  // Magenta covers more than 100 pixels yet leaves more than 150 of the 1024 in other colours.
  EXPECT_GT(ground, 100);
  EXPECT_LT(ground, 32 * 32 - 150);
}

// A WAV's format and its samples' length in seconds and peak, or a failure.
struct Wav {
  // True only for 16-bit PCM at 22050 or 44100 Hz with a data chunk of whole frames.
  bool ok = false;
  double seconds = 0;
  int peak = 0;
};

Wav ParseWav(const Bytes& b) {
  Wav w;
  if (b.size() < 12 || Be(b, 0, 4) != 0x52494646 || Be(b, 8, 4) != 0x57415645) return w;
  // The size field at offset 4 counts everything after the first eight bytes, so it must equal the
  // file size less 8.
  if (Le(b, 4, 4) + 8 != b.size()) return w;
  std::uint32_t rate = 0, channels = 0, bits = 0, align = 0;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t id = Be(b, at, 4), size = Le(b, at + 4, 4);
    if (at + 8 + size > b.size()) return w;
    if (id == 0x666D7420 && size >= 16) {  // "fmt "
      if (Le(b, at + 8, 2) != 1) return w;   // PCM
      channels = Le(b, at + 10, 2);
      rate = Le(b, at + 12, 4);
      align = Le(b, at + 20, 2);
      bits = Le(b, at + 22, 2);
    } else if (id == 0x64617461) {  // "data"
      // The format chunk must come first, since bits stays 0 without it. A 16-bit frame takes two
      // bytes per channel, and the data must hold whole frames.
      if (bits != 16 || align != 2 * channels || size % align != 0) return w;
      for (std::size_t i = 0; i < size; i += 2) {
        const auto s = static_cast<std::int16_t>(Le(b, at + 8 + i, 2));
        // Taken as int, so -32768 becomes 32768 and still counts as a peak.
        w.peak = std::max(w.peak, s < 0 ? -s : static_cast<int>(s));
      }
      // Frames divided by rate: 88200 bytes of 16-bit mono at 44100 Hz give 44100 frames, one
      // second.
      w.seconds = static_cast<double>(size / align) / rate;
      w.ok = rate == 22050 || rate == 44100;
      return w;
    }
    // Chunks are padded to an even length, so an odd size skips one byte more.
    at += 8 + size + (size & 1);
  }
  return w;
}

TEST(SoundFiles, ParseAndAreHeard) {
  struct Sound { const char* name; double min_seconds, max_seconds; };
  const Sound sounds[] = {{"ite.wav", 0.15, 0.4},
                          {"vornel.wav", 0.08, 0.2},
                          {"moudameda!.wav", 1.5, 2.5}};
  for (const Sound& s : sounds) {
    const Wav w = ParseWav(ReadDataFile(s.name));
    ASSERT_TRUE(w.ok) << s.name;
    EXPECT_GE(w.seconds, s.min_seconds) << s.name;
    EXPECT_LE(w.seconds, s.max_seconds) << s.name;
    // The peak must be loud enough to hear yet below full scale.
    EXPECT_GT(w.peak, 8000) << s.name;
    EXPECT_LT(w.peak, 32767) << s.name << " clips";
  }
}

// Walks a standard MIDI file: its length in seconds through the tempo map, and how many
// notes start on each channel. Fails (ok false) on any malformed chunk or event.
struct Tune {
  bool ok = false;
  double seconds = 0;
  std::map<int, int> notes_by_channel;
};

Tune ParseMidi(const Bytes& b) {
  Tune tune;
  // Stricter than the game's reader: the header must be exactly six bytes, format 1 with at least
  // two tracks, timed in ticks per quarter note.
  if (b.size() < 14 || Be(b, 0, 4) != 0x4D546864 || Be(b, 4, 4) != 6) return tune;
  const std::uint32_t format = Be(b, 8, 2), tracks = Be(b, 10, 2), ppq = Be(b, 12, 2);
  if (format != 1 || tracks < 2 || ppq == 0 || ppq & 0x8000) return tune;
  std::map<std::uint32_t, std::uint32_t> tempo_at;  // tick -> microseconds per beat
  std::uint32_t last_tick = 0;
  std::size_t at = 14;
  for (std::uint32_t t = 0; t < tracks; ++t) {
    // Every chunk must be a track; an unknown chunk fails here, where the game's reader skips it.
    if (at + 8 > b.size() || Be(b, at, 4) != 0x4D54726B) return tune;
    const std::size_t end = at + 8 + Be(b, at + 4, 4);
    if (end > b.size()) return tune;
    std::size_t p = at + 8;
    std::uint32_t tick = 0;
    std::uint8_t status = 0;
    bool ended = false;
    auto vlq = [&](std::uint32_t& v) {
      v = 0;
      for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const std::uint8_t c = b[p++];
        v = v << 7 | (c & 0x7F);
        if (!(c & 0x80)) return true;
      }
      return false;
    };
    while (p < end && !ended) {
      std::uint32_t delta = 0, length = 0;
      if (!vlq(delta) || p >= end) return tune;
      tick += delta;
      // A data byte here repeats whatever status came before.
      if (b[p] & 0x80) status = b[p++];
      if (status == 0xFF) {
        if (p >= end) return tune;
        const std::uint8_t type = b[p++];
        if (!vlq(length) || p + length > end) return tune;
        // A later track's tempo at the same tick replaces an earlier one, matching what the game's
        // stable sort leaves in force.
        if (type == 0x51 && length == 3) tempo_at[tick] = Be(b, p, 3);
        ended = type == 0x2F;
        p += length;
      } else if (status == 0xF0 || status == 0xF7) {
        if (!vlq(length) || p + length > end) return tune;
        p += length;
      } else if (status >= 0x80) {
        const int kind = status >> 4;
        const std::size_t n = (kind == 0xC || kind == 0xD) ? 1 : 2;
        if (p + n > end) return tune;
        // A note-on with velocity 0 ends a note and is not counted; the low nibble is the channel,
        // 0 to 15.
        if (kind == 0x9 && b[p + 1] > 0) ++tune.notes_by_channel[status & 0x0F];
        p += n;
      } else {
        return tune;
      }
    }
    // Each track must stop on its end-of-track event exactly at its chunk's end.
    if (!ended || p != end) return tune;
    last_tick = std::max(last_tick, tick);
    at = end;
  }
  double seconds = 0;
  std::uint32_t from = 0, tempo = 500000;
  for (const auto& [tick, value] : tempo_at) {
    if (tick >= last_tick) break;
    // Ticks times microseconds per quarter note, over ppq, in seconds: 960 ticks at 500000 with
    // ppq 480 give 1.0.
    seconds += double(tick - from) * tempo / ppq / 1e6;
    from = tick;
    tempo = value;
  }
  tune.seconds = seconds + double(last_tick - from) * tempo / ppq / 1e6;
  // No bytes may follow the last track.
  tune.ok = at == b.size();
  return tune;
}

TEST(Tune, IsAStandardMidiFileOfHalfAMinuteOrMore) {
  Tune tune = ParseMidi(ReadDataFile("Music.mid"));
  ASSERT_TRUE(tune.ok);
  EXPECT_GE(tune.seconds, 30.0);
  EXPECT_LE(tune.seconds, 90.0);
  // Channel index 9 is the tenth channel.
  EXPECT_GT(tune.notes_by_channel[9], 100) << "drums on channel 10";
  EXPECT_GE(tune.notes_by_channel.size(), 3u) << "melody and bass besides the drums";
}

// The game times the tune with its own reader: it must agree with the walk above on the
// shipped file, and refuse the same file damaged rather than guess a length.
TEST(Tune, TheGamesReaderTimesItAsTheWalkDoesAndRefusesItDamaged) {
  const Bytes good = ReadDataFile("Music.mid");
  const Tune walked = ParseMidi(good);
  ASSERT_TRUE(walked.ok);
  const std::optional<std::uint32_t> read =
      MidiFileDurationMs(std::string(KESTROVA_SOURCE_DIR) + "/assets/Music.mid");
  ASSERT_TRUE(read.has_value());
  // The game rounds to whole milliseconds, so the two may differ by less than one.
  EXPECT_NEAR(*read, walked.seconds * 1000, 1.0);

  struct Damage {
    const char* what;
    std::size_t at;  // where the damage starts
    Bytes bytes;     // written there; none: the file ends there
  };
  // Byte 9 is the low byte of the format, which is 1 here. Bytes 10 and 11 hold the track count,
  // so the game's reader looks for one chunk more than the file holds. Bytes 18 to 21 are the
  // first track's length, right after the 14-byte header and the track's tag; 0x7FFFFFFF makes Sub
  // fail.
  const Damage damages[] = {
      {"the last five bytes cut off", good.size() - 5, {}},
      {"format 0 with several tracks", 9, {0}},
      {"one track more announced than there are", 10, {0, static_cast<std::uint8_t>(good[11] + 1)}},
      {"the first track longer than the file", 18, {0x7F, 0xFF, 0xFF, 0xFF}},
  };
  for (const Damage& d : damages) {
    // The damage bytes overwrite the good ones in place, keeping the length; with no bytes, the
    // file is cut at at.
    Bytes damaged(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(d.at));
    if (!d.bytes.empty()) {
      damaged.insert(damaged.end(), d.bytes.begin(), d.bytes.end());
      damaged.insert(damaged.end(), good.begin() + static_cast<std::ptrdiff_t>(d.at + d.bytes.size()), good.end());
    }
    EXPECT_EQ(MidiDurationMs(damaged), std::nullopt) << d.what;
  }
}

}  // namespace
