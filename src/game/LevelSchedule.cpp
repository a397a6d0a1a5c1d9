// The level schedule: a table on FrameCount, the ticks of the current level.
#include "game/Form1.h"

namespace {
constexpr Long kMissionEnd = 1000000;
}

bool Form1::RunLevelSchedule() {
  if (FrameCount <= 19) {
    PutText(228, 160, "Level " + std::to_string(Add<Integer>(Level, 1)));
  } else if (FrameCount <= 149) {
    if (static_cast<double>(Rnd()) + Level / 10.0 > 0.9) {
      const Integer kind = Mul<Integer>(Round<Byte>(Rnd()), 32);
      const Integer y = Round<Integer>(static_cast<double>(Rnd()) * 330);
      EnemyList->Make(kind, 500, y);
    }
  } else if (FrameCount <= 159) {
    // a quiet moment before the boss
  } else if (FrameCount == 160) {
    EnemyList->Make(Add<Integer>(128, Mul<Integer>(96, Level)), 404, 0);
    Level = Add<Byte>(Level, 1);
  } else if (FrameCount <= kMissionEnd) {
    if (EnemyList->Pointer == nullptr) FrameCount = Level == 5 ? kMissionEnd : 0;
  } else if (FrameCount <= kMissionEnd + 39) {
    CloseMusic();
    Form3.Show();
  } else if (FrameCount == kMissionEnd + 40) {
    Close();
    return true;
  }
  return false;
}
