#pragma once
// What stands behind sndPlaySoundA and mciSendStringA, on one audio output and one clock:
// the sound effects and the one MIDI sequencer device with its command interpreter.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Backend.h"

class SoundSystem {
 public:
  SoundSystem(AudioOutput& audio, std::function<std::uint32_t()> clock);

  // Plays a WAV file, cutting off the sound still playing; the default sound when the
  // file cannot be played. Never waits.
  bool PlaySound(const char* name);

  // Runs one command string; 0 or an MCIERR_ code (Sound.h). See Sound.h for the forms.
  unsigned SendString(const char* command, char* reply, unsigned replyLength);

 private:
  struct Device {
    std::string alias;
    std::uint32_t lengthMs = 0;
    bool playing = false;
    std::uint32_t startedAt = 0;
  };

  unsigned Open(const std::string& file, const std::string& alias, char* reply, unsigned replyLength);
  unsigned Status(char* reply, unsigned replyLength);
  unsigned Play(char* reply, unsigned replyLength);
  unsigned Close(char* reply, unsigned replyLength);
  bool IsOpenAlias(const std::string& alias) const;

  AudioOutput& audio_;
  std::function<std::uint32_t()> clock_;
  std::optional<Device> device_;  // at most one sequencer is open
};
