#pragma once
// Sound through SDL2_mixer: WAV files on one channel, MIDI through FluidSynth with a
// General MIDI soundfont. Without a sound device or soundfont every call fails quietly.
#include <string>

#include "platform/Backend.h"

struct Mix_Chunk;
struct _Mix_Music;

class SdlAudio : public AudioOutput {
 public:
  static constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

  explicit SdlAudio(std::string soundFont = kSoundFont);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // The mixer is open: there is a device to play on.
  bool Ready() const { return open_; }

  bool PlayWave(const std::string& path) override;
  void PlayDefaultSound() override;
  bool LoadMusic(const std::string& path) override;
  bool PlayMusicFromStart() override;
  void UnloadMusic() override;

 private:
  // Starts a chunk on the effects channel, cutting off what it plays.
  bool PlayOnEffectsChannel(Mix_Chunk* chunk);
  void FreeMusic();

  bool subsystem_ = false;
  bool open_ = false;
  bool soundFontSet_ = false;
  Mix_Chunk* playing_ = nullptr;  // the WAV on the effects channel, ours to free
  Mix_Chunk* chime_ = nullptr;    // the default sound
  _Mix_Music* music_ = nullptr;
  std::string musicPath_;
};
