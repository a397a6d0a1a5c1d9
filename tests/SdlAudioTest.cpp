// The real mixer, heard through SDL's disk audio driver: it writes the mixed output
// (44100 Hz, signed 16-bit, stereo, as the mixer opens it) to a file in real time.
#include "platform/sdl/SdlAudio.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <span>
#include <thread>

#include "Fifo.h"
#include "Needs.h"
#include "SoundFiles.h"
#include "platform/sdl/TunePlayback.h"
#include "platform/sound/SoundSystem.h"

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

// A closed tune falls silent at once, though a sound still playing (the game-over cry)
// keeps the device open.
TEST_F(SdlAudioTest, AClosedTuneFallsSilentWhileASoundPlaysOn) {
  const std::string tune = folder.Write("tune.mid", Tune(3000));
  const std::string hush = folder.Write("hush.wav", WaveFile(std::vector<std::int16_t>(22050 * 2, 0)));
  const std::vector<std::int16_t> heard = Listen(
      [&](SdlAudio& audio) {
        ASSERT_TRUE(audio.LoadMusic(tune));
        ASSERT_TRUE(audio.PlayMusicFromStart());
        for (int wait = 0; wait < 500 && audio.MusicPlayedFor(500) == std::optional<bool>(false); ++wait) {
          std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(audio.PlayWave(hush));
        audio.UnloadMusic();
        EXPECT_TRUE(audio.Ready()) << "the sound still plays";
      },
      700ms);
  ASSERT_GT(heard.size(), kRate);
  EXPECT_GT(Peak(heard), 1000) << "the tune was heard";
  const std::span<const std::int16_t> all(heard);
  EXPECT_EQ(Peak(all.last(kRate / 2)), 0) << "the tune went on after its close";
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

// A sound cuts off the one still playing, and the default sound is a sound like any other:
// it cuts off the one before it, and the next cuts it off.
TEST_F(SdlAudioTest, ANewSoundCutsOffTheOneStillPlaying) {
  const std::string longTone = folder.Write("long.wav", SineWave(440, 2000));
  const std::string shortTone = folder.Write("short.wav", WaveFile(Sine(660, 50, 4000)));
  const auto wave = [](const std::string& file) {
    return [file](SdlAudio& audio) { EXPECT_TRUE(audio.PlayWave(file)); };
  };
  const auto chime = [](SdlAudio& audio) { audio.PlayDefaultSound(); };
  struct Case {
    const char* what;
    std::function<void(SdlAudio&)> first, second;
    // Samples loud, at most: the second sound alone, and room for the first to have been
    // heard while a loaded machine kept the test from starting the second, yet well short
    // of the first sound left to play out.
    std::size_t mostHeard;
  };
  // Alone, the short tone is loud for 0.055 s, the default sound (0.45 s long, fading fast)
  // for 0.34 s, the long tone for 2 s.
  const Case cases[] = {
      {"a two-second tone, then a short one", wave(longTone), wave(shortTone), kRate / 2},
      {"a two-second tone, then the default sound", wave(longTone), chime, kRate},
      {"the default sound, then a short tone", chime, wave(shortTone), kRate / 4},
  };
  for (const Case& c : cases) {
    const std::vector<std::int16_t> heard = Listen(
        [&](SdlAudio& audio) {
          c.first(audio);
          c.second(audio);
        },
        1500ms);
    std::size_t loud = 0;
    for (const auto& [first, last] : LoudStretches(heard, 300)) loud += last - first;
    EXPECT_GT(loud, kRate / 50) << c.what << ": the second sound is heard";
    EXPECT_LT(loud, c.mostHeard) << c.what << ": the first sound went on";
  }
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
  // At half volume: measured once with TimGM6mb, the first half second's level is 778 and
  // its peak 2490. The mixer's own FluidSynth player at full volume would be twice as loud.
  EXPECT_NEAR(Rms(a), 778, 78) << "the tune's level";
  EXPECT_GT(Peak(a), 1000);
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

TEST_F(SdlAudioTest, BadFilesFailQuietly) {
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

}

// Stderr says once which soundfont plays when it is not ours, or that none does: tunes
// then fail to load, and sounds still play.
TEST_F(SdlAudioTest, StderrSaysOnceWhichSoundFontPlaysWhenItIsNotOurs) {
  KESTROVA_NEEDS_FILE(SdlAudio::kSoundFont, "the soundfont");
  const std::string good = folder / "good.sf2", missing = folder / "missing.sf2";
  std::filesystem::create_symlink(SdlAudio::kSoundFont, good);
  const std::string broken = folder.Write("broken.sf2", Text("RIFF....sfbkLIST garbage garbage"));
  struct Case {
    const char* what;
    std::vector<std::string> soundFonts;
    bool plays;
    std::string line;
  };
  const Case cases[] = {
      {"ours", {good, missing}, true, ""},
      {"another", {missing, good}, true,
       "Kestrova: the tune plays with the soundfont " + good + ", as " + missing + " could not be loaded\n"},
      {"none", {missing, broken}, false,
       "Kestrova: no soundfont could be loaded, so the tune stays silent (tried " + missing + ", " + broken + ")\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    {
      SdlAudio audio(c.soundFonts);
      // A tune changed on disk is rendered by a synthesizer built anew, which says nothing.
      for (const std::uint32_t length : {500, 1000}) {
        EXPECT_EQ(audio.LoadMusic(folder.Write("tune.mid", Tune(length))), c.plays) << c.what;
        audio.WaitUntilIdle();
      }
      EXPECT_EQ(audio.TuneRenders(), c.plays ? 2 : 0) << c.what;
      EXPECT_TRUE(audio.PlayWave(folder.Write("tone.wav", SineWave(440, 100)))) << c.what << ": sounds still play";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.line.empty()) {
      EXPECT_EQ(said.find("Kestrova:"), std::string::npos) << c.what << ": " << said;
    } else {
      EXPECT_NE(said.find(c.line), std::string::npos) << c.what << ": " << said;
      EXPECT_EQ(said.find("Kestrova:"), said.rfind("Kestrova:")) << c.what << ": said more than once: " << said;
    }
  }
}

TEST_F(SdlAudioTest, AFifoWhereAFileBelongsIsRefusedWithoutWaiting) {
  const testsupport::Fifo fifo(folder / "sound.fifo");
  ASSERT_TRUE(fifo.Made());
  SdlAudio audio;
  bool played = true, loaded = true;
  EXPECT_TRUE(fifo.ReturnsWithoutAWriter([&] { played = audio.PlayWave(fifo.Path()); }));
  EXPECT_TRUE(fifo.ReturnsWithoutAWriter([&] { loaded = audio.LoadMusic(fifo.Path()); }));
  EXPECT_FALSE(played);
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(audio.Ready()) << "the device opened: the files themselves were refused";
}

// Ours, then the soundfonts any General MIDI soundfont package of Debian provides, then
// FluidSynth's own default, each once.
TEST(SdlAudioSoundFonts, OursThenTheDebianDefaultsThenFluidSynths) {
  std::vector<std::string> expected = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                                       "/usr/share/sounds/sf3/default-GM.sf3"};
  fluid_settings_t* settings = new_fluid_settings();
  char* fluidSynths = nullptr;
  ASSERT_EQ(fluid_settings_getstr_default(settings, "synth.default-soundfont", &fluidSynths), FLUID_OK);
  if (std::find(expected.begin(), expected.end(), fluidSynths) == expected.end()) expected.push_back(fluidSynths);
  delete_fluid_settings(settings);
  EXPECT_EQ(SdlAudio::SoundFonts(), expected);
}

// Ours first; past it, the first that FluidSynth can read, whatever lies in the places
// before it, and a line that says which plays, or that none does.
TEST(TuneRendererTest, TakesTheFirstSoundFontThatLoadsAndSaysWhichWhenItIsNotOurs) {
  KESTROVA_NEEDS_FILE(SdlAudio::kSoundFont, "the soundfont");
  ScratchFolder folder;
  const std::string good = folder / "good.sf2", also = folder / "also.sf2", missing = folder / "missing.sf2",
                    dangling = folder / "dangling.sf2", directory = folder / "folder.sf2";
  std::filesystem::create_symlink(SdlAudio::kSoundFont, good);
  std::filesystem::create_symlink(SdlAudio::kSoundFont, also);
  std::filesystem::create_symlink(missing, dangling);
  std::filesystem::create_directory(directory);
  const std::string text = folder.Write("text.sf2", Text("no soundfont"));
  const std::string broken = folder.Write("broken.sf2", Text("RIFF....sfbkLIST garbage garbage"));
  const testsupport::Fifo fifo(folder / "fifo.sf2");
  ASSERT_TRUE(fifo.Made());
  struct Case {
    const char* what;
    std::vector<std::string> soundFonts;
    bool playable;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"ours", {good, also}, true, {}},
      {"past what cannot be loaded",
       {missing, dangling, fifo.Path(), directory, text, broken, good, also},
       true,
       {"the tune plays with the soundfont " + good + ", as " + missing + " could not be loaded"}},
      {"none",
       {missing, fifo.Path(), broken},
       false,
       {"no soundfont could be loaded, so the tune stays silent (tried " + missing + ", " + fifo.Path() + ", " + broken +
        ")"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> said;
    TuneRenderer renderer(c.soundFonts, 0.5f, [&said](const std::string& line) { said.push_back(line); });
    bool playable = !c.playable;
    EXPECT_TRUE(fifo.ReturnsWithoutAWriter([&] { playable = renderer.Playable(); })) << c.what;
    EXPECT_EQ(playable, c.playable) << c.what;
    EXPECT_EQ(said, c.said) << c.what;
  }
}

// Idle means no tune left half rendered: a process forked then (the message box's) finds
// no lock of the renderer's taken.
TEST(TuneRendererTest, IdleOnlyOnceEveryTuneIsRendered) {
  KESTROVA_NEEDS_FILE(SdlAudio::kSoundFont, "the soundfont");
  TuneRenderer renderer({SdlAudio::kSoundFont}, 0.5f, [](const std::string&) {});
  renderer.WaitUntilIdle();
  const auto tune = renderer.Render(Tune(3000), 3000);
  renderer.WaitUntilIdle();
  EXPECT_GE(tune->ReadyFrames(), std::size_t{3000} * TuneRenderer::kRate / 1000);
}

// Only the frames the mixer took count as played: up to the tune's length by its tempo
// map, or to the end of its render when that comes first. Frames not yet rendered are
// waited for, and none is skipped.
TEST(TunePlaybackTest, WhatCountsAsPlayedIsWhatTheMixerTook) {
  KESTROVA_NEEDS_FILE(SdlAudio::kSoundFont, "the soundfont");
  TuneRenderer renderer({SdlAudio::kSoundFont}, 0.5f, [](const std::string&) {});
  const auto tune = renderer.Render(Tune(1000), 1000);
  // Three seconds by its tempo map, but no note: the synthesizer is done with it sooner.
  const auto cutShort = renderer.Render(Midi(0, 480, {EndOfTrack(0)}), 3000);
  renderer.WaitUntilIdle();
  constexpr std::size_t kSecond = TuneRenderer::kRate;
  ASSERT_GT(tune->ReadyFrames(), kSecond);
  ASSERT_LT(cutShort->ReadyFrames(), 3 * kSecond);

  // Takes `frames` in the mixer's blocks, checking each against the rendered tune.
  auto take = [](TunePlayback& playback, const RenderedTune& from, std::size_t& at, std::size_t frames) {
    std::vector<std::uint8_t> block(1024 * 4);
    while (frames > 0) {
      const std::size_t got = playback.Feed(block.data(), std::min<std::size_t>(frames, 1024));
      if (got == 0) return;
      EXPECT_EQ(std::memcmp(block.data(), from.Frames() + at * 2, got * 4), 0) << "frames from " << at;
      at += got;
      frames -= got;
    }
  };

  TunePlayback playback(tune);
  std::size_t at = 0;
  take(playback, *tune, at, kSecond - 1);
  EXPECT_FALSE(playback.Played(1000)) << "a frame short of a second";
  EXPECT_TRUE(playback.Played(999));
  take(playback, *tune, at, 1);
  EXPECT_TRUE(playback.Played(1000));

  TunePlayback shortPlayback(cutShort);
  std::size_t shortAt = 0;
  take(shortPlayback, *cutShort, shortAt, cutShort->ReadyFrames() - 1);
  EXPECT_FALSE(shortPlayback.Played(3000)) << "a frame short of its render's end";
  take(shortPlayback, *cutShort, shortAt, 1);
  EXPECT_TRUE(shortPlayback.Played(3000)) << "all there is has been played";
  std::uint8_t frame[4];
  EXPECT_EQ(shortPlayback.Feed(frame, 1), 0u) << "nothing past the end";

  // A tune whose render has not begun: nothing to take, nothing played.
  TunePlayback waiting(std::make_shared<RenderedTune>(kSecond));
  EXPECT_EQ(waiting.Feed(frame, 1), 0u);
  EXPECT_FALSE(waiting.Played(1));
}

// The real output says how much of the tune the mixer has taken: the whole second of it
// only once the device has had a second's worth of it.
TEST_F(SdlAudioTest, TheTuneCountsAsPlayedAsTheMixerTakesIt) {
  SdlAudio audio;
  ASSERT_TRUE(audio.LoadMusic(folder.Write("tune.mid", Tune(1000))));
  EXPECT_EQ(audio.MusicPlayedFor(0), std::nullopt) << "not played yet";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(audio.PlayMusicFromStart());
  EXPECT_EQ(audio.MusicPlayedFor(1000), std::optional<bool>(false));
  for (int wait = 0; wait < 1000 && audio.MusicPlayedFor(1000) == std::optional<bool>(false); ++wait) {
    std::this_thread::sleep_for(10ms);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(audio.MusicPlayedFor(1000), std::optional<bool>(true));
  // The disk driver takes the mixer's 1024-frame blocks in real time; the first may go at once.
  EXPECT_GE(took, 1000ms - 2 * 1024 * 1000ms / 44100);
  audio.UnloadMusic();
  EXPECT_EQ(audio.MusicPlayedFor(0), std::nullopt);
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
