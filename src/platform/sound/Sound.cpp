#include "platform/sound/Sound.h"

#include <memory>
#include <string>

#include "platform/sound/SoundSystem.h"

namespace {

Backend* boundBackend = nullptr;
std::unique_ptr<SoundSystem> bound;

// The sound system of the bound backend, made at its first call; none while unbound.
SoundSystem* CurrentSound() {
  if (boundBackend == nullptr) return nullptr;
  if (!bound) {
    Backend& backend = *boundBackend;
    bound = std::make_unique<SoundSystem>(backend.Audio(), [&backend] { return backend.Ticks(); });
  }
  return bound.get();
}

}  // namespace

// Every sound plays in the background, whatever the flags: the game asks for nothing else.
BOOL sndPlaySoundA(const char* name, unsigned /*flags*/) {
  SoundSystem* sound = CurrentSound();
  const BOOL result = sound != nullptr && sound->PlaySound(name) ? 1 : 0;
  if (sound != nullptr) {
    boundBackend->Audio().Trace(std::string("sndPlaySoundA ") + (name ? name : "") +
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
  boundBackend->Audio().Trace(trace);
  return result;
}

void BindSound(Backend* backend) {
  boundBackend = backend;
  bound.reset();
}

void ResetSound() { bound.reset(); }
