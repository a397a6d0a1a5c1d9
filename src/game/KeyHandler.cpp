// The main window's key-down handler: the only way into a game and back to the title.
#include "game/Form1.h"
#include "platform/sound/Sound.h"

void Form1::Form_KeyDown(Integer& KeyCode, Integer& Shift) {
  (void)Shift;
  if (GameMode == 0) {
    PlayerList->Make(64, 0, 200);
    Player = PlayerList->Pointer;
    CloseMusic();
    char empty[1] = {0};
    mciSendStringA("open Music.mid type sequencer alias midifile", empty, 0, 0);
    GameMode = 1;
    Timer1.SetEnabled(true);
  } else if (GameMode == 2 && KeyCode == vbKeyReturn) {
    Cls();
    ShotList->Pointer = nullptr;
    EnemyList->Pointer = nullptr;
    EnemyShotList->Pointer = nullptr;
    GameMode = 0;
    Score = 0;
    FrameCount = 0;
    Level = 0;
    CloseMusic();
    // Player and LastShotTime stay: the next start replaces Player, and the cooldown
    // clock is never reset.
  }
  // Every key-down of Z sounds, auto-repeats included, whether or not a shot goes.
  if (KeyChar(KeyCode) == "Z") sndPlaySoundA("vornel.wav", SND_ASYNC);
  if (KeyChar(KeyCode) == "Q") End();
}
