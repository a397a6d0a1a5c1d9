#pragma once
// The test backend's sound output: plays nothing, checks the files as the real one would
// (each read once, and again only when it changes on disk) and records every call with its
// argument, its result and (given a clock) its time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/sound/FileCache.h"

struct AudioCall {
  enum class Kind { PlayWave, PlayDefaultSound, LoadMusic, PlayMusicFromStart, UnloadMusic };
  Kind kind = Kind::PlayWave;
  std::string path;  // the file, for PlayWave and LoadMusic
  bool result = true;
  std::optional<std::uint32_t> time;  // the clock at the call, when there is a clock
  // A sound started by this call cut off one still playing (known only with a clock).
  bool cutOff = false;

  bool operator==(const AudioCall&) const = default;
};

class HeadlessAudio : public AudioOutput {
 public:
  // How long the default sound lasts here, for telling whether it was cut off.
  static constexpr std::uint32_t kDefaultSoundMs = 400;

  explicit HeadlessAudio(std::function<std::uint32_t()> clock = {});

  bool PlayWave(const std::string& path) override;
  void PlayDefaultSound() override;
  bool LoadMusic(const std::string& path) override;
  bool PlayMusicFromStart() override;
  void UnloadMusic() override;
  // Judged, as the real output does, by how much of the tune has played: the clock's time
  // since the play, less the time the output was suspended.
  std::optional<bool> MusicPlayedFor(std::uint32_t ms) override;
  void Trace(const std::string& call) override { trace_.push_back(call); }

  // The output plays nothing for ms of the clock, as when the process is stopped.
  void Suspend(std::uint32_t ms) { suspendedMs_ += ms; }

  // The multimedia calls as the program made them, with their results.
  const std::vector<std::string>& Traces() const { return trace_; }
  void ClearTraces() { trace_.clear(); }

  const std::vector<AudioCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The tune is heard: played and neither unloaded nor (with a clock) played to its length.
  bool MusicPlaying() const;
  // How many times a sound file was read.
  int WaveFileReads() const { return waveFileReads_; }

 private:
  std::optional<std::uint32_t> Now() const;
  // How long the sound in a file plays; nothing when it is no sound.
  std::optional<std::uint32_t> WaveFileLengthMs(const std::string& path);
  AudioCall& Record(AudioCall::Kind kind, const std::string& path, bool result);
  // How long the tune has played since its start; nothing without a clock or a tune playing.
  std::optional<std::uint32_t> MusicPlayedMs() const;
  // Starts a sound of the given length; true when it cut off one still playing.
  bool StartSound(std::uint32_t lengthMs);

  std::function<std::uint32_t()> clock_;
  std::vector<AudioCall> calls_;
  std::vector<std::string> trace_;
  FileCache<std::optional<std::uint32_t>> waveLengths_;
  int waveFileReads_ = 0;
  std::optional<std::uint32_t> soundEndsAt_;
  std::optional<std::uint32_t> musicLengthMs_;  // set while a tune is loaded
  std::optional<std::uint32_t> musicStartedAt_;
  bool musicPlaying_ = false;
  std::uint32_t suspendedMs_ = 0;            // all the time the output was suspended
  std::uint32_t suspendedAtMusicStart_ = 0;  // of which before the tune's play
};
