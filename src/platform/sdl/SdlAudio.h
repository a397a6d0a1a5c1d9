#pragma once
// Sound through SDL2_mixer: WAV files on one channel, each decoded once and kept; the tune
// rendered ahead by FluidSynth with a General MIDI soundfont and fed to the mixer as
// samples. The device opens only when there is something to hear. Without a sound device
// every call fails quietly; without a soundfont tunes fail to load, and stderr says so.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/sound/FileCache.h"
#include "platform/sdl/TunePlayback.h"
#include "platform/sdl/TuneRenderer.h"

struct Mix_Chunk;

class SdlAudio : public AudioOutput {
 public:
  // The soundfont we install.
  static constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  // The soundfonts to try, in order: ours, then what a Debian player has: the default-GM
  // alternatives any General MIDI soundfont package provides, and FluidSynth's own default.
  static std::vector<std::string> SoundFonts();
  // Writes a line to stderr.
  static void ToStderr(const std::string& line);

  // report takes the line that says which soundfont plays when it is not the first.
  explicit SdlAudio(std::vector<std::string> soundFonts = SoundFonts(), TuneRenderer::Report report = ToStderr);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // The device is open and the mixer runs.
  bool Ready() const { return open_; }
  // How many tunes were rendered in this run (none without a soundfont).
  int TuneRenders() const { return renderer_ ? renderer_->Renders() : 0; }

  bool PlayWave(const std::string& path) override;
  void PlayDefaultSound() override;
  bool LoadMusic(const std::string& path) override;
  bool PlayMusicFromStart() override;
  void UnloadMusic() override;
  // Judged by how much of the rendered tune the mixer has taken, not by the clock.
  std::optional<bool> MusicPlayedFor(std::uint32_t ms) override;
  std::optional<std::uint32_t> CloseWhenSilent() override;
  void WaitUntilIdle() override;

 private:
  struct FreeChunk {
    void operator()(Mix_Chunk* chunk) const;
  };
  using Chunk = std::unique_ptr<Mix_Chunk, FreeChunk>;

  // Opens the device on the first sound; false when there is none to open.
  bool OpenDevice();
  void CloseDevice();
  // Starts a chunk on the effects channel, cutting off what the channel plays.
  bool PlayOnEffectsChannel(Mix_Chunk* chunk);
  // Stops feeding the tune to the mixer; once it returns the mixer no longer reads it.
  void StopTune();
  static void FeedTune(void* self, std::uint8_t* stream, int length);

  bool subsystem_ = false;
  bool open_ = false;
  bool noDevice_ = false;  // an open failed: stay silent for the rest of the run
  Chunk chime_;            // the default sound
  FileCache<Chunk> waves_;
  std::unique_ptr<TuneRenderer> renderer_;  // none without the audio subsystem
  FileCache<std::shared_ptr<const RenderedTune>> tunes_;
  std::shared_ptr<const RenderedTune> loaded_;
  // Fed by the mixer's thread only while the tune is hooked in.
  std::unique_ptr<TunePlayback> playing_;
};
