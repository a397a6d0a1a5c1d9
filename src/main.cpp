// Kestrova Version 2.1: the three windows, on the real backend.
#include <memory>

#include "platform/sdl/RunOnScreen.h"
#include "platform/sdl/SdlAudio.h"
#include "screens/Program.h"

int main() {
  SdlAudio audio;
  auto program = std::make_shared<Program>();
  Form& startup = program->form1;
  return RunOnScreen(audio, startup, std::move(program), "Kestrova Version 2.1");
}
