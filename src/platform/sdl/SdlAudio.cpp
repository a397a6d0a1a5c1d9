#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "platform/sound/MidiFile.h"
#include "platform/sound/WaveFile.h"

namespace {

// Headroom for an effect on top of the tune: at full volume FluidSynth's tune alone
// peaks near -3 dB, and a hit over loud bars clips.
constexpr int kEffectsVolume = MIX_MAX_VOLUME * 3 / 4;
// The tune at half volume, as the mixer's FluidSynth player turns a volume into gain
// (1.2 at full volume).
constexpr float kTuneGain = 0.6f;

constexpr int kEffectsChannel = 0;
// How often a sound left playing after the tune is closed is looked at, to close the device.
constexpr std::uint32_t kSilenceCheckMs = 250;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// The default sound: two bell-like notes, a fifth apart, as a mono 16-bit WAV file in memory.
std::vector<std::uint8_t> MakeChime() {
  constexpr std::uint32_t kRate = 44100;
  constexpr double kSeconds = 0.45;
  const auto count = static_cast<std::uint32_t>(kRate * kSeconds);
  struct Note {
    double start, frequency;
  };
  const Note notes[] = {{0.0, 880.0}, {0.11, 1318.5}};

  std::vector<std::uint8_t> wav;
  wav.reserve(44 + count * 2);
  PutTag(wav, "RIFF");
  Put32(wav, 36 + count * 2);
  PutTag(wav, "WAVE");
  PutTag(wav, "fmt ");
  Put32(wav, 16);
  Put16(wav, 1);  // PCM
  Put16(wav, 1);  // mono
  Put32(wav, kRate);
  Put32(wav, kRate * 2);
  Put16(wav, 2);
  Put16(wav, 16);
  PutTag(wav, "data");
  Put32(wav, count * 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0;
    for (const Note& n : notes) {
      const double u = t - n.start;
      if (u < 0) continue;
      const double envelope = std::min(1.0, u / 0.004) * std::exp(-u / 0.09);
      const double phase = 2 * std::numbers::pi * n.frequency * u;
      v += envelope * (std::sin(phase) + 0.3 * std::sin(2 * phase));  // a touch of the octave
    }
    const double fade = std::min(1.0, (kSeconds - t) / 0.02);  // no click at the end
    Put16(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * fade * 7000))));
  }
  return wav;
}

// A WAV file in memory, converted to the device's format; nullptr when it is no sound.
Mix_Chunk* DecodeWave(const std::vector<std::uint8_t>& wav) {
  return Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
}

}  // namespace

void SdlAudio::FreeChunk::operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }

std::vector<std::string> SdlAudio::SoundFonts() {
  std::vector<std::string> soundFonts = {kSoundFont, "/usr/share/sounds/sf2/default-GM.sf2",
                                         "/usr/share/sounds/sf3/default-GM.sf3"};
  const std::optional<std::string> fluidSynths = TuneRenderer::FluidSynthSoundFont();
  if (fluidSynths && std::find(soundFonts.begin(), soundFonts.end(), *fluidSynths) == soundFonts.end()) {
    soundFonts.push_back(*fluidSynths);
  }
  return soundFonts;
}

void SdlAudio::ToStderr(const std::string& line) { std::fprintf(stderr, "Kestrova: %s\n", line.c_str()); }

SdlAudio::SdlAudio(std::vector<std::string> soundFonts, TuneRenderer::Report report) {
  // The first SDL start-up would otherwise turn Ctrl+C and SIGTERM into an event that
  // no window asks for, and the program would not stop.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  subsystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!subsystem_) return;
  renderer_ = std::make_unique<TuneRenderer>(std::move(soundFonts), kTuneGain, std::move(report));
}

SdlAudio::~SdlAudio() {
  CloseDevice();
  waves_ = {};
  chime_.reset();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::OpenDevice() {
  if (open_) return true;
  if (!subsystem_ || noDevice_) return false;
  // Exactly the rendered tune's format, whatever the device: SDL converts, and the kept
  // sounds stay valid across a close and the next open.
  open_ = Mix_OpenAudioDevice(TuneRenderer::kRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) == 0;
  noDevice_ = !open_;
  if (!open_) return false;
  Mix_Volume(kEffectsChannel, kEffectsVolume);
  if (!chime_) chime_.reset(DecodeWave(MakeChime()));
  return true;
}

void SdlAudio::CloseDevice() {
  if (!open_) return;
  StopTune();
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  open_ = false;
}

bool SdlAudio::PlayOnEffectsChannel(Mix_Chunk* chunk) {
  return Mix_PlayChannel(kEffectsChannel, chunk, 0) == kEffectsChannel;
}

bool SdlAudio::PlayWave(const std::string& path) {
  if (!OpenDevice()) return false;
  // No halt first: the mixer could fill a buffer with silence between the halt and the
  // play, a gap in a sound restarted twenty times a second. Starting on the channel cuts
  // off what it plays under the mixer's lock, and a sound whose file changed is stopped by
  // Mix_FreeChunk when the cache lets it go. The file is read by us, not by the mixer, so
  // that it is opened without waiting.
  const Chunk* chunk = waves_.Get(path, [](const std::string& file) {
    const std::optional<std::vector<std::uint8_t>> bytes = ReadWaveFile(file);
    return Chunk(bytes ? DecodeWave(*bytes) : nullptr);
  });
  return chunk != nullptr && *chunk && PlayOnEffectsChannel(chunk->get());
}

void SdlAudio::PlayDefaultSound() {
  if (OpenDevice() && chime_) PlayOnEffectsChannel(chime_.get());
}

bool SdlAudio::LoadMusic(const std::string& path) {
  // A soundfont FluidSynth cannot read would play every tune as silence.
  if (!renderer_ || !renderer_->Playable() || !OpenDevice()) return false;
  StopTune();
  loaded_.reset();
  const auto* tune = tunes_.Get(path, [this](const std::string& file) -> std::shared_ptr<const RenderedTune> {
    std::optional<std::vector<std::uint8_t>> midi = ReadMidiFile(file);
    // The mixer would take anything that starts like a MIDI file; refuse what is not one.
    const std::optional<std::uint32_t> length = midi ? MidiDurationMs(*midi) : std::nullopt;
    if (!length) return nullptr;
    return renderer_->Render(std::move(*midi), *length);
  });
  if (tune != nullptr) loaded_ = *tune;
  return loaded_ != nullptr;
}

bool SdlAudio::PlayMusicFromStart() {
  if (loaded_ == nullptr || !OpenDevice()) return false;
  StopTune();
  playing_ = std::make_unique<TunePlayback>(loaded_);
  Mix_HookMusic(&SdlAudio::FeedTune, this);
  return true;
}

std::optional<bool> SdlAudio::MusicPlayedFor(std::uint32_t ms) {
  if (playing_ == nullptr) return std::nullopt;
  return playing_->Played(ms);
}

void SdlAudio::UnloadMusic() {
  StopTune();
  loaded_.reset();
  // Nothing left to hear: close the device now, so that its thread stops waking; a sound
  // still playing keeps it until the event loop asks again.
  CloseWhenSilent();
}

std::optional<std::uint32_t> SdlAudio::CloseWhenSilent() {
  // An open tune is about to be played: keep the device for it.
  if (!open_ || loaded_ != nullptr) return std::nullopt;
  if (Mix_Playing(kEffectsChannel) != 0) return kSilenceCheckMs;
  CloseDevice();
  return std::nullopt;
}

void SdlAudio::WaitUntilIdle() {
  if (renderer_) renderer_->WaitUntilIdle();
}

void SdlAudio::StopTune() {
  if (playing_ == nullptr) return;
  // Unhooking takes the mixer's lock: a feed under way ends first.
  Mix_HookMusic(nullptr, nullptr);
  playing_.reset();
}

// On the mixer's thread, into a stream the mixer has already silenced.
void SdlAudio::FeedTune(void* self, std::uint8_t* stream, int length) {
  constexpr std::size_t kFrameBytes = 2 * sizeof(std::int16_t);
  static_cast<SdlAudio*>(self)->playing_->Feed(stream, static_cast<std::size_t>(length) / kFrameBytes);
}
