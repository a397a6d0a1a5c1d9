#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "StartedGame.h"
#include "ProbeProgram.h"
#include "platform/gdi/FontLookup.h"
#include "platform/runtime/CodePage.h"
#include "platform/sound/MidiFile.h"

namespace {

constexpr int kSpace = 32, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kZ = 90;

using Game = StartedGame;

TEST(GameTick, HeldFireKeyFiresOnEveryThirdTickAcrossTheCountersWrap) {
  struct Case { std::uint32_t start; std::vector<int> fired; };
  const Case cases[] = {
      {1000, {1, 0, 0, 1, 0, 0, 1}},
      {0, {0, 0, 1, 0, 0, 1, 0}},  // the first shot needs a count above 100
      {0xFFFFFFFFu - 119, {1, 0, 0, 1, 0, 0, 1}},  // ticks at -70, -20, 30, 80 ... of the wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Game game(c.start, kZ);
    std::vector<int> fired;
    for (std::size_t i = 0; i < c.fired.size(); ++i) {
      const std::size_t shots = BareMainWindow::Entities(game.Main().ShotList).size();
      game.QuietTick();
      const bool shot = BareMainWindow::Entities(game.Main().ShotList).size() > shots;
      fired.push_back(shot);
      if (shot) {
        EXPECT_EQ(game.Main().LastShotTime, game.backend.Ticks());
      }
    }
    EXPECT_EQ(fired, c.fired);
  }
}

TEST(GameTick, TapsBetweenTicksActOnceAndAPressInTheCooldownIsLost) {
  Game game;
  game.backend.ScriptKeyTap(1060, kZ);
  game.backend.ScriptKeyTap(1060, kRight);
  game.QuietTick();  // 1050
  game.QuietTick();  // 1100: one step and one shot, made in front of the player and moved
  EXPECT_EQ(game.Player().x, 15);
  ASSERT_EQ(BareMainWindow::Entities(game.Main().ShotList).size(), 1u);
  const Char& shot = *game.Main().ShotList->Pointer;
  EXPECT_EQ(std::make_pair(shot.x, shot.y), std::make_pair(Integer{35}, Integer{217}));
  EXPECT_EQ(game.Main().LastShotTime, 1100u);

  game.backend.ScriptKeyTap(1110, kZ);
  for (int i = 0; i < 3; ++i) game.QuietTick();  // 1150 in the cooldown; 1200, 1250 Z is up
  EXPECT_EQ(game.Player().x, 15);
  EXPECT_EQ(BareMainWindow::Entities(game.Main().ShotList).size(), 1u);
  EXPECT_EQ(game.Main().LastShotTime, 1100u);
}

TEST(GameTick, PlayerStaysWithinItsBounds) {
  Game game;
  struct Run { int key; Integer Char::*axis; std::vector<Integer> firstSteps; Integer end; };
  const Run runs[] = {{kRight, &Char::x, {15, 30, 45}, 480}, {kLeft, &Char::x, {465, 450}, 0},
                      {kUp, &Char::y, {185, 170}, -10}, {kDown, &Char::y, {5, 20}, 305}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.key);
    game.backend.ScriptKeyDown(game.backend.Ticks(), run.key);
    std::vector<Integer> seen;
    for (int i = 0; i < 40; ++i) {
      game.QuietTick();
      seen.push_back(game.Player().*run.axis);
    }
    game.backend.ScriptKeyUp(game.backend.Ticks(), run.key);
    for (std::size_t i = 0; i < run.firstSteps.size(); ++i) EXPECT_EQ(seen[i], run.firstSteps[i]);
    for (std::size_t i = 1; i < seen.size(); ++i) {
      EXPECT_EQ(std::abs(seen[i] - seen[i - 1]) % 15, 0);
      EXPECT_TRUE(seen[i] >= -10 && seen[i] <= 480);
    }
    EXPECT_EQ(seen.back(), run.end);
  }

  struct Both { Integer x, after; };
  for (const Both& b : {Both{0, 15}, Both{480, 480}, Both{240, 240}}) {
    game.Player().x = b.x;
    game.backend.ScriptKeyDown(game.backend.Ticks(), kLeft);
    game.backend.ScriptKeyDown(game.backend.Ticks(), kRight);
    game.QuietTick();
    game.backend.ScriptKeyUp(game.backend.Ticks(), kLeft);
    game.backend.ScriptKeyUp(game.backend.Ticks(), kRight);
    EXPECT_EQ(game.Player().x, b.after) << "Left and Right from " << b.x;
  }
}

TEST(GameTick, ATapAtABoundIsPolledAllTheSame) {
  // The key is polled before the bound is read, so the tap is used up at the bound and
  // does not move the player later.
  struct Case { int key; Integer x, y; };
  const Case cases[] = {{kLeft, 0, 150}, {kRight, 480, 150}, {kUp, 240, -10}, {kDown, 240, 305}};
  Game game;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    game.Player().x = c.x;
    game.Player().y = c.y;
    game.backend.ScriptKeyTap(game.backend.Ticks() + 10, c.key);
    game.QuietTick();
    EXPECT_EQ(std::make_pair(game.Player().x, game.Player().y), std::make_pair(c.x, c.y));
    game.Player().x = 240;
    game.Player().y = 150;
    game.QuietTick();
    EXPECT_EQ(std::make_pair(game.Player().x, game.Player().y), std::make_pair(Integer{240}, Integer{150}));
  }
}

TEST(GameTick, PassesRunInTheirOrderBeforeTheSchedule) {
  ResetRnd();
  std::vector<float> r(2000);
  for (float& v : r) v = Rnd();
  Game game;  // draws the same sequence from its start
  Form1& f = game.Main();
  int fired = 0, spawned = 0;
  for (Long frame = 20; frame < 150; ++frame) {
    SCOPED_TRACE(frame);
    f.ShotList->Pointer = nullptr;
    f.EnemyList->Pointer = nullptr;
    f.EnemyShotList->Pointer = nullptr;
    f.FrameCount = frame;
    // The shot flies to 120 and is tested where the enemy stands, 135, out of reach; moved
    // first, the enemy would be at 128, within it.
    const CharRef enemy = (f.EnemyList->Make(0, 135, 50), f.EnemyList->Pointer);
    f.ShotList->Make(96, 100, 50);
    // The enemy draws in the fourth pass, then the schedule.
    const std::size_t i = RndDrawCount();
    const bool fires = r[i] > 0.85f, spawns = static_cast<double>(r[i + 1]) > 0.9;
    game.Tick();
    EXPECT_EQ(RndDrawCount() - i, spawns ? 4u : 2u);
    EXPECT_EQ(f.Score, 0);
    EXPECT_EQ(f.ShotList->Pointer->x, 120);
    EXPECT_EQ(std::make_pair(enemy->x, enemy->y), std::make_pair(Integer{128}, Integer{57}));
    const auto enemies = BareMainWindow::Entities(f.EnemyList);
    ASSERT_EQ(enemies.size(), spawns ? 2u : 1u);
    EXPECT_EQ(enemies[0]->x, spawns ? 500 : 128);  // made after the passes: not yet moved
    // A shot fired in the fourth pass is first moved in the next tick.
    const auto shots = BareMainWindow::Entities(f.EnemyShotList);
    ASSERT_EQ(shots.size(), fires ? 1u : 0u);
    if (fires) {
      EXPECT_EQ(std::make_pair(shots[0]->x, shots[0]->y), std::make_pair(Integer{128}, Integer{67}));
    }
    fired += fires;
    spawned += spawns;
  }
  EXPECT_GT(fired, 5);
  EXPECT_GT(spawned, 5);
}

// Where `top` is opaque the frame shows its picture, also where `below`, drawn before it,
// is opaque in another colour. Returns how many such contested pixels there were.
int ExpectDrawnOver(const PixelBuffer& frame, const PixelBuffer& sheet, const Char& top, const Char& below) {
  const auto picture = [&](const Char& c, int x, int y) { return sheet.At(c.Kind + x - c.x, y - c.y) & 0xFFFFFF; };
  const auto opaque = [&](const Char& c, int x, int y) {
    return (sheet.At(c.Kind + x - c.x, 96 + y - c.y) & 0xFFFFFF) == 0xFFFFFF;
  };
  int contested = 0;
  for (int y = std::max(top.y, below.y); y < std::min(top.y + top.Size, below.y + below.Size); ++y) {
    for (int x = std::max(top.x, below.x); x < std::min(top.x + top.Size, below.x + below.Size); ++x) {
      if (!opaque(top, x, y)) continue;
      EXPECT_EQ(frame.At(x, y) & 0xFFFFFF, picture(top, x, y)) << x << "," << y;
      contested += opaque(below, x, y) && picture(below, x, y) != picture(top, x, y);
    }
  }
  return contested;
}

TEST(GameTick, PlayerShotsEnemyShotsAndEnemiesAreDrawnInTurnOverThePlayer) {
  // Three overlapping pairs, each far from whatever the other lists could hit.
  Game game;
  Form1& f = game.Main();
  game.Player().x = 100;
  game.Player().y = 100;
  const CharRef shotOverPlayer = (f.ShotList->Make(96, 88, 108), f.ShotList->Pointer);
  const CharRef shot = (f.ShotList->Make(96, 40, 250), f.ShotList->Pointer);
  const CharRef enemyShotOverShot = (f.EnemyShotList->Make(112, 84, 250), f.EnemyShotList->Pointer);
  const CharRef enemyShot = (f.EnemyShotList->Make(112, 428, 265), f.EnemyShotList->Pointer);
  const CharRef enemyOverEnemyShot = (f.EnemyList->Make(0, 407, 250), f.EnemyList->Pointer);
  game.QuietTick();
  ASSERT_EQ(f.Score, 0);
  ASSERT_EQ(std::make_pair(enemyOverEnemyShot->x, enemyOverEnemyShot->y), std::make_pair(Integer{400}, Integer{257}));
  const PixelBuffer& frame = *game.backend.FindWindow("Kestrova Version 2.1")->lastFrame;
  const PixelBuffer& sheet = *gdi::BitmapPixels(f.SpritePicture->Handle());
  EXPECT_GT(ExpectDrawnOver(frame, sheet, *shotOverPlayer, game.Player()), 20);
  EXPECT_GT(ExpectDrawnOver(frame, sheet, *enemyShotOverShot, *shot), 20);
  EXPECT_GT(ExpectDrawnOver(frame, sheet, *enemyOverEnemyShot, *enemyShot), 20);
}

// The score and armour line alone on black, and the top rows of a frame where it lies.
PixelBuffer ScoreLine(const std::string& text) { return TextOnBlack(0, 5, text); }
std::vector<std::uint32_t> Top(const PixelBuffer& frame) { return Region(frame, 0, 0, 500, 40); }

// A text as IPA Gothic draws it where the game places it, made by
// tools/make_text_fixtures.py with FreeType through Pillow, not by our TextOutA.
struct TextFixture {
  std::string font;  // the font file's name and size when the fixture was made
  std::uintmax_t fontBytes = 0;
  int left = 0, top = 0, width = 0, height = 0;  // the box of its ink in the frame
  std::vector<std::string> rows;                 // '#' where the ink is
  bool Inked(int x, int y) const {
    return x >= left && x < left + width && y >= top && y < top + height &&
           rows[static_cast<std::size_t>(y - top)][static_cast<std::size_t>(x - left)] == '#';
  }
};

TextFixture ReadTextFixture(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/tests/fixtures/" + name);
  TextFixture text;
  std::string word;
  in >> word >> text.font >> text.fontBytes >> word >> text.left >> text.top >> text.width >> text.height;
  for (std::string row; in >> row;) {
    EXPECT_EQ(row.size(), static_cast<std::size_t>(text.width)) << name;
    text.rows.push_back(row);
  }
  EXPECT_EQ(text.rows.size(), static_cast<std::size_t>(text.height)) << name;
  return text;
}

// The score line and the level banner come out pixel for pixel as the shipped font draws
// them, in their places: neither moved, nor inked more or less than where the glyphs
// cover half a pixel.
TEST(GameTick, ScoreLineAndBannerAreTheShippedFontsGlyphsInPlace) {
  EXPECT_EQ(ToAnsiCodePage(" 得点 0042  装甲 20").size(), 19u);
  const std::filesystem::path ipaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  ASSERT_TRUE(std::filesystem::exists(ipaGothic))
      << "the text fixtures need IPA Gothic (" << ipaGothic << ", fonts-ipafont-gothic): run scripts/install-deps.sh";
  gdi::LookUpTextFont();  // the desktop's choice, as the game makes it
  const std::vector<FontChoice> fonts = FindTextFonts();
  ASSERT_FALSE(fonts.empty());
  ASSERT_TRUE(std::filesystem::equivalent(fonts.front().path, ipaGothic))
      << "the game draws with " << fonts.front().path << ", the fixtures with " << ipaGothic;

  Game game;
  game.Main().Score = 42;
  game.QuietTick();
  const PixelBuffer& frame = *game.backend.FindWindow("Kestrova Version 2.1")->lastFrame;
  const struct {
    const char* fixture;
    int left, top, width, height;  // the part of the frame that holds the text and nothing else
  } texts[] = {{"score-line.txt", 0, 0, 500, 40}, {"level-banner.txt", 200, 140, 120, 50}};
  for (const auto& t : texts) {
    SCOPED_TRACE(t.fixture);
    const TextFixture text = ReadTextFixture(t.fixture);
    ASSERT_EQ(std::filesystem::file_size(ipaGothic), text.fontBytes)
        << "the fixture was drawn with " << text.font << " of " << text.fontBytes
        << " bytes (fonts-ipafont-gothic 00303 of Debian 12)";
    ASSERT_GT(text.width * text.height, 0);
    // Row by row, '#' white and '.' black, so that a failure shows where the two part.
    for (int y = t.top; y < t.top + t.height; ++y) {
      std::string expected, drawn;
      for (int x = t.left; x < t.left + t.width; ++x) {
        expected += text.Inked(x, y) ? '#' : '.';
        const std::uint32_t pixel = frame.At(x, y);
        drawn += pixel == 0xFFFFFFu ? '#' : pixel == 0 ? '.' : '?';
      }
      EXPECT_EQ(drawn, expected) << "row " << y;
    }
  }
}

// Each frame starts from a whole clear: once the player has flown along every edge and
// shots have left on the right, no pixel outside what this tick drew is anything but
// black, the last row and column included.
TEST(GameTick, EveryFrameStartsFromAWholeClear) {
  const TextFixture line = ReadTextFixture("score-line.txt");
  const TextFixture banner = ReadTextFixture("level-banner.txt");
  Game game(1000, kZ);
  // To the bottom right corner, along the bottom to the left, up to the top, to the middle.
  const struct { int key; int ticks; } legs[] = {{kRight, 33}, {kDown, 10}, {kLeft, 33},
                                                 {kUp, 22},    {kRight, 16}, {kDown, 10}};
  int checked = 0;
  for (const auto& leg : legs) {
    game.backend.ScriptKeyDown(game.backend.Ticks(), leg.key);
    for (int tick = 0; tick < leg.ticks; ++tick) {
      game.QuietTick();
      std::vector<const Char*> drawn = BareMainWindow::Entities(game.Main().ShotList);
      drawn.push_back(&game.Player());
      const auto inDrawn = [&](int x, int y) {
        return std::any_of(drawn.begin(), drawn.end(), [&](const Char* c) {
          return x >= c->x && x < c->x + c->Size && y >= c->y && y < c->y + c->Size;
        });
      };
      const auto inText = [&](const TextFixture& t, int x, int y) {
        return x >= t.left && x < t.left + t.width && y >= t.top && y < t.top + t.height;
      };
      const PixelBuffer& frame = *game.backend.FindWindow("Kestrova Version 2.1")->lastFrame;
      for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
          if (inDrawn(x, y) || inText(line, x, y) || inText(banner, x, y)) continue;
          ASSERT_EQ(frame.At(x, y), 0u) << "at " << x << "," << y << " with the player at " << game.Player().x
                                        << "," << game.Player().y;
          ++checked;
        }
      }
    }
    game.backend.ScriptKeyUp(game.backend.Ticks(), leg.key);
  }
  EXPECT_EQ(std::make_pair(game.Player().x, game.Player().y), std::make_pair(Integer{240}, Integer{140}));
  EXPECT_GT(checked, 0);
}

TEST(GameTick, ArmourCountsDownToZeroOnTheLastFrame) {
  Game game;
  for (int hit = 1; hit <= 21; ++hit) {
    SCOPED_TRACE(hit);
    game.Main().EnemyShotList->Make(112, Add<Integer>(game.Player().x, 20), game.Player().y);
    game.QuietTick();
    EXPECT_EQ(game.Main().Score, hit);
    const std::string line = Format(hit, " 得点 0000 ") + " 装甲 " + std::to_string(std::max(20 - hit, 0));
    // The last tick closes the window with its frame: the back buffer holds what it copied.
    const PixelBuffer& frame = hit < 21 ? *game.backend.FindWindow("Kestrova Version 2.1")->lastFrame
                                        : *gdi::BitmapPixels(gdi::SelectedBitmap(game.Main().BackDC->DC));
    EXPECT_TRUE(Top(frame) == Top(ScoreLine(line)));
  }
  EXPECT_EQ(game.Main().GameMode, 2);
  EXPECT_EQ(game.Main().Player->HP, 0);
}

TEST(GameTick, GameOverStepsRunInTheirOrder) {
  ProbeProgram p;
  p.StartGame();
  ASSERT_TRUE(p.app.RunUntil(100));
  ArrangeLastHit(p.main);
  ASSERT_TRUE(p.app.RunUntil(150));
  EXPECT_EQ(p.journal,
            (std::vector<std::string>{
                "game over window loads: last sound sndPlaySoundA moudameda!.wav -> 1; main open, "
                "timer off, mode 1; game over window open",
                "main window closing: last sound mciSendStringA close midifile -> 0; main open, "
                "timer off, mode 1; game over window open"}));
  EXPECT_EQ(p.backend.Sound().Traces().back(), "mciSendStringA status midifile mode -> 263");
  EXPECT_EQ(p.main.GameMode, 2);
  EXPECT_FALSE(p.main.Loaded());
  EXPECT_EQ(p.backend.ActiveWindow(), p.backend.FindWindow("GameOver")->id);
}

// The tick's poll plays the tune again from its start once it has played its length; a
// process stopped a while (SIGSTOP, a debugger) played nothing meanwhile.
TEST(GameTick, MusicPollRestartsTheTuneOnceItHasPlayedItsLength) {
  const std::uint32_t length = *MidiFileDurationMs(std::string(KESTROVA_SOURCE_DIR) + "/assets/Music.mid");
  struct Case {
    const char* what;
    std::uint32_t stoppedMs;  // a second into the tune
  };
  const Case cases[] = {{"played through", 0}, {"stopped for 40 s", 40000}};
  for (const Case& c : cases) {
    Game game;
    for (int i = 0; i < 20; ++i) game.QuietTick();
    game.backend.Suspend(c.stoppedMs);
    const int ticks = static_cast<int>(length / 50) - 20 + 5;
    for (int i = 0; i < ticks; ++i) game.QuietTick();
    // Every tick asks; the one due while the process was stopped runs once on waking.
    const std::size_t overdue = c.stoppedMs > 0 ? 1 : 0;
    EXPECT_EQ(game.CountTraces("mciSendStringA status midifile mode"), 20 + ticks + overdue) << c.what;
    std::vector<std::uint32_t> plays;
    for (const AudioCall& call : game.backend.Sound().Calls()) {
      if (call.kind == AudioCall::Kind::PlayMusicFromStart) plays.push_back(*call.time);
    }
    // First tick, then the first tick at least the tune's length of play after it.
    const std::uint32_t restart = 1050 + c.stoppedMs + (length + 49) / 50 * 50;
    EXPECT_EQ(plays, (std::vector<std::uint32_t>{1050, restart})) << c.what;
    EXPECT_EQ(game.CountTraces("mciSendStringA play midifile from 0 -> 0"), 2u) << c.what;
  }
}

TEST(GameTick, WithoutTheTuneEveryTickStillAsksAndTheGamePlaysOn) {
  Game game(1000, kSpace, {"Picture.Bmp", "ite.wav", "vornel.wav", "moudameda!.wav"});
  for (int i = 0; i < 30; ++i) game.Tick();
  EXPECT_EQ(game.CountTraces("mciSendStringA open Music.mid type sequencer alias midifile -> 275"), 1u);
  EXPECT_EQ(game.CountTraces("mciSendStringA status midifile mode -> 263"), 30u);
  EXPECT_EQ(game.CountTraces("mciSendStringA play"), 0u);
  EXPECT_EQ(game.Main().FrameCount, 30);
  EXPECT_TRUE(game.Main().Timer1.Enabled());
}

}  // namespace
