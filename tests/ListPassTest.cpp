#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "platform/headless/HeadlessBackend.h"

namespace {

class ListPass : public ::testing::Test, protected BareMainWindow {};

TEST_F(ListPass, EmptyListOrNoTargetsChangesNothing) {
  form.UpdateChars(form.ShotList, form.EnemyList);
  EXPECT_TRUE(Entities(form.ShotList).empty());
  Char& shot = Add(form.ShotList, 96, 100, 100);
  Add(form.EnemyList, 0, 100, 100);
  form.UpdateChars(form.ShotList, nullptr);
  EXPECT_EQ(shot.x, 120);
  EXPECT_EQ(form.Score, 0);
  EXPECT_EQ(Entities(form.EnemyList).size(), 1u);
}

TEST_F(ListPass, CullReadsXBeforeTheMoveAndIgnoresY) {
  struct Case { Integer x, y; bool stays; };
  const Case cases[] = {{-1, 100, false}, {0, 100, true}, {500, 100, true}, {501, 100, false},
                        {200, -5000, true}, {200, 5000, true}};
  for (const Case& c : cases) {
    form.PlayerList->Pointer = nullptr;
    const CharRef player = (Add(form.PlayerList, 64, c.x, c.y), form.PlayerList->Pointer);
    form.UpdateChars(form.PlayerList, nullptr);
    EXPECT_EQ(Entities(form.PlayerList).size(), c.stays ? 1u : 0u) << c.x << "," << c.y;
    EXPECT_EQ(player->x, c.x);  // the player is never moved by the pass
  }
}

TEST_F(ListPass, TheEntityAfterACulledOneIsMovedInTheSamePass) {
  struct Case { std::vector<Integer> before, after; };  // the shots' x, front first
  const Case cases[] = {{{501, 100}, {120}},
                        {{-1, 600, 100}, {120}},
                        {{100, 501, 200}, {120, 220}},
                        {{501, -1}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.before));
    form.ShotList->Pointer = nullptr;
    for (auto x = c.before.rbegin(); x != c.before.rend(); ++x) Add(form.ShotList, 96, *x, 50);
    form.UpdateChars(form.ShotList, nullptr);
    std::vector<Integer> after;
    for (const Char* shot : Entities(form.ShotList)) after.push_back(shot->x);
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(ListPass, ShotsFlyAndAreCulledOnePassAfterLeaving) {
  Char& shot = Add(form.ShotList, 96, 480, 50);
  form.UpdateChars(form.ShotList, nullptr);
  EXPECT_EQ(shot.x, 500);
  form.UpdateChars(form.ShotList, nullptr);
  EXPECT_EQ(shot.x, 520);
  form.UpdateChars(form.ShotList, nullptr);
  EXPECT_TRUE(Entities(form.ShotList).empty());

  CharRef enemyShot = (Add(form.EnemyShotList, 112, 10, 50), form.EnemyShotList->Pointer);
  form.UpdateChars(form.EnemyShotList, nullptr);
  EXPECT_EQ(enemyShot->x, -10);
  form.UpdateChars(form.EnemyShotList, nullptr);
  EXPECT_TRUE(Entities(form.EnemyShotList).empty());
}

TEST_F(ListPass, SmallEnemyCrossesInSeventyTwoPasses) {
  CharRef enemy = (Add(form.EnemyList, 0, 500, 165), form.EnemyList->Pointer);
  form.UpdateChars(form.EnemyList, nullptr);
  EXPECT_EQ(enemy->x, 493);
  for (int pass = 2; pass <= 72; ++pass) form.UpdateChars(form.EnemyList, nullptr);
  EXPECT_EQ(enemy->x, -4);
  EXPECT_EQ(Entities(form.EnemyList).size(), 1u);
  form.UpdateChars(form.EnemyList, nullptr);
  EXPECT_TRUE(Entities(form.EnemyList).empty());
}

TEST_F(ListPass, KindZeroStepsTowardTheDiagonal) {
  struct Case { Integer x, y, expectedY; };  // x before the move of 7
  const Case cases[] = {{307, 100, 107}, {107, 300, 293}, {107, 100, 100}};
  for (const Case& c : cases) {
    form.EnemyList->Pointer = nullptr;
    Char& e = Add(form.EnemyList, 0, c.x, c.y);
    form.UpdateChars(form.EnemyList, nullptr);
    EXPECT_EQ(e.x, c.x - 7);
    EXPECT_EQ(e.y, c.expectedY) << c.x << "," << c.y;
  }
}

TEST_F(ListPass, KindThirtyTwoDriftsByTheCosineOfTheScore) {
  struct Case { Integer score, step; };
  const Case cases[] = {{0, 7}, {1, 4}, {2, -3}, {3, -7}};
  for (const Case& c : cases) {
    form.EnemyList->Pointer = nullptr;
    form.Score = c.score;
    Char& e = Add(form.EnemyList, 32, 300, 100);
    form.UpdateChars(form.EnemyList, nullptr);
    EXPECT_EQ(e.y, 100 + c.step) << c.score;
  }
}

TEST_F(ListPass, ARaisedScoreSteersTheKindThirtyTwoEnemiesAfterIt) {
  Add(form.PlayerList, 64, 100, 282);
  Char& later = Add(form.EnemyList, 32, 300, 100);
  Add(form.EnemyList, 128, 100, 0);  // first in the list: swings to 282 onto the player and stays
  form.UpdateChars(form.EnemyList, form.PlayerList);
  EXPECT_EQ(form.Score, 1);
  EXPECT_EQ(later.y, 104);  // 7 cos(1) rounds to 4; with the score the pass began with, 7
}

TEST_F(ListPass, BossSwingsWithTheFrameCountAndNeverMovesSideways) {
  struct Case { Long frame; Integer y; };
  // From 5002 on, frames where the swing in single precision lands on another pixel: the
  // angle, the cosine or the sum rounded to single.
  const Case cases[] = {{0, 282},     {15, 117},    {30, -48},   {161, 50},
                        {162, 66},    {5002, 9},    {7607, 148}, {8619, 16},
                        {61268, 249}};
  for (const Case& c : cases) {
    form.EnemyList->Pointer = nullptr;
    form.FrameCount = c.frame;
    Char& boss = Add(form.EnemyList, 128, 404, 0);
    form.UpdateChars(form.EnemyList, nullptr);
    EXPECT_EQ(boss.y, c.y) << c.frame;
    EXPECT_EQ(boss.x, 404);
  }
}

TEST_F(ListPass, OneDrawPerEnemyInListOrderAndShotsFollowTheDraws) {
  Add(form.EnemyList, 0, 300, 100);
  Add(form.EnemyList, 96, 300, 100);  // a shot-like kind in the list draws nothing
  Add(form.EnemyList, 224, 404, 0);
  Add(form.EnemyList, 32, 200, 200);
  form.Level = 2;
  // The same draws, predicted.
  ResetRnd();
  int expectedShots = 0;
  for (int pass = 0; pass < 40; ++pass) {
    const float enemy32 = Rnd(), boss = Rnd(), enemy0 = Rnd();
    expectedShots += (enemy32 > 0.85f) + (boss + 2 / 10.0 > 0.85) + (enemy0 > 0.85f);
  }
  ResetRnd();
  for (int pass = 0; pass < 40; ++pass) {
    form.FrameCount = pass;
    for (Char* c = form.EnemyList->Pointer.get(); c != nullptr; c = c->Pointer.get()) {
      if (c->Kind != 224) c->x = 300;  // keep everyone on the field
    }
    form.UpdateChars(form.EnemyList, nullptr);
  }
  EXPECT_EQ(RndDrawCount(), 120u);
  EXPECT_EQ(static_cast<int>(Entities(form.EnemyShotList).size()), expectedShots);
  EXPECT_GT(expectedShots, 0);
  for (const Char* shot : Entities(form.EnemyShotList)) {
    EXPECT_EQ(shot->Kind, 112);
    EXPECT_EQ(shot->Size, 16);
  }
}

TEST_F(ListPass, FireTestsKeepTheirPrecision) {
  // Draws where single and double precision part: 0.85 in single is 14260634 / 2^24, just
  // above 0.85 in double; the others lie where r + Level / 10 passes 0.85 in double but
  // rounds onto 0.85 in single.
  struct Case { Integer kind; Byte level; double draw; bool fires; };
  const Case cases[] = {
      {0, 0, 14260634 / 16777216.0, false},   // single: r > 0.85f, and r equals it
      {32, 3, 14260634 / 16777216.0, false},  // the level plays no part for small enemies
      {0, 0, 14260635 / 16777216.0, true},
      {128, 0, 14260634 / 16777216.0, true},  // double: above 0.85
      {128, 1, 12582912 / 16777216.0, false},  // 0.75 + 0.1 is not above 0.85 in double
      {224, 2, 10905191 / 16777216.0, true},
      {320, 3, 9227469 / 16777216.0, true},
      {416, 4, 7549747 / 16777216.0, false},
      {416, 4, 7549748 / 16777216.0, true},
      {512, 5, 5872026 / 16777216.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", level " << int{c.level} << ", draw " << c.draw);
    form.EnemyList->Pointer = nullptr;
    form.EnemyShotList->Pointer = nullptr;
    form.Level = c.level;
    Add(form.EnemyList, c.kind, 300, 100);
    NextDrawWillBe(c.draw);
    const std::uint64_t drawn = RndDrawCount();
    form.UpdateChars(form.EnemyList, nullptr);
    EXPECT_EQ(RndDrawCount(), drawn + 1);
    EXPECT_EQ(Entities(form.EnemyShotList).size(), c.fires ? 1u : 0u);
  }
}

TEST_F(ListPass, ShotsLeaveFromWhereTheShooterStandsAfterItsSwing) {
  // A boss fires after its swing, a small enemy before its vertical step; both after
  // their move sideways.
  struct Case { Integer kind, x, y; Long frame; Integer shotX, shotY; };
  const Case cases[] = {{128, 404, 0, 0, 404, 282 + 49},
                        {224, 404, 200, 30, 404, -48 + 49},
                        {0, 300, 100, 0, 293, 100 + 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", frame " << c.frame);
    form.EnemyList->Pointer = nullptr;
    form.EnemyShotList->Pointer = nullptr;
    form.FrameCount = c.frame;
    Add(form.EnemyList, c.kind, c.x, c.y);
    NextDrawWillBe(16777215 / 16777216.0);
    form.UpdateChars(form.EnemyList, nullptr);
    const auto shots = Entities(form.EnemyShotList);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(std::make_pair(shots[0]->x, shots[0]->y), std::make_pair(c.shotX, c.shotY));
  }
}

TEST_F(ListPass, OverlapUsesTheSizeOfWhicheverStartsFirst) {
  // The shot moves 20 to the right before the test; the boss is the target and stays.
  struct Case { Integer shotX, shotY, bossX, bossY; bool hit; };
  const Case cases[] = {
      {80, 0, 112, 0, true},      // 12 < 16 - 3
      {80, 0, 113, 0, false},     // 13 is not less than 13, though the squares share columns
      {130, 0, 60, 0, true},      // the boss starts further left: 90 < 96 - 3
      {130, 0, 57, 0, false},     // 93 is not less than 93
      {80, 100, 100, 112, true},  // equal x overlaps; the shot starts higher: 12 < 13
      {80, 100, 100, 113, false},
      {80, 150, 100, 58, true},   // the boss starts higher: 92 < 93
      {80, 150, 100, 57, false},
  };
  for (const Case& c : cases) {
    form.ShotList->Pointer = nullptr;
    form.EnemyList->Pointer = nullptr;
    form.Score = 0;
    Add(form.ShotList, 96, c.shotX, c.shotY);
    Char& boss = Add(form.EnemyList, 128, c.bossX, c.bossY);
    form.UpdateChars(form.ShotList, form.EnemyList);
    EXPECT_EQ(form.Score, c.hit ? 1 : 0) << c.shotX << "," << c.shotY << " vs " << c.bossX << "," << c.bossY;
    EXPECT_EQ(boss.HP, c.hit ? 29 : 30);
    EXPECT_EQ(Entities(form.ShotList).empty(), c.hit);
  }
}

TEST_F(ListPass, AShotHitsOnlyTheNewestOfTwoEnemiesItOverlaps) {
  Char& older = Add(form.EnemyList, 0, 110, 100);
  Char& newer = Add(form.EnemyList, 32, 112, 100);
  Add(form.ShotList, 96, 90, 100);
  form.UpdateChars(form.ShotList, form.EnemyList);
  const auto enemies = Entities(form.EnemyList);
  ASSERT_EQ(enemies.size(), 1u);
  EXPECT_EQ(enemies[0], &older);
  (void)newer;
  EXPECT_EQ(form.Score, 1);
}

// A sound output that notes the score at each hit sound the game asks for.
class ScoreAtEachHitSound : public HeadlessAudio {
 public:
  explicit ScoreAtEachHitSound(const Integer& score) : score_(score) {}
  void Trace(const std::string& call) override {
    if (call.starts_with("sndPlaySoundA ite.wav")) scores.push_back(score_);
    HeadlessAudio::Trace(call);
  }
  std::vector<Integer> scores;

 private:
  const Integer& score_;
};

struct BackendHearingTheScore : HeadlessBackend {
  explicit BackendHearingTheScore(const Integer& score) : sound(score) {}
  AudioOutput& Audio() override { return sound; }
  ScoreAtEachHitSound sound;
};

TEST_F(ListPass, TwoShotsHitTwoEnemiesInOnePassEachSoundingAfterItsPoint) {
  BackendHearingTheScore backend(form.Score);
  Application app(backend, "Kestrova Version 2.1", ".");
  Add(form.EnemyList, 0, 312, 200);
  Add(form.EnemyList, 0, 112, 100);
  Add(form.ShotList, 96, 290, 200);                 // hits the enemy at 312
  Char& between = Add(form.ShotList, 96, 10, 300);  // skipped after the first hit
  Add(form.ShotList, 96, 90, 100);                  // newest: hits the enemy at 112
  form.UpdateChars(form.ShotList, form.EnemyList);
  EXPECT_EQ(form.Score, 2);
  EXPECT_TRUE(Entities(form.EnemyList).empty());
  EXPECT_EQ(Entities(form.ShotList), std::vector<const Char*>{&between});
  EXPECT_EQ(between.x, 10);
  // One hit sound per hit, each after the point that its hit scored.
  EXPECT_EQ(backend.sound.scores, (std::vector<Integer>{1, 2}));
}

TEST_F(ListPass, TheScanStopsWhenTheShotIsRemoved) {
  // Enemies behind the boss overlap the shot too; after the hit that removes the shot they
  // are no longer its targets, whether the hit removed the boss or not.
  for (const Byte bossHP : {Byte{0}, Byte{5}}) {
    SCOPED_TRACE(int{bossHP});
    form.ShotList->Pointer = nullptr;
    form.EnemyList->Pointer = nullptr;
    form.Score = 0;
    Char& behind = Add(form.EnemyList, 0, 112, 100);
    Char& next = Add(form.EnemyList, 0, 112, 100);
    Char& boss = Add(form.EnemyList, 128, 112, 100);
    boss.HP = bossHP;
    Char& trailing = Add(form.ShotList, 96, 10, 300);
    Add(form.ShotList, 96, 90, 100);
    form.UpdateChars(form.ShotList, form.EnemyList);
    EXPECT_EQ(form.Score, 1);
    const auto enemies = Entities(form.EnemyList);
    EXPECT_EQ(std::count(enemies.begin(), enemies.end(), &boss), bossHP > 0 ? 1 : 0);
    EXPECT_EQ(std::count(enemies.begin(), enemies.end(), &next), 1);
    EXPECT_EQ(std::count(enemies.begin(), enemies.end(), &behind), 1);
    EXPECT_EQ(Entities(form.ShotList), std::vector<const Char*>{&trailing});
    EXPECT_EQ(trailing.x, 10);
  }
}

TEST_F(ListPass, TheShotAfterARemovedShotSkipsOnePass) {
  Char& trailing = Add(form.ShotList, 96, 10, 200);  // older, further back in the list
  Add(form.ShotList, 96, 290, 100);                  // newest: will hit
  Add(form.EnemyList, 0, 310, 100);
  form.UpdateChars(form.ShotList, form.EnemyList);
  ASSERT_EQ(Entities(form.ShotList).size(), 1u);
  EXPECT_EQ(trailing.x, 10);  // neither moved nor drawn in that pass
  form.UpdateChars(form.ShotList, form.EnemyList);
  EXPECT_EQ(trailing.x, 30);
}

TEST_F(ListPass, EnemiesTouchingThePlayer) {
  CharRef player = (Add(form.PlayerList, 64, 100, 100), form.PlayerList->Pointer);
  Add(form.EnemyList, 0, 107, 100);
  form.UpdateChars(form.EnemyList, form.PlayerList);
  EXPECT_EQ(player->HP, 19);
  EXPECT_EQ(form.Score, 1);
  EXPECT_TRUE(Entities(form.EnemyList).empty());

  Char& boss = Add(form.EnemyList, 128, 100, 0);
  form.FrameCount = 1000;  // swing to y 100: cos(104.71666)*165+117
  boss.y = 100;
  form.UpdateChars(form.EnemyList, form.PlayerList);
  const bool touched = form.Score == 2;
  if (touched) {
    EXPECT_EQ(player->HP, 18);
    EXPECT_EQ(boss.HP, 29);
    EXPECT_EQ(Entities(form.EnemyList).size(), 1u);
  }
  EXPECT_EQ(touched, std::abs(boss.y - 100) < 93);
}

TEST_F(ListPass, PlayerLostToAShotLeavesTheEnemyPassNothingToTest) {
  CharRef player = (Add(form.PlayerList, 64, 100, 100), form.PlayerList->Pointer);
  player->HP = 0;
  Add(form.EnemyShotList, 112, 120, 100);
  form.UpdateChars(form.EnemyShotList, form.PlayerList);
  EXPECT_TRUE(Entities(form.PlayerList).empty());
  EXPECT_EQ(player->HP, 0);  // held by the test, as Player holds it in the game
  Char& enemy = Add(form.EnemyList, 0, 107, 100);
  form.UpdateChars(form.EnemyList, form.PlayerList);
  EXPECT_EQ(enemy.x, 100);
  EXPECT_EQ(form.Score, 1);
}

// Checks that the part of an entity's square inside the back buffer shows its sprite over
// black: the picture where the mask (the sheet's lower band) is white, black elsewhere.
// Returns how many of those pixels are opaque.
int ExpectSpriteOverBlack(const PixelBuffer& back, const PixelBuffer& sheet, const Char& c) {
  int opaque = 0;
  for (int dy = 0; dy < c.Size; ++dy) {
    for (int dx = 0; dx < c.Size; ++dx) {
      const int x = c.x + dx, y = c.y + dy;
      if (x < 0 || x >= back.width || y < 0 || y >= back.height) continue;
      const bool masked = (sheet.At(c.Kind + dx, 96 + dy) & 0xFFFFFF) == 0xFFFFFF;
      const std::uint32_t expected = masked ? (sheet.At(c.Kind + dx, dy) & 0xFFFFFF) : 0;
      EXPECT_EQ(back.At(x, y) & 0xFFFFFF, expected) << "kind " << c.Kind << " at " << x << "," << y;
      opaque += masked;
    }
  }
  return opaque;
}

TEST_F(ListPass, SpritesAreDrawnThroughTheirMaskOverTheBackground) {
  PatBlt(form.BackDC->DC, 0, 0, 500, 330, 1);
  const Char& player = Add(form.PlayerList, 64, 100, 100);
  form.UpdateChars(form.PlayerList, nullptr);
  EXPECT_GT(ExpectSpriteOverBlack(Back(), *gdi::BitmapPixels(form.SpritePicture->Handle()), player), 100);
  EXPECT_EQ(Back().At(99, 100) & 0xFFFFFF, 0u);
  EXPECT_EQ(Back().At(132, 100) & 0xFFFFFF, 0u);
}

// An entity that moves off the left edge is still drawn where it lands, partly showing;
// only the next pass culls it, and draws nothing of it.
TEST_F(ListPass, AnEntityMovedOffTheFieldIsDrawnThenCulledInTheNextPass) {
  struct Case { Integer kind, x; Integer movedX; };
  const Case cases[] = {{0, 3, -4}, {32, 6, -1}, {112, 10, -10}};
  const PixelBuffer& sheet = *gdi::BitmapPixels(form.SpritePicture->Handle());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    form.EnemyList->Pointer = nullptr;
    const CharRef entity = (Add(form.EnemyList, c.kind, c.x, 100), form.EnemyList->Pointer);
    PatBlt(form.BackDC->DC, 0, 0, 500, 330, 1);
    form.UpdateChars(form.EnemyList, nullptr);
    ASSERT_EQ(entity->x, c.movedX);
    ASSERT_EQ(Entities(form.EnemyList).size(), 1u);
    EXPECT_GT(ExpectSpriteOverBlack(Back(), sheet, *entity), 10) << "nothing of it would show";

    PatBlt(form.BackDC->DC, 0, 0, 500, 330, 1);
    form.UpdateChars(form.EnemyList, nullptr);
    EXPECT_TRUE(Entities(form.EnemyList).empty());
    EXPECT_EQ(Back().pixels, std::vector<std::uint32_t>(500 * 330, 0));
  }
}

TEST_F(ListPass, LaterEntitiesInTheListAreDrawnOverEarlierOnes) {
  Add(form.EnemyShotList, 112, 120, 100);  // older: drawn last, on top
  Add(form.EnemyShotList, 112, 128, 100);  // newest: drawn first
  form.UpdateChars(form.EnemyShotList, nullptr);
  const PixelBuffer& sheet = *gdi::BitmapPixels(form.SpritePicture->Handle());
  // Both move 20 left first: the older lies at 100, the newest at 108. Where the older
  // is opaque, its picture shows whatever the newest drew there.
  int checked = 0;
  for (int dx = 0; dx < 8; ++dx) {
    for (int dy = 0; dy < 16; ++dy) {
      if ((sheet.At(112 + 8 + dx, 96 + dy) & 0xFFFFFF) != 0xFFFFFF) continue;
      EXPECT_EQ(Back().At(108 + dx, 100 + dy) & 0xFFFFFF, sheet.At(112 + 8 + dx, dy) & 0xFFFFFF);
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
