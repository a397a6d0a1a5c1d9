#include "platform/Sound.h"

#include <memory>
#include <string>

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
  const BOOL result = sound != nullptr && sound->PlaySound(name) ? 1 : 0;
  if (sound != nullptr) {
    Application::Current()->GetBackend().Audio().Trace(std::string("sndPlaySoundA ") + (name ? name : "") +
                                                       " -> " + std::to_string(result));
  }
  return result;
}

// No callback window is ever asked for, so the last argument is not used.
unsigned mciSendStringA(const char* command, char* reply, unsigned replyLength, int /*callback*/) {
  SoundSystem* sound = CurrentSound();
  if (sound == nullptr) return MCIERR_HARDWARE;
  const unsigned result = sound->SendString(command, reply, replyLength);
  std::string trace = std::string("mciSendStringA ") + (command ? command : "") + " -> " + std::to_string(result);
  if (result == 0 && reply != nullptr && replyLength > 0 && reply[0] != '\0') trace += std::string(" ") + reply;
  Application::Current()->GetBackend().Audio().Trace(trace);
  return result;
}

void ResetSound() { bound.reset(); }
