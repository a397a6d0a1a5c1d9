#pragma once
// Moves through a headless program tick by tick, and shortcuts into the two ends of a
// game, for the tests of the result windows and of whole games.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "HeadlessProgram.h"

namespace play {

inline const std::string kMainCaption = "Kestrova Version 2.1";
inline const std::string kGameOverCaption = "GameOver";
inline const std::string kMissionCaption = "Mission Completed！";
constexpr int kKeyS = 83;
constexpr int kKeyQ = 81;
constexpr int kKeyF2 = 113;
constexpr int kKeyF4 = 115;
constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr std::uint32_t kTick = 50;

inline bool IsOpen(const HeadlessProgram& game, const std::string& caption) {
  const auto* window = game.backend.FindWindow(caption);
  return window != nullptr && window->open;
}

// Runs one timer period at a time until `done` holds, the program ends or `limitMs` of
// clock pass; true when `done` held.
inline bool RunUntil(HeadlessProgram& game, const std::function<bool()>& done, std::uint32_t limitMs) {
  for (std::uint32_t spent = 0; spent < limitMs; spent += kTick) {
    if (done()) return true;
    if (!game.RunFor(kTick)) return done();
  }
  return done();
}

// Starts the program and a game with a key at `at`; runs to that key's first tick.
inline void StartGame(HeadlessProgram& game, std::uint32_t at = 2000, int key = 32) {
  game.backend.ScriptKeyTap(at, key);
  game.Start();
  game.app.RunUntil(at + kTick);
}

// An enemy shot about to strike a player who has no armour left: the next tick's
// enemy-shot pass takes the player's last hit. Saves playing a whole game where only
// its end matters.
inline void ArrangeLastHit(Form1& main) {
  main.Player->HP = 0;
  main.EnemyShotList->Make(112, static_cast<Integer>(main.Player->x + 20), main.Player->y);
}

// Starts a game and loses it on its second tick; returns when the game-over window is up.
inline void LoseQuickly(HeadlessProgram& game) {
  StartGame(game);
  ArrangeLastHit(game.Main());
  game.RunFor(kTick);
}

// A cleared fifth level without playing it: the next tick finds the enemy list empty
// after the fifth boss, so the tick after that starts the mission's end.
inline void ArrangeFifthLevelCleared(Form1& main) {
  main.Level = 5;
  main.FrameCount = 500;
  main.EnemyList->Pointer = nullptr;
}

// Holds and releases keys so that exactly `wanted` are down from now on.
class KeyBoard {
 public:
  explicit KeyBoard(HeadlessBackend& backend) : backend_(backend) {}
  void Hold(const std::set<int>& wanted) {
    const std::uint32_t now = backend_.Ticks();
    for (int key : down_) {
      if (!wanted.contains(key)) backend_.ScriptKeyUp(now, key);
    }
    for (int key : wanted) {
      if (!down_.contains(key)) backend_.ScriptKeyDown(now, key);
    }
    down_ = wanted;
  }

 private:
  HeadlessBackend& backend_;
  std::set<int> down_;
};

inline std::size_t CountTrace(HeadlessProgram& game, const std::string& trace) {
  const auto& traces = game.Traces();
  return static_cast<std::size_t>(std::count(traces.begin(), traces.end(), trace));
}

inline int Length(const CharRef& head) {
  int n = 0;
  for (const Char* c = head->Pointer.get(); c != nullptr; c = c->Pointer.get()) ++n;
  return n;
}

}  // namespace play
