#pragma once
// The whole program headless with a game started by a key at the start of the clock, so
// its ticks fall on the 50 ms grid after it.
#include "HeadlessProgram.h"

struct StartedGame : HeadlessProgram {
  explicit StartedGame(std::uint32_t startTicks = 1000, int firstKey = 32,
                       const std::vector<std::string>& files = AllDataFiles())
      : HeadlessProgram(files, startTicks) {
    backend.ScriptKeyDown(startTicks, firstKey);
    if (firstKey != 90) backend.ScriptKeyUp(startTicks, firstKey);  // Z stays held
    Start();
    RunFor(0);
  }
  Char& Player() { return *Main().PlayerList->Pointer; }
  // A tick with the level schedule held in its banner phase: no enemies come.
  void QuietTick() {
    Main().FrameCount = 0;
    Tick();
  }
};
