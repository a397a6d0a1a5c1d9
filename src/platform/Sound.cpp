#include "platform/Sound.h"

#include <memory>

#include "platform/Forms.h"
#include "platform/SoundSystem.h"

namespace {

struct BoundSound {
  Backend* backend;
  SoundSystem system;
};
std::unique_ptr<BoundSound> bound;

// The sound system of the running application's backend; none when no application runs.
SoundSystem* CurrentSound() {
  Application* app = Application::Current();
  if (app == nullptr) return nullptr;
  Backend& backend = app->GetBackend();
  if (!bound || bound->backend != &backend) {
    bound.reset(new BoundSound{&backend, SoundSystem(backend.Audio(), [&backend] { return backend.Ticks(); })});
  }
  return &bound->system;
}

}  // namespace

// Every sound plays in the background, whatever the flags: the game asks for nothing else.
BOOL sndPlaySoundA(const char* name, unsigned /*flags*/) {
  SoundSystem* sound = CurrentSound();
  return sound != nullptr && sound->PlaySound(name) ? 1 : 0;
}

// No callback window is ever asked for, so the last argument is not used.
unsigned mciSendStringA(const char* command, char* reply, unsigned replyLength, int /*callback*/) {
  SoundSystem* sound = CurrentSound();
  return sound != nullptr ? sound->SendString(command, reply, replyLength) : MCIERR_HARDWARE;
}

void ResetSound() { bound.reset(); }
