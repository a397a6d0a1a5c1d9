// One game tick: compose the whole frame off-screen, then show it in one copy.
#include "game/Form1.h"
#include "platform/runtime/CodePage.h"
#include "platform/sound/Sound.h"

bool Form1::IsKeyDown(int key) { return GetAsyncKeyState(key) != 0; }

void Form1::PutText(Integer x, Integer y, const std::string& text) {
  const std::string bytes = ToAnsiCodePage(text);
  TextOutA(BackDC->DC, x, y, bytes.data(), static_cast<int>(bytes.size()));
}

void Form1::Timer1_Timer() {
  PatBlt(BackDC->DC, 0, 0, 500, 330, 1);

  const CharRef player = PlayerList->Pointer;
  // Each bound is tested before its step, so the last step may cross it.
  if (IsKeyDown(vbKeyLeft) && player->x > 0) player->x = Sub<Integer>(player->x, 15);
  if (IsKeyDown(vbKeyRight) && player->x < 468) player->x = Add<Integer>(player->x, 15);
  if (IsKeyDown(vbKeyUp) && player->y > 0) player->y = Sub<Integer>(player->y, 15);
  if (IsKeyDown(vbKeyDown) && player->y < 298) player->y = Add<Integer>(player->y, 15);

  if (IsKeyDown(vbKeyZ)) {
    // Unsigned difference: the cooldown holds across the tick counter's wrap.
    if (static_cast<std::uint32_t>(GetTickCount() - LastShotTime) > 100) {
      player->MakeShot(ShotList, 96);
      LastShotTime = GetTickCount();
    }
  }

  UpdateChars(PlayerList, nullptr);
  UpdateChars(ShotList, EnemyList);
  UpdateChars(EnemyShotList, PlayerList);
  UpdateChars(EnemyList, PlayerList);

  PutText(0, 5, Format(Score, " 得点 0000 ") + " 装甲 " + std::to_string(Player->HP));

  if (RunLevelSchedule()) return;

  FrameCount = Add<Long>(FrameCount, 1);
  BitBlt(hDC(), 0, 0, 500, 330, BackDC->DC, 0, 0, SRCCOPY);

  if (PlayerList->Pointer == nullptr) {
    sndPlaySoundA("moudameda!.wav", SND_ASYNC);
    Timer1.SetEnabled(false);
    Form2.Show();
    Close();
    GameMode = 2;  // the state outlives the window just closed
  }

  // Keep the tune looping: a stopped sequencer starts again from its beginning.
  char status[8] = {0};
  mciSendStringA("status midifile mode", status, 8, 0);
  if (std::string(status, 7) == "stopped") {
    char empty[1] = {0};
    mciSendStringA("play midifile from 0", empty, 0, 0);
  }
}
