// Kestrova Version 2.1: the three windows, on the real backend.
#include "platform/sdl/RunOnScreen.h"
#include "platform/sdl/SdlAudio.h"
#include "screens/Program.h"

int main() {
  SdlAudio audio;
  Program program;
  return RunOnScreen(audio, program.form1, "Kestrova Version 2.1");
}
