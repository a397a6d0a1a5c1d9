/*
 * Drives the whole program without a screen: a HeadlessProgram is started, time is advanced with
 * RunFor and keys are scripted on its backend, then the windows, message boxes, error reports,
 * sound traces and the main form's fields are checked. Start must come before any RunFor or Press,
 * since the scripted times count from the backend's clock. The helpers rebuild the title picture,
 * record the form's counters, fake a game-over, and repaint the player in a copy of the sprite
 * sheet. ProbeProgram is used only for the closing-order check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "GameFixture.h"
#include "HeadlessProgram.h"
#include "ProbeProgram.h"
#include "platform/forms/EmbeddedAssets.h"
#include "platform/forms/Picture.h"

namespace {

// These are the Windows virtual-key codes of Space, Enter, Z, Q, S, F11 and F2.
constexpr int kSpace = 32, kEnter = 13, kZ = 90, kQ = 81, kS = 83, kF11 = 122, kF2 = 113;
const std::string kCaption = "Kestrova Version 2.1";
// Each trace is the call followed by its result after the arrow; the tests show 263 from a close
// with no tune open and 0 from closing the open tune.
const std::string kClose263 = "mciSendStringA close midifile -> 263";
const std::string kClose0 = "mciSendStringA close midifile -> 0";
const std::string kOpen = "mciSendStringA open Music.mid type sequencer alias midifile -> 0";
const std::string kVornel = "sndPlaySoundA vornel.wav -> 1";

// A key pressed and let go 1 ms from now; the program runs just past it.
bool Press(HeadlessProgram& game, int key) {
  // The tap is placed 1 ms ahead and the run lasts 2 ms, so both its down and up are handled; the
  // result is false once the program has ended, which the table test uses for Q.
  game.backend.ScriptKeyTap(game.backend.Ticks() + 1, key);
  return game.RunFor(2);
}

// The title screen as the form description places its pictures: black, and where two
// overlap the one listed first on top.
PixelBuffer ExpectedTitle() {
  // Listed from the top picture down; the loop below paints them in reverse, so the first listed
  // is painted last and wins where they overlap.
  struct Placed { const char* asset; int left, top, width, height; };
  const Placed top_to_bottom[] = {{"form1_image3.bmp", 65, 24, 370, 60},
                                  {"form1_image1.bmp", 0, 0, 94, 269},
                                  {"form1_image4.bmp", 80, 88, 376, 171},
                                  {"form1_image2.bmp", 22, 275, 455, 45}};
  PixelBuffer frame{500, 330, std::vector<std::uint32_t>(500 * 330, 0)};
  for (int i = 3; i >= 0; --i) {
    const Placed& p = top_to_bottom[i];
    const PixelBuffer picture = DecodeBmp(EmbeddedAsset(p.asset));
    EXPECT_EQ(picture.width, p.width) << p.asset;
    EXPECT_EQ(picture.height, p.height) << p.asset;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        // Every placement fits the 500 x 330 frame, e.g. the bottom strip ends at 22 + 455 = 477
        // across and 275 + 45 = 320 down.
        frame.pixels[static_cast<std::size_t>(p.top + y) * 500 + p.left + x] = picture.At(x, y);
      }
    }
  }
  return frame;
}

TEST(MainWindow, StartsFromAnotherFolderAndMakesItsOwnCurrent) {
  HeadlessProgram game;
  // Moving elsewhere first makes the later check show that the program set its own folder as
  // current.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  game.Start();
  ASSERT_TRUE(game.RunFor(10));
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), game.Folder()));
  EXPECT_TRUE(game.backend.MessageBoxes().empty());
  EXPECT_TRUE(game.backend.FindWindow(kCaption)->shown);
}

TEST(MainWindow, WithoutASpriteSheetFileShowsTheMessageAndEnds) {
  // The second round puts a folder where the sheet should be, so a name that exists but is no file
  // must also count as missing.
  const bool asFolder[] = {false, true};
  for (bool folder : asFolder) {
    // Every file but the sprite sheet is supplied.
    HeadlessProgram game({"ite.wav", "vornel.wav", "moudameda!.wav", "Music.mid"});
    if (folder) std::filesystem::create_directory(game.Folder() / "Picture.Bmp");
    game.Start();
    EXPECT_FALSE(game.RunFor(1000)) << folder;
    ASSERT_EQ(game.backend.MessageBoxes().size(), 1u);
    EXPECT_EQ(game.backend.MessageBoxes()[0].title, kCaption);
    EXPECT_EQ(game.backend.MessageBoxes()[0].text, "画像ﾌｧｲﾙが見つかりません");
    // The shell hears of it: a failure status, and which file was looked for where.
    EXPECT_EQ(game.app.ExitStatus(), 1);
    const std::string looked = "cannot start: the file \"Picture.Bmp\" was not found in the folder " +
                               game.Folder().string();
    EXPECT_EQ(game.backend.ErrorReports(),
              (std::vector<std::string>{kCaption + ": " + looked, kCaption + ": 画像ﾌｧｲﾙが見つかりません"}));
    for (const auto& window : game.backend.Windows()) EXPECT_FALSE(window.shown);
    // The only sound call is a close with no tune open, answered with 263.
    EXPECT_EQ(game.backend.Sound().Traces(), std::vector<std::string>{kClose263});
    EXPECT_EQ(game.Main().SpriteDC, nullptr);
  }
}

TEST(MainWindow, ABrokenSpriteSheetEndsWithTheRuntimeErrorReportNamingTheFile) {
  // The shipped sheet is read whole and damaged four ways; each must end with the runtime's
  // invalid-picture report.
  std::ifstream in(SourceAsset("Picture.Bmp"), std::ios::binary);
  const std::string sheet{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(sheet.size(), 1000u);
  std::string absurd = sheet;
  // In a BMP the width is the little-endian 32-bit field at byte 18, so these bytes make it
  // 0x7FFFFFFF.
  absurd.replace(18, 4, std::string("\xFF\xFF\xFF\x7F", 4));  // a width of 2^31 - 1
  const std::pair<const char*, std::string> sheets[] = {
      {"truncated", sheet.substr(0, sheet.size() / 2)},
      {"empty", ""},
      {"of absurd width", absurd},
      {"no picture at all", "BM this is no picture at all"},
  };
  for (const auto& [what, bytes] : sheets) {
    SCOPED_TRACE(what);
    // No assets are copied, so the only sheet is the one written next, and the file stream closes
    // at the end of that statement, before Start.
    HeadlessProgram game(std::vector<std::string>{});
    std::ofstream(game.Folder() / "Picture.Bmp", std::ios::binary) << bytes;
    game.Start();
    EXPECT_FALSE(game.RunFor(1000));
    // The box says what the runtime says; stderr also names the file and where it is.
    const std::string box = "Run-time error '481':\n\nInvalid picture";
    ASSERT_EQ(game.backend.MessageBoxes().size(), 1u);
    EXPECT_EQ(game.backend.MessageBoxes()[0].text, box);
    EXPECT_EQ(game.backend.ErrorReports(),
              std::vector<std::string>{kCaption + ": " + box + ": the file \"Picture.Bmp\" in the folder " +
                                       game.Folder().string()});
    EXPECT_EQ(game.app.ExitStatus(), 1);
    for (const auto& window : game.backend.Windows()) EXPECT_FALSE(window.shown);
  }
}

TEST(MainWindow, TitleScreenShowsTheFourPicturesAndNothingElse) {
  HeadlessProgram game;
  game.Start();
  ASSERT_TRUE(game.RunFor(5000));
  const auto* window = game.backend.FindWindow(kCaption);
  ASSERT_TRUE(window->lastFrame.has_value());
  const PixelBuffer expected = ExpectedTitle();
  EXPECT_TRUE(window->lastFrame->pixels == expected.pixels);
  // The banner lies whole over the strip's top right corner.
  const PixelBuffer banner = DecodeBmp(EmbeddedAsset("form1_image3.bmp"));
  // The banner spans columns 65 to 434 and the strip columns 0 to 93, so 65 to 93 is exactly where
  // they overlap.
  for (int y = 24; y <= 83; ++y) {
    for (int x = 65; x <= 93; ++x) ASSERT_EQ(window->lastFrame->At(x, y), banner.At(x - 65, y - 24));
  }
  // On the title the timer is off, nothing sounds and no frame is counted.
  EXPECT_FALSE(game.Main().Timer1.Enabled());
  EXPECT_TRUE(game.Traces().empty());
  EXPECT_EQ(game.Main().FrameCount, 0);
}

// The defaulted comparison checks every field; the player is compared by address, so a new player
// object differs even with equal values.
struct Snapshot {
  int mode;
  std::size_t players, shots, enemies, enemyShots;
  int score, frameCount, level;
  const Char* player;
  std::uint32_t lastShot;
  bool timer;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(Form1& f) {
  return {f.GameMode, BareMainWindow::Entities(f.PlayerList).size(), BareMainWindow::Entities(f.ShotList).size(),
          BareMainWindow::Entities(f.EnemyList).size(), BareMainWindow::Entities(f.EnemyShotList).size(),
          f.Score, f.FrameCount, f.Level, f.Player.get(), f.LastShotTime, f.Timer1.Enabled()};
}

// The game-over mode as a retry leaves it: the window shown again with the last game's
// lists, counters and player.
void ArrangeGameOver(Form1& f) {
  // Fills every list and counter with values that a return to the title must clear.
  f.GameMode = 2;
  f.ShotList->Make(96, 100, 100);
  f.EnemyList->Make(0, 300, 100);
  f.EnemyList->Make(224, 404, 50);
  f.EnemyShotList->Make(112, 200, 100);
  f.Score = 42;
  f.FrameCount = 300;
  f.Level = 2;
  f.LastShotTime = 777;
  // Make adds a new entity behind the Pointer of the Char it is called on, so the lost player
  // hangs off a private head and never enters PlayerList.
  auto lost = std::make_shared<Char>();
  lost->Make(64, 30, 40);
  f.Player = lost->Pointer;
  f.Player->HP = 0;
}

TEST(MainWindow, KeyDownsMakeTheTransitionsOfTheGameModes) {
  enum class Effect { None, Start, ReturnToTitle };
  struct Row { int mode; int key; Effect effect; bool vornel; bool ends; };
  // Each row starts a fresh program. Z sounds in every mode, Q ends the program in every mode, any
  // key starts a game from the title, and in game-over only Enter returns to the title.
  const Row rows[] = {
      {0, kSpace, Effect::Start, false, false}, {0, kEnter, Effect::Start, false, false},
      {0, kZ, Effect::Start, true, false},      {0, kF11, Effect::Start, false, false},
      {0, kF2, Effect::Start, false, false},    {0, kQ, Effect::Start, false, true},
      {1, kEnter, Effect::None, false, false},  {1, kSpace, Effect::None, false, false},
      {1, kZ, Effect::None, true, false},       {1, kQ, Effect::None, false, true},
      {2, kEnter, Effect::ReturnToTitle, false, false}, {2, kSpace, Effect::None, false, false},
      {2, kZ, Effect::None, true, false},       {2, kF11, Effect::None, false, false},
      {2, kQ, Effect::None, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(row.mode) + " key " + std::to_string(row.key));
    HeadlessProgram game;
    game.Start();
    ASSERT_TRUE(game.RunFor(10));
    Form1& f = game.Main();
    if (row.mode == 1) {
      ASSERT_TRUE(Press(game, kSpace));
    }
    if (row.mode == 2) ArrangeGameOver(f);
    // Cleared after the setup so the traces hold only what the pressed key caused.
    game.backend.Sound().ClearTraces();
    const Snapshot before = Take(f);

    EXPECT_EQ(Press(game, row.key), !row.ends);

    std::vector<std::string> sounds;
    Snapshot expected = before;
    switch (row.effect) {
      case Effect::None:
        break;
      case Effect::Start: {
        sounds = {kClose263, kOpen};
        ASSERT_EQ(BareMainWindow::Entities(f.PlayerList).size(), 1u);
        const Char& player = *f.PlayerList->Pointer;
        EXPECT_EQ(f.Player.get(), &player);
        // A new game puts one player of kind 64 at (0, 200) with 20 HP.
        EXPECT_EQ(std::tie(player.Kind, player.x, player.y, player.HP), std::make_tuple(Integer{64}, Integer{0}, Integer{200}, Byte{20}));
        expected.mode = 1, expected.players = 1, expected.player = &player, expected.timer = true;
        break;
      }
      case Effect::ReturnToTitle:
        sounds = {kClose263};
        // The return to the title empties the lists and zeroes the counters, but keeps the player
        // pointer and the last shot time.
        expected.mode = 0, expected.shots = expected.enemies = expected.enemyShots = 0;
        expected.score = expected.frameCount = expected.level = 0;
        break;
    }
    if (row.vornel) sounds.push_back(kVornel);
    if (row.ends) {
      // Ending at once: the windows go without their closing handler.
      EXPECT_TRUE(game.app.Ended());
      EXPECT_EQ(game.app.ExitStatus(), 0);
      expected.timer = false;
    }
    EXPECT_EQ(game.Traces(), sounds);
    // After an immediate end only the mode is compared.
    if (!row.ends) {
      EXPECT_TRUE(Take(f) == expected);
    }
    EXPECT_EQ(f.GameMode, expected.mode);
  }
}

TEST(MainWindow, AHeldZStartsOneGameAndSoundsOnEveryKeyDown) {
  HeadlessProgram game;
  game.backend.ScriptKeyHold(1000, kZ, 600);  // repeats at 500, 533, 566 and 599 ms
  game.Start();
  ASSERT_TRUE(game.RunFor(700));
  // Five sounds for one held key: the first key-down and each of the four repeats; only the first
  // starts a game, so the tune opens once.
  EXPECT_EQ(game.CountTraces(kVornel), 5u);
  EXPECT_EQ(game.CountTraces(kOpen), 1u);
  EXPECT_EQ(game.Main().GameMode, 1);
  EXPECT_EQ(game.backend.FindWindow(kCaption)->frameCount, 1 + 14) << "the title, then one frame a tick";
}

// Starts a game and makes its next tick the last.
Form1& StartAGameAboutToBeLost(HeadlessProgram& game) {
  game.Start();
  EXPECT_TRUE(Press(game, kSpace));
  EXPECT_TRUE(game.RunFor(100));
  ArrangeLastHit(game.Main());
  return game.Main();
}

TEST(MainWindow, LostGameRetryAndReturnToTheTitle) {
  HeadlessProgram game;
  Form1& f = StartAGameAboutToBeLost(game);
  game.backend.Sound().ClearTraces();
  ASSERT_TRUE(game.RunFor(50));
  // The loss sounds the hit, then the game-over voice, then closes the open tune before asking its
  // status.
  EXPECT_EQ(game.Traces(), (std::vector<std::string>{"sndPlaySoundA ite.wav -> 1",
                                                     "sndPlaySoundA moudameda!.wav -> 1", kClose0,
                                                     "mciSendStringA status midifile mode -> 263"}));
  ASSERT_EQ(f.GameMode, 2);
  EXPECT_FALSE(f.Loaded());

  // The handles are noted to show that a retry keeps both device contexts but selects freshly
  // loaded bitmaps into them.
  const HDC spriteDC = f.SpriteDC->DC, backDC = f.BackDC->DC;
  const HBITMAP spriteBitmap = gdi::SelectedBitmap(spriteDC), backBitmap = gdi::SelectedBitmap(backDC);
  const int bitmaps = gdi::LiveBitmapCount();
  const Char* lastPlayer = f.Player.get();
  game.backend.Sound().ClearTraces();

  ASSERT_TRUE(Press(game, kS));  // retry from the game-over window
  EXPECT_EQ(f.SpriteDC->DC, spriteDC);
  EXPECT_EQ(f.BackDC->DC, backDC);
  EXPECT_NE(gdi::SelectedBitmap(spriteDC), spriteBitmap);
  EXPECT_NE(gdi::SelectedBitmap(backDC), backBitmap);
  // The old back bitmap is gone and the live count is unchanged, so each new bitmap took the place
  // of a freed one.
  EXPECT_EQ(gdi::BitmapPixels(backBitmap), nullptr);
  EXPECT_EQ(gdi::LiveBitmapCount(), bitmaps);
  EXPECT_FALSE(f.Timer1.Enabled());
  EXPECT_TRUE(game.backend.FindWindow(kCaption)->lastFrame->pixels == ExpectedTitle().pixels);
  EXPECT_FALSE(game.backend.FindWindow("GameOver")->open);
  EXPECT_TRUE(game.Traces().empty());

  ASSERT_TRUE(Press(game, kEnter));
  EXPECT_EQ(game.Traces(), std::vector<std::string>{kClose263});
  EXPECT_EQ(f.GameMode, 0);
  // Returning to the title leaves the lost player in place; only the next start replaces it with
  // the new head of PlayerList.
  EXPECT_EQ(f.Player.get(), lastPlayer);

  ASSERT_TRUE(Press(game, kSpace));
  EXPECT_EQ(f.GameMode, 1);
  EXPECT_NE(f.Player.get(), lastPlayer);
  EXPECT_EQ(f.Player, f.PlayerList->Pointer);
}

// The game's sprite sheet with the player's picture painted over in one colour, its mask
// kept: the player then shows in that colour wherever it is opaque.
std::string SheetWithThePlayerIn(std::uint32_t rgb) {
  std::ifstream in(SourceAsset("Picture.Bmp"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reads a little-endian field of the given byte size from the file.
  const auto field = [&](std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    return v;
  };
  // An uncompressed bottom-up 24-bit sheet of 608 x 192, as the game ships it.
  EXPECT_EQ(field(18, 4), 608u);
  EXPECT_EQ(field(22, 4), 192u);
  EXPECT_EQ(field(28, 2), 24u);
  // 608 pixels of 3 bytes make a 1824-byte row, a multiple of 4, so rows carry no padding.
  const std::size_t pixelsAt = field(10, 4), stride = 608 * 3;
  // Only the picture band rows 0 to 31 of columns 64 to 95 are painted; the mask band from row 96
  // keeps its shape.
  for (int y = 0; y < 32; ++y) {
    for (int x = 64; x < 96; ++x) {
      // Rows are stored bottom-up, so picture row y lies at file row 191 - y; e.g. pixel (64, 0)
      // starts at pixelsAt + 191 * 1824 + 192, with bytes in blue, green, red order.
      const std::size_t at = pixelsAt + static_cast<std::size_t>(191 - y) * stride + static_cast<std::size_t>(x) * 3;
      bytes.at(at) = static_cast<char>(rgb & 0xFF);
      bytes.at(at + 1) = static_cast<char>(rgb >> 8 & 0xFF);
      bytes.at(at + 2) = static_cast<char>(rgb >> 16 & 0xFF);
    }
  }
  return bytes;
}

TEST(MainWindow, ARetryReadsTheSpriteSheetAnewFromItsChangedFile) {
  HeadlessProgram game;
  Form1& f = StartAGameAboutToBeLost(game);
  ASSERT_TRUE(game.RunFor(50));
  ASSERT_EQ(f.GameMode, 2);

  // A new sheet of the same size takes the old one's place, as an editor saving it would.
  constexpr std::uint32_t kPainted = 0x3366CC;
  const std::filesystem::path sheet = game.Folder() / "Picture.Bmp";
  const std::filesystem::path saved = game.Folder() / "Picture.Bmp.new";
  std::ofstream(saved, std::ios::binary) << SheetWithThePlayerIn(kPainted);
  // Written beside it and renamed over it, so the sheet file is replaced whole.
  std::filesystem::rename(saved, sheet);

  // Retry, back to the title, then a new game, which must read the sheet again.
  ASSERT_TRUE(Press(game, kS));
  ASSERT_TRUE(Press(game, kEnter));
  ASSERT_TRUE(Press(game, kSpace));
  const auto* window = game.backend.FindWindow(kCaption);
  const int framesBefore = window->frameCount;
  ASSERT_TRUE(game.RunFor(50));
  // Exactly one tick runs, so the player is still at its start.
  ASSERT_EQ(window->frameCount, framesBefore + 1);
  ASSERT_EQ(std::make_pair(f.Player->x, f.Player->y), std::make_pair(Integer{0}, Integer{200}));

  // The first frame: where the mask is opaque the player shows the new colour, elsewhere
  // the black of the cleared playfield.
  const PictureRef shipped = LoadPicture(SourceAsset("Picture.Bmp"));
  const PixelBuffer& old = *gdi::BitmapPixels(shipped->Handle());
  int opaque = 0, changed = 0;
  for (int dy = 0; dy < 32; ++dy) {
    for (int dx = 0; dx < 32; ++dx) {
      const bool masked = (old.At(64 + dx, 96 + dy) & 0xFFFFFF) == 0xFFFFFF;
      ASSERT_EQ(window->lastFrame->At(dx, 200 + dy) & 0xFFFFFF, masked ? kPainted : 0u) << dx << "," << dy;
      opaque += masked;
      // Counts opaque pixels whose shipped colour differs from the new one, so the test would fail
      // if the old sheet were still in use.
      changed += masked && (old.At(64 + dx, dy) & 0xFFFFFF) != kPainted;
    }
  }
  EXPECT_GT(opaque, 100);
  EXPECT_GT(changed, 100);  // the shipped sheet would have shown otherwise
}

TEST(MainWindow, ClosedByHandDuringAGameItClosesTheTuneFirst) {
  ProbeProgram p;
  p.StartGame();
  ASSERT_TRUE(p.app.RunUntil(120));
  p.backend.ScriptCloseRequest(121, kCaption);
  // The close request ends the program, so the run returns false; the probe's journal records the
  // state the closing handler sees.
  EXPECT_FALSE(p.app.RunUntil(200));
  // The tune is already closed, with result 0, when the main window's closing handler runs, while
  // the game is still in mode 1 with its timer on.
  EXPECT_EQ(p.journal, std::vector<std::string>{
      "main window closing: last sound " + kClose0 + "; main open, timer on, mode 1; game over window closed"});
  EXPECT_FALSE(p.backend.FindWindow(kCaption)->open);
  EXPECT_FALSE(p.backend.Sound().MusicPlaying());
}

}  // namespace
