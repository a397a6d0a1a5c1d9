/*
 * Stands in for the sound output without playing anything: it checks wave files by working out how
 * long they play, keeps the tune's length, and records every call. When a clock is given, it also
 * tracks when the current sound ends, so a new sound can be marked as cutting that one off. Music
 * time runs from the last play from the start. It is the clock's time since then, less any
 * suspension added after that moment. Without a clock, call times, cut-offs and played time all
 * stay unknown, and a playing tune counts as still heard.
 */
#include "platform/headless/HeadlessAudio.h"

#include <algorithm>
#include <span>
#include <vector>

#include "platform/sound/MidiFile.h"
#include "platform/sound/WaveFile.h"

namespace {

// Reads a little-endian value at `at`, with no bounds check of its own; callers check that the
// bytes are there first.
std::uint32_t Le32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::uint16_t Le16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}
bool TagAt(std::span<const std::uint8_t> d, std::size_t at, const char (&tag)[5]) {
  // Checking the size before subtracting keeps d.size() - 4 from wrapping on spans shorter than
  // four bytes; a tag past the end simply does not match.
  return d.size() >= 4 && at <= d.size() - 4 && std::equal(tag, tag + 4, d.begin() + static_cast<std::ptrdiff_t>(at));
}

// How long a RIFF/WAVE file plays: it needs a sane "fmt " chunk and then a "data" chunk.
// A data chunk cut short counts with the samples that are there, as the real mixer
// plays them.
std::optional<std::uint32_t> WaveLengthMs(std::span<const std::uint8_t> d) {
  if (!TagAt(d, 0, "RIFF") || !TagAt(d, 8, "WAVE")) return std::nullopt;
  std::uint32_t byteRate = 0;
  std::size_t at = 12;
  // Stops once fewer than a chunk header's 8 bytes remain; `at` never passes the end, because any
  // next chunk beyond it is rejected below.
  while (d.size() - at >= 8) {
    const std::uint32_t size = Le32(d, at + 4);
    const std::size_t body = at + 8;
    if (TagAt(d, at, "data")) {
      // A data chunk seen before any fmt chunk has no byte rate, so the file counts as no sound.
      if (byteRate == 0) return std::nullopt;
      // Example: size 88200 at byteRate 44100 gives 2000 ms, but with only 22050 bytes present it
      // gives 500 ms; the product is taken in 64 bits.
      const std::uint64_t present = std::min<std::uint64_t>(size, d.size() - body);
      return static_cast<std::uint32_t>(present * 1000 / byteRate);
    }
    if (TagAt(d, at, "fmt ")) {
      // The fmt body needs 16 bytes, both by its declared size and by what is present, for the
      // fields read at offsets 2, 4, 8 and 12.
      if (size < 16 || d.size() - body < 16) return std::nullopt;
      const std::uint16_t channels = Le16(d, body + 2);
      const std::uint32_t sampleRate = Le32(d, body + 4);
      byteRate = Le32(d, body + 8);
      const std::uint16_t blockAlign = Le16(d, body + 12);
      if (channels == 0 || sampleRate == 0 || byteRate == 0 || blockAlign == 0) return std::nullopt;
    }
    // Chunks are padded to an even length: a chunk at 12 with size 3 has its body at 20, and the
    // next chunk starts at 24.
    const std::uint64_t next = static_cast<std::uint64_t>(body) + size + (size & 1);
    if (next > d.size()) return std::nullopt;
    at = static_cast<std::size_t>(next);
  }
  return std::nullopt;
}

}  // namespace

HeadlessAudio::HeadlessAudio(std::function<std::uint32_t()> clock) : clock_(std::move(clock)) {}

std::optional<std::uint32_t> HeadlessAudio::Now() const {
  return clock_ ? std::optional<std::uint32_t>(clock_()) : std::nullopt;
}

AudioCall& HeadlessAudio::Record(AudioCall::Kind kind, const std::string& path, bool result) {
  // The returned reference stays valid only until the next call is recorded, which is why callers
  // set cutOff straight away.
  return calls_.emplace_back(AudioCall{kind, path, result, Now(), false});
}

bool HeadlessAudio::StartSound(std::uint32_t lengthMs) {
  const std::optional<std::uint32_t> now = Now();
  if (!now) return false;
  // The signed difference survives clock wraparound. With an end at 1000 and now 900, the result
  // is 100, so the old sound is cut off; at 1200 it is -200, so it is not. Without a clock,
  // nothing changes and the result is false.
  const bool cutOff = soundEndsAt_ && static_cast<std::int32_t>(*soundEndsAt_ - *now) > 0;
  soundEndsAt_ = *now + lengthMs;
  return cutOff;
}

std::optional<std::uint32_t> HeadlessAudio::WaveFileLengthMs(const std::string& path) {
  // The loader runs only when the cache actually reads the file, so waveFileReads_ counts real
  // reads; a nullptr from the cache counts as no sound.
  const auto* length = waveLengths_.Get(path, [this](const std::string& file) -> std::optional<std::uint32_t> {
    ++waveFileReads_;
    const auto bytes = ReadWaveFile(file);
    return bytes ? WaveLengthMs(*bytes) : std::nullopt;
  });
  return length != nullptr ? *length : std::nullopt;
}

bool HeadlessAudio::PlayWave(const std::string& path) {
  const std::optional<std::uint32_t> length = WaveFileLengthMs(path);
  AudioCall& call = Record(AudioCall::Kind::PlayWave, path, length.has_value());
  // A file that is no sound is still recorded, with result false, but starts nothing and so cuts
  // nothing off.
  if (length) call.cutOff = StartSound(*length);
  return call.result;
}

void HeadlessAudio::PlayDefaultSound() {
  Record(AudioCall::Kind::PlayDefaultSound, "", true).cutOff = StartSound(kDefaultSoundMs);
}

bool HeadlessAudio::LoadMusic(const std::string& path) {
  musicPlaying_ = false;  // a new tune replaces the old one
  musicLengthMs_ = MidiFileDurationMs(path);
  return Record(AudioCall::Kind::LoadMusic, path, musicLengthMs_.has_value()).result;
}

bool HeadlessAudio::PlayMusicFromStart() {
  // Playing with no tune loaded fails and leaves the music stopped, though the start time is still
  // noted.
  musicPlaying_ = musicLengthMs_.has_value();
  musicStartedAt_ = Now();
  // Keeps the suspension total at the play, so only suspensions after it are subtracted.
  suspendedAtMusicStart_ = suspendedMs_;
  return Record(AudioCall::Kind::PlayMusicFromStart, "", musicPlaying_).result;
}

void HeadlessAudio::UnloadMusic() {
  musicLengthMs_.reset();
  musicPlaying_ = false;
  Record(AudioCall::Kind::UnloadMusic, "", true);
}

std::optional<std::uint32_t> HeadlessAudio::MusicPlayedMs() const {
  const std::optional<std::uint32_t> now = Now();
  if (!musicPlaying_ || !now || !musicStartedAt_) return std::nullopt;
  // Example: the tune started at 1000 and it is now 5000, with 300 ms suspended before the start
  // and 1300 ms in all; that gives 4000 - 1000 = 3000 ms played.
  return *now - *musicStartedAt_ - (suspendedMs_ - suspendedAtMusicStart_);
}

std::optional<bool> HeadlessAudio::MusicPlayedFor(std::uint32_t ms) {
  const std::optional<std::uint32_t> played = MusicPlayedMs();
  if (!played) return std::nullopt;
  return *played >= ms;
}

bool HeadlessAudio::MusicPlaying() const {
  if (!musicPlaying_) return false;
  const std::optional<std::uint32_t> played = MusicPlayedMs();
  // With no clock, the played time is unknown, so a playing tune counts as heard. musicLengthMs_
  // is always set while musicPlaying_ is true, because LoadMusic and UnloadMusic clear the flag.
  return !played || *played < *musicLengthMs_;
}
