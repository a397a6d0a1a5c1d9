/*
 * Drives the level schedule one 50 ms tick at a time through StartedGame, setting Form1's Level
 * and FrameCount directly to reach each step. The steps are the level banner, chance spawns of
 * small enemies from frame 20 to 149, ten quiet ticks, the boss at frame 160, the end of a level
 * once no enemy is left, and the mission-complete close after the fifth level. RndDrawCount tells
 * how many random draws a tick took, and NextDrawWillBe fixes the next draw.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GameFixture.h"
#include "StartedGame.h"

namespace {

const std::string kCaption = "Kestrova Version 2.1";

// The banner's corner of the frame.
std::vector<std::uint32_t> BannerArea(const PixelBuffer& frame) { return Region(frame, 220, 150, 110, 40); }

// The banner reads one more than Level, so Level 4 shows "Level 5". For a later level, FrameCount
// 161 with no enemy ends the previous level on the first tick. The 25 ticks after that must show
// the banner for exactly row.ticks ticks, starting from the first.
TEST(LevelSchedule, BannerShowsTwentyTicksInLevelOneAndNineteenLater) {
  struct Row { Byte levelBefore; const char* text; int ticks; };
  for (const Row& row : {Row{0, "Level 1", 20}, Row{1, "Level 2", 19}, Row{4, "Level 5", 19}}) {
    SCOPED_TRACE(row.text);
    StartedGame game;
    if (row.levelBefore > 0) {  // the tick on which the level before ends
      game.Main().Level = row.levelBefore;
      game.Main().FrameCount = 161;
      game.Tick();
    }
    // The expected banner is the same corner of a black frame holding only the text drawn at (228,
    // 160).
    const auto banner = BannerArea(TextOnBlack(228, 160, row.text));
    std::vector<bool> shown;
    for (int i = 0; i < 25; ++i) {
      game.Tick();
      shown.push_back(BannerArea(*game.backend.FindWindow(kCaption)->lastFrame) == banner);
    }
    std::vector<bool> expected(25, false);
    std::fill(expected.begin(), expected.begin() + row.ticks, true);
    EXPECT_EQ(shown, expected);
  }
}

TEST(LevelSchedule, SmallEnemiesComeByChanceWithOneDrawOrThree) {
  ResetRnd();
  // These are the 400 draws a fresh game will take, so r[RndDrawCount()] is the next draw of a
  // tick.
  std::vector<float> r;
  for (int i = 0; i < 400; ++i) r.push_back(Rnd());
  int passed = 0, failed = 0;
  for (Byte level : {0, 2, 4}) {
    StartedGame game;  // draws the same sequence from its start
    Form1& f = game.Main();
    f.Level = level;
    for (Long frame = 20; frame <= 149; frame += 3) {
      // Emptied each time, so the list holds only what this tick made.
      f.EnemyList->Pointer = nullptr;
      f.EnemyShotList->Pointer = nullptr;
      f.FrameCount = frame;
      const std::size_t i = RndDrawCount();
      // A spawn needs draw + level/10 above 0.9, so the draw must exceed 0.9 at level 0, 0.7 at
      // level 2 and 0.5 at level 4.
      const bool spawns = static_cast<double>(r[i]) + level / 10.0 > 0.9;
      game.Tick();
      // A spawn takes two more draws, for kind and height; a tick with no spawn takes one.
      EXPECT_EQ(RndDrawCount() - i, spawns ? 3u : 1u) << frame;
      const auto enemies = BareMainWindow::Entities(f.EnemyList);
      ASSERT_EQ(enemies.size(), spawns ? 1u : 0u);
      if (spawns) {
        ++passed;
        // Kind is the second draw rounded to 0 or 1, times 32. Y is the third draw times 330,
        // rounded, so a draw of 0.5 gives 165.
        EXPECT_EQ(enemies[0]->Kind, std::nearbyint(r[i + 1]) * 32);
        EXPECT_EQ(enemies[0]->x, 500);
        EXPECT_EQ(enemies[0]->y, std::nearbyint(static_cast<double>(r[i + 2]) * 330));
      } else {
        ++failed;
      }
    }
  }
  // Both branches must have been taken more than five times for the comparison to test both.
  EXPECT_GT(passed, 5);
  EXPECT_GT(failed, 5);
}

TEST(LevelSchedule, AnEnemyComesOnlyAboveNineTenths) {
  // In level 5 a first draw of one half brings the sum to exactly 0.9 in double precision.
  struct Case { double draw; bool spawns; };
  // The first and last draws lie one step of 2^-24 below and above 0.5. With level 4 adding 0.4,
  // only the one above passes the strict test.
  const Case cases[] = {{8388607 / 16777216.0, false}, {0.5, false}, {8388609 / 16777216.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    StartedGame game;
    Form1& f = game.Main();
    f.Level = 4;
    f.FrameCount = 20;
    NextDrawWillBe(c.draw);
    const std::uint64_t draws = RndDrawCount();
    game.Tick();
    EXPECT_EQ(RndDrawCount() - draws, c.spawns ? 3u : 1u);
    EXPECT_EQ(BareMainWindow::Entities(f.EnemyList).size(), c.spawns ? 1u : 0u);
  }
}

TEST(LevelSchedule, QuietTicksThenTheBoss) {
  for (Byte level = 0; level < 5; ++level) {
    SCOPED_TRACE(level);
    StartedGame game;
    Form1& f = game.Main();
    f.Level = level;
    // From 150, ten ticks bring FrameCount to 160 with no draw and no enemy.
    f.FrameCount = 150;
    const std::uint64_t draws = RndDrawCount();
    for (int i = 0; i < 10; ++i) game.Tick();
    EXPECT_EQ(RndDrawCount(), draws);
    EXPECT_EQ(f.EnemyList->Pointer, nullptr);
    ASSERT_EQ(f.FrameCount, 160);
    // The tick at 160 makes the boss without a draw, raises Level and moves FrameCount to 161; at
    // level 2 the boss's kind is 128 + 192 = 320.
    game.Tick();
    EXPECT_EQ(RndDrawCount(), draws);
    const auto enemies = BareMainWindow::Entities(f.EnemyList);
    ASSERT_EQ(enemies.size(), 1u);
    EXPECT_EQ(std::make_tuple(enemies[0]->Kind, enemies[0]->x, enemies[0]->y, enemies[0]->HP),
              std::make_tuple(Integer(128 + 96 * level), Integer{404}, Integer{0}, Byte{30}));
    EXPECT_EQ(f.Level, level + 1);
    EXPECT_EQ(f.FrameCount, 161);
  }
}

TEST(LevelSchedule, ALevelEndsOnlyWhenNoEnemyIsLeft) {
  enum class Enemy { None, Boss, TouchingThePlayer };
  struct Row { Long frame; Byte level; Enemy enemy; Long after; };
  // The last field is FrameCount after one tick: 1 when a level ends with no enemy, the count plus
  // one while an enemy is left, and 1000001 after the fifth level. A count of 1000000 at level 2
  // follows the same rule: plus one with the boss, 1 without.
  const Row rows[] = {
      {161, 1, Enemy::None, 1},          {161, 1, Enemy::Boss, 162},
      {161, 2, Enemy::TouchingThePlayer, 1},  // the last enemy goes in this tick's pass
      {5000, 3, Enemy::None, 1},         {161, 5, Enemy::None, 1000001},
      {1000000, 2, Enemy::Boss, 1000001}, {1000000, 2, Enemy::None, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.frame) + " level " + std::to_string(row.level));
    StartedGame game;
    Form1& f = game.Main();
    f.FrameCount = row.frame;
    f.Level = row.level;
    // Make takes kind, x and y, as the boss made below at 224, 404, 0 matches the boss tuple
    // checked above.
    f.EnemyShotList->Make(112, 300, 40);  // shots in flight do not count, and carry over
    if (row.enemy == Enemy::Boss) f.EnemyList->Make(224, 404, 0);
    if (row.enemy == Enemy::TouchingThePlayer) f.EnemyList->Make(0, 7, 200);
    game.Tick();
    EXPECT_EQ(f.FrameCount, row.after);
    EXPECT_EQ(f.Level, row.level);
    EXPECT_NE(f.EnemyShotList->Pointer, nullptr);
  }
}

TEST(LevelSchedule, MissionsEndShowsTheResultThenClosesTheMainWindow) {
  StartedGame game;
  Form1& f = game.Main();
  f.Level = 5;
  f.FrameCount = 161;
  game.Tick();  // the fifth level ends
  ASSERT_EQ(f.FrameCount, 1000001);
  game.backend.Sound().ClearTraces();
  const std::uint64_t draws = RndDrawCount();
  // Each of the 39 ticks closes the music and asks its status. Only the first close returns 0, and
  // only the first tick plays moudameda!.wav.
  for (int i = 0; i < 39; ++i) {
    const std::size_t before = game.Traces().size();
    game.Tick();
    std::vector<std::string> tick(game.Traces().begin() + static_cast<long>(before), game.Traces().end());
    std::vector<std::string> expected = {i == 0 ? "mciSendStringA close midifile -> 0"
                                                : "mciSendStringA close midifile -> 263"};
    if (i == 0) expected.push_back("sndPlaySoundA moudameda!.wav -> 1");
    expected.push_back("mciSendStringA status midifile mode -> 263");
    EXPECT_EQ(tick, expected) << i;
  }
  // FrameCount runs from 1000001 to 1000040 without a draw.
  EXPECT_EQ(RndDrawCount(), draws);  // no enemy is made any more
  EXPECT_EQ(f.FrameCount, 1000040);
  EXPECT_TRUE(f.Loaded());
  const auto& log = game.backend.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "open Mission Completed！ 500x330"), 1);

  // On the closing tick nothing after the schedule runs: with the player gone, a game-over
  // test would show the game-over window, and a copy to the window would open it again.
  f.PlayerList->Pointer = nullptr;
  game.backend.Sound().ClearTraces();
  // The count of frames copied to the main window so far, to check that the closing tick copies
  // none.
  const int frames = game.backend.FindWindow(kCaption)->frameCount;
  // On the closing tick only the music close is traced, the main window unloads and GameMode stays
  // 1.
  ASSERT_TRUE(game.Tick());
  EXPECT_EQ(game.Traces(), std::vector<std::string>{"mciSendStringA close midifile -> 263"});
  EXPECT_EQ(f.FrameCount, 1000040);
  EXPECT_FALSE(f.Loaded());
  EXPECT_EQ(game.backend.FindWindow(kCaption)->frameCount, frames);
  EXPECT_EQ(game.backend.FindWindow("GameOver"), nullptr);
  EXPECT_EQ(f.GameMode, 1);
  // The mission-complete window ends the program four seconds after it loaded.
  EXPECT_FALSE(game.RunFor(4000));
  // RunFor returned false because the program ended, and it ended with status 0.
  EXPECT_EQ(game.app.ExitStatus(), 0);
}

}  // namespace
