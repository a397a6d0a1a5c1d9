#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <vector>

#include "platform/MidiFile.h"

namespace {

constexpr int kEffectsVolume = MIX_MAX_VOLUME * 3 / 4;
constexpr int kMusicVolume = MIX_MAX_VOLUME / 2;

constexpr int kEffectsChannel = 0;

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

}  // namespace

SdlAudio::SdlAudio(std::string soundFont) {
  // The first SDL start-up would otherwise turn Ctrl+C and SIGTERM into an event that
  // no window asks for, and the program would not stop.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  subsystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!subsystem_) return;
  open_ = Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
  if (!open_) return;
  // Headroom for an effect on top of the tune: at full volume FluidSynth's tune alone
  // peaks near -3 dB, and a hit over loud bars clips.
  Mix_Volume(kEffectsChannel, kEffectsVolume);
  Mix_VolumeMusic(kMusicVolume);
  // The title screen is silent: keep the mixer from running until something plays.
  SDL_PauseAudio(1);

  const std::vector<std::uint8_t> chime = MakeChime();
  chime_ = Mix_LoadWAV_RW(SDL_RWFromConstMem(chime.data(), static_cast<int>(chime.size())), 1);

  // Without a soundfont FluidSynth cannot play a note; tunes then fail to load.
  std::error_code error;
  soundFontSet_ = std::filesystem::is_regular_file(soundFont, error) && Mix_SetSoundFonts(soundFont.c_str()) != 0;
}

SdlAudio::~SdlAudio() {
  if (open_) {
    Mix_HaltChannel(-1);
    FreeMusic();
    Mix_FreeChunk(playing_);
    Mix_FreeChunk(chime_);
    Mix_CloseAudio();
  }
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::PlayOnEffectsChannel(Mix_Chunk* chunk) {
  SDL_PauseAudio(0);
  // Halting takes the mixer's lock, so once it returns the old chunk is free to go.
  Mix_HaltChannel(kEffectsChannel);
  Mix_FreeChunk(playing_);
  playing_ = chunk == chime_ ? nullptr : chunk;
  return Mix_PlayChannel(kEffectsChannel, chunk, 0) == kEffectsChannel;
}

bool SdlAudio::PlayWave(const std::string& path) {
  if (!open_) return false;
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  return chunk != nullptr && PlayOnEffectsChannel(chunk);
}

void SdlAudio::PlayDefaultSound() {
  if (chime_ != nullptr) PlayOnEffectsChannel(chime_);
}

bool SdlAudio::LoadMusic(const std::string& path) {
  if (!open_ || !soundFontSet_) return false;
  FreeMusic();
  // The mixer takes anything that starts like a MIDI file; refuse what is not one.
  if (!MidiFileDurationMs(path)) return false;
  music_ = Mix_LoadMUS(path.c_str());
  musicPath_ = path;
  return music_ != nullptr;
}

bool SdlAudio::PlayMusicFromStart() {
  if (music_ == nullptr) return false;
  SDL_PauseAudio(0);
  // A play after a halt resumes where the tune stopped in this mixer version: load the
  // tune afresh so that it really starts from its beginning.
  FreeMusic();
  music_ = Mix_LoadMUS(musicPath_.c_str());
  return music_ != nullptr && Mix_PlayMusic(music_, 0) == 0;
}

void SdlAudio::UnloadMusic() { FreeMusic(); }

void SdlAudio::FreeMusic() {
  if (music_ == nullptr) return;
  Mix_HaltMusic();
  Mix_FreeMusic(music_);
  music_ = nullptr;
}
