#include <gtest/gtest.h>

#include "GameFixture.h"
#include "StartedGame.h"

namespace {

// One lost game from the first key, played by a fixed script: take off, climb, fly right
// and fire for a while, then sit still until the enemies have hit the player 21 times.
//
// The expectation below was recorded from a run of this script and checked by hand for
// plausibility: score rising by one per hit, the first enemies after FrameCount 20, the
// boss after 160, list lengths and sound counts that agree with each other, and the game
// over with the game-over window alone open. Any change in the order of random draws, hits
// or sounds changes these numbers; re-record only after finding why they changed.
struct Checkpoint {
  std::uint32_t at;  // ms after the first key
  int score, level, frameCount;
  std::size_t players, shots, enemies, enemyShots;
  std::uint64_t draws;
  std::size_t ite, vornel, moudameda, status, play, close;
  int gameMode;
  std::size_t openWindows;
  bool operator==(const Checkpoint&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Checkpoint& c) {
  return os << "{" << c.at << ", " << c.score << ", " << c.level << ", " << c.frameCount << ", " << c.players
            << ", " << c.shots << ", " << c.enemies << ", " << c.enemyShots << ", " << c.draws << ", " << c.ite
            << ", " << c.vornel << ", " << c.moudameda << ", " << c.status << ", " << c.play << ", " << c.close
            << ", " << c.gameMode << ", " << c.openWindows << "}";
}

constexpr std::uint32_t kStart = 1000;

void ScriptThePlay(HeadlessBackend& b) {
  b.ScriptKeyTap(kStart + 100, 39, 600);    // right
  b.ScriptKeyTap(kStart + 800, 38, 300);    // up
  b.ScriptKeyHold(kStart + 1200, 90, 6000); // fire, with the keyboard's repeats
  b.ScriptKeyTap(kStart + 3000, 40, 450);   // down while firing
  b.ScriptKeyTap(kStart + 5000, 39, 500);   // right while firing
}

TEST(GoldenRun, ALostGameFromTheFirstKeyToTheGameOver) {
  StartedGame game(kStart);
  auto& b = game.backend;
  ScriptThePlay(b);

  const std::uint32_t times[] = {1000, 3000, 6000, 10000, 20000, 40000, 60000};
  const std::vector<Checkpoint> expected = {
      // at    score level frames players shots enemies eshots draws ite vornel moudameda
      //       status play close mode windows
      {1000, 0, 0, 20, 1, 0, 0, 0, 0, 0, 0, 0, 20, 1, 1, 1, 1},
      {3000, 4, 0, 60, 1, 6, 2, 4, 84, 4, 41, 0, 60, 1, 1, 1, 1},
      {6000, 10, 0, 120, 1, 3, 2, 6, 330, 10, 132, 0, 120, 1, 1, 1, 1},
      {10000, 12, 1, 200, 1, 0, 2, 5, 635, 12, 168, 0, 200, 1, 1, 1, 1},  // the boss came at 160
      {20000, 15, 1, 400, 1, 0, 1, 2, 843, 15, 168, 0, 400, 1, 1, 1, 1},
      {40000, 27, 1, 800, 1, 0, 1, 6, 1243, 27, 168, 0, 800, 1, 1, 1, 1},
      // lost at tick 835: 21 hits on the player and 7 on enemies; the closing handler's close
      {60000, 28, 1, 835, 0, 0, 1, 5, 1278, 28, 168, 1, 835, 1, 2, 2, 1},
  };
  std::vector<Checkpoint> seen;
  Form1& f = game.Main();
  for (std::uint32_t t : times) {
    if (f.GameMode != 2) game.RunFor(kStart + t - b.Ticks());
    seen.push_back({t, f.Score, f.Level, f.FrameCount, BareMainWindow::Entities(f.PlayerList).size(),
                    BareMainWindow::Entities(f.ShotList).size(), BareMainWindow::Entities(f.EnemyList).size(),
                    BareMainWindow::Entities(f.EnemyShotList).size(), RndDrawCount(),
                    game.CountTraces("sndPlaySoundA ite.wav"), game.CountTraces("sndPlaySoundA vornel.wav"),
                    game.CountTraces("sndPlaySoundA moudameda!.wav"),
                    game.CountTraces("mciSendStringA status"), game.CountTraces("mciSendStringA play"),
                    game.CountTraces("mciSendStringA close"), f.GameMode, b.OpenWindows().size()});
  }
  EXPECT_EQ(seen, expected);
}

// Frames redo and show only what changed; over a whole game, what the window shows after
// every tick is exactly what the tick drew.
TEST(GoldenRun, EveryTickShowsExactlyWhatItDrew) {
  StartedGame game(kStart);
  ScriptThePlay(game.backend);
  Form1& f = game.Main();
  int ticks = 0;
  while (f.GameMode != 2) {
    game.RunFor(50);
    if (f.GameMode == 2) break;
    ++ticks;
    const auto& shown = game.backend.FindWindow("Kestrova Version 2.1")->lastFrame;
    const PixelBuffer& back = *gdi::BitmapPixels(gdi::SelectedBitmap(f.BackDC->DC));
    ASSERT_TRUE(shown.has_value());
    ASSERT_TRUE(f.ClientPixels().pixels == back.pixels) << "tick " << ticks;
    ASSERT_TRUE(shown->pixels == f.ClientPixels().pixels) << "tick " << ticks;
  }
  EXPECT_GT(ticks, 800);
}

}  // namespace
