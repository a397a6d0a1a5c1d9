// The real mixer, heard through SDL's disk audio driver: it writes the mixed output
// (44100 Hz, signed 16-bit, stereo, as the mixer opens it) to a file in real time.
#include "platform/sdl/SdlAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "SoundFiles.h"
#include "platform/SoundSystem.h"

namespace {

using namespace soundfiles;
using namespace std::chrono_literals;

struct Heard {
  int peak = 0;
  double rms = 0;
};

class SdlAudioTest : public testing::Test {
 protected:
  ScratchFolder folder;

  // Plays on a fresh mixer writing to the disk driver, waits, closes and measures.
  Heard Listen(const std::function<void(SdlAudio&)>& play, std::chrono::milliseconds wait) {
    const std::string raw = folder / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    {
      SdlAudio audio;
      EXPECT_TRUE(audio.Ready());
      play(audio);
      std::this_thread::sleep_for(wait);
    }
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::int16_t> samples;
    for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    Heard heard;
    double sum = 0;
    for (std::int16_t s : samples) {
      heard.peak = std::max(heard.peak, std::abs(static_cast<int>(s)));
      sum += static_cast<double>(s) * s;
    }
    EXPECT_GT(samples.size(), 44100u / 2) << "the driver wrote too little";
    heard.rms = samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
    return heard;
  }
};

TEST_F(SdlAudioTest, AWaveFileIsHeard) {
  const std::string wave = folder.Write("tone.wav", SineWave(440, 400));
  const Heard heard = Listen([&](SdlAudio& audio) { EXPECT_TRUE(audio.PlayWave(wave)); }, 700ms);
  // Effects play at three quarters of full volume, leaving headroom for the tune.
  EXPECT_GT(heard.peak, 8000) << "the tone's amplitude is 12000";
  EXPECT_LT(heard.peak, 10000);
}

TEST_F(SdlAudioTest, AMissingFileGivesTheDefaultSound) {
  const Heard heard = Listen(
      [&](SdlAudio& audio) {
        SoundSystem sound(audio, [] { return 0u; });
        EXPECT_FALSE(sound.PlaySound((folder / "missing.wav").c_str()));
      },
      700ms);
  EXPECT_GT(heard.peak, 3000);
}

TEST_F(SdlAudioTest, TheTuneIsHeardThroughTheSoundFont) {
  const std::string tune = folder.Write("tune.mid", Tune(1000));
  const Heard heard = Listen(
      [&](SdlAudio& audio) {
        ASSERT_TRUE(audio.LoadMusic(tune));
        ASSERT_TRUE(audio.PlayMusicFromStart());
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(audio.PlayMusicFromStart()) << "and again from the start";
      },
      1500ms);
  EXPECT_GT(heard.peak, 1000);
  EXPECT_GT(heard.rms, 50);
}

TEST_F(SdlAudioTest, BadFilesAndAMissingSoundFontFailQuietly) {
  const std::string garbage = folder.Write("garbage.wav", Text("RIFF....WAVEfmt garbage garbage"));
  const std::string notMidi = folder.Write("garbage.mid", Text("MThd....garbage garbage"));
  const Heard heard = Listen(
      [&](SdlAudio& audio) {
        EXPECT_FALSE(audio.PlayWave(garbage));
        EXPECT_FALSE(audio.PlayWave(folder / "missing.wav"));
        EXPECT_FALSE(audio.LoadMusic(notMidi));
        EXPECT_FALSE(audio.PlayMusicFromStart());
      },
      600ms);
  EXPECT_EQ(heard.peak, 0);

  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (folder / "out2.raw").c_str(), 1);
  SdlAudio noSoundFont(folder / "missing.sf2");
  EXPECT_TRUE(noSoundFont.Ready());
  EXPECT_FALSE(noSoundFont.LoadMusic(folder.Write("tune.mid", Tune(500))));
  EXPECT_FALSE(noSoundFont.PlayMusicFromStart());
}

TEST_F(SdlAudioTest, WithoutASoundDeviceEveryCallFailsQuietly) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SdlAudio audio;
  EXPECT_FALSE(audio.Ready());
  EXPECT_FALSE(audio.PlayWave(folder.Write("tone.wav", SineWave(440, 100))));
  audio.PlayDefaultSound();
  EXPECT_FALSE(audio.LoadMusic(folder.Write("tune.mid", Tune(500))));
  EXPECT_FALSE(audio.PlayMusicFromStart());
  audio.UnloadMusic();
}

}  // namespace
