// The real mixer, heard through SDL's disk audio driver: it writes the mixed output
// (44100 Hz, signed 16-bit, stereo, as the mixer opens it) to a file in real time.
#include "platform/sdl/SdlAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <span>
#include <thread>

#include "Needs.h"
#include "SoundFiles.h"
#include "platform/SoundSystem.h"

namespace {

using namespace soundfiles;
using namespace std::chrono_literals;

constexpr std::size_t kRate = 44100;
constexpr std::size_t kWindow = kRate / 200;  // 5 ms

double Rms(std::span<const std::int16_t> samples) {
  double sum = 0;
  for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

int Peak(std::span<const std::int16_t> samples) {
  int peak = 0;
  for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// The stretches of 5 ms windows louder than threshold, as [first, last) sample indices.
std::vector<std::pair<std::size_t, std::size_t>> LoudStretches(std::span<const std::int16_t> left, double threshold) {
  std::vector<std::pair<std::size_t, std::size_t>> stretches;
  bool inside = false;
  for (std::size_t at = 0; at + kWindow <= left.size(); at += kWindow) {
    const bool loud = Rms(left.subspan(at, kWindow)) > threshold;
    if (loud && !inside) stretches.emplace_back(at, at + kWindow);
    if (loud) stretches.back().second = at + kWindow;
    inside = loud;
  }
  return stretches;
}

class SdlAudioTest : public testing::Test {
 protected:
  ScratchFolder folder;
  const std::string raw = folder / "out.raw";

  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  }

  // Frames the driver has written so far (its last few may still sit in a buffer).
  std::size_t Written() const {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(raw, error);
    return error ? 0 : static_cast<std::size_t>(bytes) / (2 * sizeof(std::int16_t));
  }

  // Waits until the driver has written this much more sound: the driver keeps pace with
  // the real clock only as far as the machine lets it, so a test counts samples, not time.
  // Gives up once the driver has written nothing for a long while.
  void Hear(std::chrono::milliseconds length) {
    const std::size_t until = Written() + kRate * static_cast<std::size_t>(length.count()) / 1000;
    std::size_t seen = Written();
    auto lastGrowth = std::chrono::steady_clock::now();
    while (seen < until) {
      std::this_thread::sleep_for(10ms);
      const std::size_t now = Written();
      if (now != seen) lastGrowth = std::chrono::steady_clock::now();
      if (std::chrono::steady_clock::now() - lastGrowth > 20s) break;
      seen = now;
    }
    EXPECT_GE(seen, until) << "the driver stopped writing after " << seen << " frames";
  }

  // Plays on a fresh mixer writing to the disk driver, hears this much more, closes, and
  // returns the left channel of what was heard.
  std::vector<std::int16_t> Listen(const std::function<void(SdlAudio&)>& play, std::chrono::milliseconds more) {
    {
      SdlAudio audio;
      play(audio);
      Hear(more);
    }
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::int16_t> left;
    for (std::int16_t frame[2]; in.read(reinterpret_cast<char*>(frame), sizeof frame);) left.push_back(frame[0]);
    return left;
  }
};

TEST_F(SdlAudioTest, AWaveFileIsHeardAndTheDeviceOpensOnlyForIt) {
  const std::string wave = folder.Write("tone.wav", SineWave(440, 400));
  const std::vector<std::int16_t> heard = Listen(
      [&](SdlAudio& audio) {
        EXPECT_FALSE(audio.Ready()) << "nothing to hear yet";
        EXPECT_FALSE(std::filesystem::exists(raw)) << "the device is not open";
        EXPECT_TRUE(audio.PlayWave(wave));
        EXPECT_TRUE(audio.Ready());
      },
      700ms);
  // Effects play at three quarters of full volume, leaving headroom for the tune.
  EXPECT_GT(Peak(heard), 8000) << "the tone's amplitude is 12000";
  EXPECT_LT(Peak(heard), 10000);
}

TEST_F(SdlAudioTest, TheDeviceClosesWhenNothingIsLeftToHear) {
  const std::string tune = folder.Write("tune.mid", Tune(1000));
  const std::string wave = folder.Write("tone.wav", SineWave(440, 300));
  Listen(
      [&](SdlAudio& audio) {
        ASSERT_TRUE(audio.LoadMusic(tune));
        EXPECT_TRUE(audio.Ready());
        audio.UnloadMusic();
        EXPECT_FALSE(audio.Ready()) << "no tune and no sound playing";
        EXPECT_TRUE(audio.PlayWave(wave)) << "and it opens again";
        audio.UnloadMusic();
        EXPECT_TRUE(audio.Ready()) << "the sound still plays";
        EXPECT_NE(audio.CloseWhenSilent(), std::nullopt) << "ask again once it has played";
        EXPECT_TRUE(audio.Ready());
        // Asked again as the event loop would, until the 300 ms sound has played out.
        for (int wait = 0; wait < 100 && audio.CloseWhenSilent(); ++wait) Hear(50ms);
        EXPECT_FALSE(audio.Ready()) << "the sound has played out";
        ASSERT_TRUE(audio.LoadMusic(tune));
        EXPECT_EQ(audio.CloseWhenSilent(), std::nullopt);
        EXPECT_TRUE(audio.Ready()) << "an open tune keeps the device for its play";
      },
      600ms);
}

TEST_F(SdlAudioTest, AMissingFileGivesTheDefaultSound) {
  const std::vector<std::int16_t> heard = Listen(
      [&](SdlAudio& audio) {
        SoundSystem sound(audio, [] { return 0u; });
        EXPECT_FALSE(sound.PlaySound((folder / "missing.wav").c_str()));
      },
      700ms);
  EXPECT_GT(Peak(heard), 3000);
}

TEST_F(SdlAudioTest, ANewSoundCutsOffTheOneStillPlaying) {
  const std::string longTone = folder.Write("long.wav", SineWave(440, 2000));
  const std::string shortTone = folder.Write("short.wav", WaveFile(Sine(660, 100, 4000)));
  const std::vector<std::int16_t> heard = Listen(
      [&](SdlAudio& audio) {
        EXPECT_TRUE(audio.PlayWave(longTone));
        EXPECT_TRUE(audio.PlayWave(shortTone));
      },
      1500ms);
  std::size_t loud = 0;
  for (const auto& [first, last] : LoudStretches(heard, 300)) loud += last - first;
  EXPECT_GT(loud, kRate / 20) << "the short tone is heard";
  EXPECT_LT(loud, kRate) << "the two-second tone stopped when the short one started";
}

// Auto-repeat of a held key plays the same file again and again: each play restarts it.
TEST_F(SdlAudioTest, EachReplayOfTheSameFileStartsItAgain) {
  std::vector<std::int16_t> click = Sine(440, 30, 12000);
  const std::vector<std::int16_t> hum = Sine(440, 470, 1500);
  click.insert(click.end(), hum.begin(), hum.end());
  const std::string wave = folder.Write("click.wav", WaveFile(click));
  constexpr int kPlays = 5;
  const std::vector<std::int16_t> heard = Listen(
      [&](SdlAudio& audio) {
        for (int i = 0; i < kPlays; ++i) {
          EXPECT_TRUE(audio.PlayWave(wave));
          Hear(150ms);
        }
      },
      600ms);
  EXPECT_EQ(LoudStretches(heard, 4000).size(), static_cast<std::size_t>(kPlays)) << "one click per play";
  EXPECT_EQ(LoudStretches(heard, 300).size(), 1u) << "the hum goes on between the clicks";
}

TEST_F(SdlAudioTest, AFileThatChangesOrVanishesBetweenPlaysIsHeardAsItIsNow) {
  const std::string wave = folder.Write("hit.wav", SineWave(440, 300));
  const std::vector<std::int16_t> heard = Listen(
      [&](SdlAudio& audio) {
        EXPECT_TRUE(audio.PlayWave(wave));
        Hear(500ms);
        folder.Write("hit.wav", WaveFile(Sine(440, 350, 4000)));
        EXPECT_TRUE(audio.PlayWave(wave));
        Hear(500ms);
        std::filesystem::remove(wave);
        EXPECT_FALSE(audio.PlayWave(wave)) << "a file gone is not played from memory";
      },
      200ms);
  const auto stretches = LoudStretches(heard, 300);
  ASSERT_EQ(stretches.size(), 2u);
  const std::span<const std::int16_t> all(heard);
  EXPECT_GT(Peak(all.subspan(stretches[0].first, stretches[0].second - stretches[0].first)), 8000);
  const int second = Peak(all.subspan(stretches[1].first, stretches[1].second - stretches[1].first));
  EXPECT_GT(second, 2500) << "the new content, at three quarters of 4000";
  EXPECT_LT(second, 3500);
}

TEST_F(SdlAudioTest, TheTuneIsHeardAndPlaysFromItsVeryBeginningAfterItsEnd) {
  const std::string tune = folder.Write("tune.mid", Tune(1000));
  const std::vector<std::int16_t> heard = Listen(
      [&](SdlAudio& audio) {
        ASSERT_TRUE(audio.LoadMusic(tune));
        ASSERT_TRUE(audio.PlayMusicFromStart());
        Hear(2500ms);  // well past its end
        EXPECT_TRUE(audio.PlayMusicFromStart());
        EXPECT_EQ(audio.TuneRenders(), 1) << "played again from the same samples";
      },
      1000ms);
  const auto stretches = LoudStretches(heard, 100);
  ASSERT_GE(stretches.size(), 2u) << "two plays, with silence between";
  // Each play's first loud sample, and the half second from there.
  auto onset = [&](std::size_t from) {
    return static_cast<std::size_t>(std::find_if(heard.begin() + static_cast<std::ptrdiff_t>(from), heard.end(),
                                                 [](std::int16_t s) { return std::abs(s) > 300; }) -
                                    heard.begin());
  };
  const std::size_t first = onset(stretches.front().first);
  const std::size_t again = onset(stretches.back().first);
  ASSERT_LE(again + kRate / 2, heard.size());
  const std::span<const std::int16_t> all(heard);
  const auto a = all.subspan(first, kRate / 2);
  const auto b = all.subspan(again, kRate / 2);
  double dot = 0;
  for (std::size_t i = 0; i < a.size(); ++i) dot += static_cast<double>(a[i]) * b[i];
  const double correlation = dot / (Rms(a) * Rms(b) * static_cast<double>(a.size()));
  EXPECT_GT(correlation, 0.95) << "the second play starts as the first did";
  EXPECT_GT(Peak(a), 1000);
  EXPECT_LT(Peak(a), 20000) << "at half volume";
}

TEST_F(SdlAudioTest, ATuneWithNoNotesIsRenderedOnceAndRestartsForNothing) {
  const std::string silent = folder.Write("silent.mid", Midi(0, 480, {EndOfTrack(0)}));
  const std::vector<std::int16_t> heard = Listen(
      [&](SdlAudio& audio) {
        SoundSystem sound(audio, [] { return 0u; });
        const std::string open = "open " + silent + " type sequencer alias midifile";
        ASSERT_EQ(sound.SendString(open.c_str(), nullptr, 0), 0u);
        char status[8] = {0};
        // As the game's tick does: a stopped tune is played again, here every time.
        for (int tick = 0; tick < 200; ++tick) {
          ASSERT_EQ(sound.SendString("status midifile mode", status, 8), 0u);
          ASSERT_STREQ(status, "stopped");
          ASSERT_EQ(sound.SendString("play midifile from 0", nullptr, 0), 0u);
        }
        ASSERT_EQ(sound.SendString("close midifile", nullptr, 0), 0u);
        ASSERT_EQ(sound.SendString(open.c_str(), nullptr, 0), 0u);
        ASSERT_EQ(sound.SendString("play midifile from 0", nullptr, 0), 0u);
        EXPECT_EQ(audio.TuneRenders(), 1) << "an unchanged tune opened again is not rendered again";
      },
      600ms);
  EXPECT_LE(Peak(heard), 2) << "nothing but the synthesizer's dither";
}

TEST_F(SdlAudioTest, BadFilesAndAMissingOrBrokenSoundFontFailQuietly) {
  const std::string garbage = folder.Write("garbage.wav", Text("RIFF....WAVEfmt garbage garbage"));
  const std::string notMidi = folder.Write("garbage.mid", Text("MThd....garbage garbage"));
  const std::vector<std::int16_t> heard = Listen(
      [&](SdlAudio& audio) {
        EXPECT_FALSE(audio.PlayWave(garbage));
        EXPECT_FALSE(audio.PlayWave(garbage)) << "and again, from what was kept";
        EXPECT_FALSE(audio.PlayWave(folder / "missing.wav"));
        EXPECT_FALSE(audio.LoadMusic(notMidi));
        EXPECT_FALSE(audio.PlayMusicFromStart());
      },
      600ms);
  EXPECT_EQ(Peak(heard), 0);

  setenv("SDL_DISKAUDIOFILE", (folder / "out2.raw").c_str(), 1);
  SdlAudio noSoundFont(folder / "missing.sf2");
  EXPECT_FALSE(noSoundFont.LoadMusic(folder.Write("tune.mid", Tune(500))));
  EXPECT_FALSE(noSoundFont.PlayMusicFromStart());
  EXPECT_TRUE(noSoundFont.PlayWave(folder.Write("tone.wav", SineWave(440, 100)))) << "sounds still play";

  SdlAudio brokenSoundFont(folder.Write("broken.sf2", Text("RIFF....sfbkLIST garbage garbage")));
  EXPECT_FALSE(brokenSoundFont.LoadMusic(folder / "tune.mid"));
  EXPECT_FALSE(brokenSoundFont.PlayMusicFromStart());
}

// Idle means no tune left half rendered: a process forked then (the message box's) finds
// no lock of the renderer's taken.
TEST(TuneRendererTest, IdleOnlyOnceEveryTuneIsRendered) {
  KESTROVA_NEEDS_FILE(SdlAudio::kSoundFont, "the soundfont");
  TuneRenderer renderer(SdlAudio::kSoundFont, 0.5f);
  renderer.WaitUntilIdle();
  const auto tune = renderer.Render(Tune(3000), 3000);
  renderer.WaitUntilIdle();
  EXPECT_GE(tune->ReadyFrames(), std::size_t{3000} * TuneRenderer::kRate / 1000);
}

TEST_F(SdlAudioTest, WithoutASoundDeviceEveryCallFailsQuietly) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SdlAudio audio;
  EXPECT_FALSE(audio.PlayWave(folder.Write("tone.wav", SineWave(440, 100))));
  audio.PlayDefaultSound();
  EXPECT_FALSE(audio.LoadMusic(folder.Write("tune.mid", Tune(500))));
  EXPECT_FALSE(audio.PlayMusicFromStart());
  audio.UnloadMusic();
  EXPECT_FALSE(audio.Ready());
}

}  // namespace
