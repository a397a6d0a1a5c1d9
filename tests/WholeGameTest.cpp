// Whole games, headless, from the first key to a result window and out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GamePlay.h"

namespace {

using namespace play;

const std::string kEndSound = "sndPlaySoundA moudameda!.wav -> 1";
constexpr std::uint32_t kStartKeyAt = 2000;

// The first index at or after `from` whose trace is `trace`, or the size.
std::size_t Find(const std::vector<std::string>& traces, const std::string& trace, std::size_t from = 0) {
  return static_cast<std::size_t>(std::find(traces.begin() + static_cast<std::ptrdiff_t>(from), traces.end(), trace) -
                                  traces.begin());
}

// A player who steers: each tick it lines its shots up with the nearest enemy ahead, or
// with the boss, and holds the fire key.
class SteeringPlayer {
 public:
  explicit SteeringPlayer(HeadlessProgram& game) : game_(game), keys_(game.backend) {}

  // One tick: reads the game as it stands, holds the keys, lets the tick run.
  bool Tick(bool keepArmour) {
    Form1& main = game_.Main();
    const Char* player = main.PlayerList->Pointer.get();
    if (player != nullptr) {
      // The bot steers and shoots but never dodges; the armour top-up keeps it alive so
      // that the run reaches the mission's end on every change of the game's rules.
      if (keepArmour) main.Player->HP = 20;
      keys_.Hold(KeysFor(main, *player));
    }
    return game_.RunFor(kTick);
  }
  void Release() { keys_.Hold({}); }

 private:
  static std::set<int> KeysFor(const Form1& main, const Char& player) {
    const Char* target = nullptr;
    for (const Char* e = main.EnemyList->Pointer.get(); e != nullptr; e = e->Pointer.get()) {
      if (e->x <= player.x + 20) continue;  // already past the guns
      if (target == nullptr || e->x < target->x) target = e;
    }
    std::set<int> keys = {vbKeyZ};
    if (target == nullptr) return keys;
    // A shot leaves 17 pixels below the player; aim it at the target's upper middle.
    const int aim = target->y + target->Size / 3 - 17 - 8;
    if (player.y < aim - 7) keys.insert(vbKeyDown);
    if (player.y > aim + 7) keys.insert(vbKeyUp);
    return keys;
  }

  HeadlessProgram& game_;
  KeyBoard keys_;
};

TEST(WholeGame, LostThenRetryThenTheTitleThenANewGame) {
  HeadlessProgram game;
  game.backend.ScriptKeyTap(kStartKeyAt, 32);
  // A few shots early on, so that the last shot's time is worth keeping.
  game.backend.ScriptKeyTap(kStartKeyAt + 500, vbKeyZ, 400);
  game.Start();
  Form1& main = game.Main();
  std::uint32_t lostAt = 0;
  int lastHp = -1;
  // Sitting still the player is worn down by enemies and their shots.
  const bool lost = RunUntil(
      game,
      [&] {
        if (main.GameMode == 1 && main.PlayerList->Pointer) lastHp = main.Player->HP;
        if (IsOpen(game, kGameOverCaption)) lostAt = game.backend.Ticks();
        return lostAt != 0;
      },
      30 * 60 * 1000);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lastHp, 0);  // the last hit came with no armour left
  EXPECT_EQ(main.Player->HP, 0);
  EXPECT_GT(main.Score, 20);
  EXPECT_NE(main.LastShotTime, 0u);

  // The game-over tick: the sound, the timer off, the game-over window, then the main
  // window closes with the music, and the mode is the game-over mode.
  const std::vector<std::string>& traces = game.Traces();
  const std::size_t sound = Find(traces, kEndSound);
  ASSERT_LT(sound, traces.size());
  EXPECT_EQ(Find(traces, "mciSendStringA close midifile -> 0", sound), sound + 1);
  EXPECT_EQ(Find(traces, "mciSendStringA play midifile from 0 -> 0", sound), traces.size());
  const auto& log = game.backend.Log();
  const auto gameOverOpen = std::find(log.begin(), log.end(), "open " + kGameOverCaption + " 370x300");
  ASSERT_NE(gameOverOpen, log.end());
  EXPECT_EQ(std::find(gameOverOpen, log.end(), "close " + kMainCaption) - gameOverOpen, 2);
  EXPECT_FALSE(IsOpen(game, kMainCaption));
  EXPECT_EQ(game.backend.FindWindow(kMainCaption)->closedAt, lostAt);
  EXPECT_EQ(game.backend.ActiveWindow(), game.backend.FindWindow(kGameOverCaption)->id);
  EXPECT_FALSE(main.Timer1.Enabled());
  EXPECT_EQ(main.GameMode, 2);
  EXPECT_EQ(Length(main.PlayerList), 0);

  // S: the title in the game-over mode, with what the lost game left.
  const Char* enemies = main.EnemyList->Pointer.get();
  const Char* enemyShots = main.EnemyShotList->Pointer.get();
  const Char* shots = main.ShotList->Pointer.get();
  const CharRef lastPlayer = main.Player;
  const Integer score = main.Score;
  const Long frames = main.FrameCount;
  const Byte level = main.Level;
  const std::uint32_t lastShot = main.LastShotTime;
  std::uint32_t t = game.backend.Ticks();
  game.backend.ScriptKeyTap(t + 100, kKeyS);
  game.backend.ScriptKeyTap(t + 200, 32);  // not Enter: nothing in the game-over mode
  ASSERT_TRUE(game.RunFor(300));
  EXPECT_TRUE(IsOpen(game, kMainCaption));
  EXPECT_FALSE(IsOpen(game, kGameOverCaption));
  EXPECT_EQ(main.GameMode, 2);
  EXPECT_FALSE(main.Timer1.Enabled());
  EXPECT_EQ(main.EnemyList->Pointer.get(), enemies);
  EXPECT_EQ(main.EnemyShotList->Pointer.get(), enemyShots);
  EXPECT_EQ(main.ShotList->Pointer.get(), shots);
  EXPECT_EQ(main.Score, score);
  EXPECT_EQ(main.FrameCount, frames);
  EXPECT_EQ(main.Level, level);
  EXPECT_EQ(Length(main.PlayerList), 0);

  // Enter: back to the title mode, lists emptied, counters 0; the player and the last
  // shot's time stay.
  t = game.backend.Ticks();
  game.backend.ScriptKeyTap(t + 100, vbKeyReturn);
  ASSERT_TRUE(game.RunFor(200));
  EXPECT_EQ(main.GameMode, 0);
  EXPECT_EQ(Length(main.ShotList) + Length(main.EnemyList) + Length(main.EnemyShotList), 0);
  EXPECT_EQ(main.Score, 0);
  EXPECT_EQ(main.FrameCount, 0);
  EXPECT_EQ(main.Level, 0);
  EXPECT_EQ(main.Player, lastPlayer);
  EXPECT_EQ(main.LastShotTime, lastShot);
  EXPECT_FALSE(main.Timer1.Enabled());

  // A key: a new game in an empty player list; the last shot's time is still the old one.
  t = game.backend.Ticks();
  game.backend.ScriptKeyTap(t + 100, 65);
  ASSERT_TRUE(game.RunFor(100));
  EXPECT_EQ(main.GameMode, 1);
  EXPECT_TRUE(main.Timer1.Enabled());
  ASSERT_EQ(Length(main.PlayerList), 1);
  EXPECT_EQ(main.Player, main.PlayerList->Pointer);
  EXPECT_NE(main.Player, lastPlayer);
  EXPECT_EQ(main.Player->HP, 20);
  EXPECT_EQ(main.LastShotTime, lastShot);
  ASSERT_TRUE(game.RunFor(500));
  EXPECT_EQ(main.FrameCount, 10);
  EXPECT_EQ(main.LastShotTime, lastShot);
}

// Plays a whole won game with the steering player; returns the tick on which the fifth
// level ended.
std::uint32_t PlayToTheMissionsEnd(HeadlessProgram& game, SteeringPlayer& bot) {
  game.backend.ScriptKeyTap(kStartKeyAt, 32);
  game.Start();
  game.app.RunUntil(kStartKeyAt);
  Form1& main = game.Main();
  std::vector<std::uint32_t> levelEnds;
  Byte level = 0;
  while (main.FrameCount <= 1000000 && levelEnds.size() < 5) {
    const Long before = main.FrameCount;
    if (!bot.Tick(true)) break;
    if (before > 160 && main.FrameCount <= 1) levelEnds.push_back(game.backend.Ticks());
    if (main.FrameCount == 1000001) levelEnds.push_back(game.backend.Ticks());
    level = main.Level;
    if (game.backend.Ticks() > kStartKeyAt + 60 * 60 * 1000) break;  // an hour of play: lost
  }
  EXPECT_EQ(levelEnds.size(), 5u);
  EXPECT_EQ(level, 5);
  EXPECT_EQ(main.FrameCount, 1000001);
  EXPECT_FALSE(IsOpen(game, kMissionCaption));
  return levelEnds.empty() ? 0 : levelEnds.back();
}

TEST(WholeGame, WonThenTheMissionCompleteWindowEndsTheProgram) {
  HeadlessProgram game;
  SteeringPlayer bot(game);
  const std::uint32_t cleared = PlayToTheMissionsEnd(game, bot);
  ASSERT_NE(cleared, 0u);
  ASSERT_TRUE(bot.Tick(true));
  const auto* window = game.backend.FindWindow(kMissionCaption);
  ASSERT_NE(window, nullptr);
  const std::uint32_t loaded = window->openedAt;
  EXPECT_EQ(loaded, cleared + kTick);
  EXPECT_EQ(CountTrace(game, kEndSound), 1u);
  while (IsOpen(game, kMainCaption) && bot.Tick(true)) {
  }
  EXPECT_EQ(game.backend.FindWindow(kMainCaption)->closedAt, loaded + 39 * kTick);
  EXPECT_EQ(game.Main().GameMode, 1);
  bot.Release();
  game.app.RunUntil(loaded + 3999);
  EXPECT_FALSE(game.app.Ended());
  game.app.RunUntil(loaded + 4000);
  EXPECT_TRUE(game.app.Ended());
  EXPECT_EQ(game.app.ExitStatus(), 0);
  EXPECT_EQ(CountTrace(game, kEndSound), 1u);
}

TEST(WholeGame, WonThenQInTheMissionCompleteWindowEndsTheProgramAtOnce) {
  HeadlessProgram game;
  SteeringPlayer bot(game);
  const std::uint32_t cleared = PlayToTheMissionsEnd(game, bot);
  ASSERT_NE(cleared, 0u);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(bot.Tick(true));
  const std::uint32_t at = game.backend.Ticks() + 20;
  const std::size_t traces = game.Traces().size();
  game.backend.ScriptKeyDown(at, kKeyQ);
  game.app.RunUntil(at + kTick);
  EXPECT_TRUE(game.app.Ended());
  EXPECT_EQ(game.app.ExitStatus(), 0);
  // The main window was still open: it went with the end, its closing handler unrun.
  EXPECT_EQ(game.backend.FindWindow(kMainCaption)->closedAt, at);
  EXPECT_EQ(game.Traces().size(), traces);
}

TEST(WholeGame, LostDuringTheMissionsEndLeavesBothWindowsAndTheTimerEndsTheProgram) {
  HeadlessProgram game;
  StartGame(game);
  ArrangeFifthLevelCleared(game.Main());
  ASSERT_TRUE(game.RunFor(kTick));
  ASSERT_TRUE(game.RunFor(5 * kTick));
  const std::uint32_t loaded = game.backend.FindWindow(kMissionCaption)->openedAt;
  // An enemy shot still in flight at the mission's end takes the player's last hit.
  ArrangeLastHit(game.Main());
  ASSERT_TRUE(game.RunFor(kTick));
  EXPECT_TRUE(IsOpen(game, kMissionCaption));
  EXPECT_TRUE(IsOpen(game, kGameOverCaption));
  EXPECT_FALSE(IsOpen(game, kMainCaption));
  EXPECT_EQ(game.Main().GameMode, 2);
  EXPECT_EQ(CountTrace(game, kEndSound), 2u);

  // S still shows the main window, in the game-over mode; Form3's timer still ends it all.
  game.backend.ScriptKeyTap(game.backend.Ticks() + 100, kKeyS);
  ASSERT_TRUE(game.RunFor(200));
  EXPECT_TRUE(IsOpen(game, kMainCaption));
  EXPECT_FALSE(IsOpen(game, kGameOverCaption));
  EXPECT_TRUE(IsOpen(game, kMissionCaption));
  EXPECT_FALSE(game.Main().Timer1.Enabled());
  game.app.RunUntil(loaded + 3999);
  EXPECT_FALSE(game.app.Ended());
  game.app.RunUntil(loaded + 4000);
  EXPECT_TRUE(game.app.Ended());
  EXPECT_EQ(game.app.ExitStatus(), 0);
}

TEST(WholeGame, LostDuringTheMissionsEndWithoutARetryStillEndsByTheTimer) {
  HeadlessProgram game;
  StartGame(game);
  ArrangeFifthLevelCleared(game.Main());
  ASSERT_TRUE(game.RunFor(2 * kTick));
  const std::uint32_t loaded = game.backend.FindWindow(kMissionCaption)->openedAt;
  ArrangeLastHit(game.Main());
  ASSERT_TRUE(game.RunFor(kTick));
  ASSERT_TRUE(IsOpen(game, kGameOverCaption));
  game.app.RunUntil(loaded + 3999);
  EXPECT_FALSE(game.app.Ended());
  EXPECT_TRUE(IsOpen(game, kGameOverCaption));
  game.app.RunUntil(loaded + 4000);
  EXPECT_TRUE(game.app.Ended());
  EXPECT_EQ(game.app.ExitStatus(), 0);
}

// The program's state as the end leaves it: after an end at once neither surface is
// released (no DeleteObject, no DeleteDC), while the user's closing of the last window lets
// the state go with its surfaces.
TEST(WholeGame, EndingAtOnceReleasesNothingOfTheGame) {
  struct Case { const char* how; std::function<void(HeadlessProgram&, std::uint32_t)> end; bool atOnce; };
  const Case cases[] = {
      {"Q on the title", [](HeadlessProgram& game, std::uint32_t at) { game.backend.ScriptKeyDown(at, kKeyQ); }, true},
      {"Q in the mission-complete window",
       [](HeadlessProgram& game, std::uint32_t at) {
         game.program.form3.Show();
         game.backend.ScriptKeyDown(at, kKeyQ);
       },
       true},
      {"the mission-complete window's timer", [](HeadlessProgram& game, std::uint32_t) { game.program.form3.Show(); },
       true},
      {"closing the main window",
       [](HeadlessProgram& game, std::uint32_t at) { game.backend.ScriptCloseRequest(at, kMainCaption); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    HeadlessProgram game;
    game.Start();
    ASSERT_TRUE(game.RunFor(0));
    const HDC back = game.Main().BackDC->DC;
    const HDC sprite = game.Main().SpriteDC->DC;
    const HBITMAP backBitmap = gdi::SelectedBitmap(back);
    c.end(game, game.backend.Ticks() + 20);
    game.RunFor(4100);
    ASSERT_TRUE(game.app.Ended());
    EXPECT_EQ(game.app.EndedAtOnce(), c.atOnce);

    const int dcs = gdi::LiveDCCount(), bitmaps = gdi::LiveBitmapCount();
    const std::weak_ptr<Program> state = game.programState;
    LetGoOfProgramState(game.app, std::move(game.programState));
    EXPECT_EQ(state.expired(), !c.atOnce);
    if (c.atOnce) {
      EXPECT_EQ(gdi::LiveDCCount(), dcs);
      EXPECT_EQ(gdi::LiveBitmapCount(), bitmaps);
      EXPECT_EQ(gdi::SelectedBitmap(back), backBitmap);  // still selected: nothing ran
    } else {
      // Both surfaces' device contexts, the back buffer and the sprite sheet's bitmap.
      EXPECT_EQ(gdi::LiveDCCount(), dcs - 2);
      EXPECT_EQ(gdi::LiveBitmapCount(), bitmaps - 2);
      EXPECT_EQ(DeleteDC(back), 0);
      EXPECT_EQ(DeleteDC(sprite), 0);
    }
  }
}

}  // namespace
