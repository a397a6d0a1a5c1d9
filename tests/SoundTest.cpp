/*
 * Tests the text-command sound layer: a SoundSystem takes "open", "play", "status" and "close"
 * strings plus PlaySound calls. It drives a HeadlessAudio that records each call, and a clock the
 * fixture sets by hand through `now`. Each fixture writes a 2000 ms tune and a 500 ms wave into a
 * scratch folder. The tests then check return codes, reply buffers, the recorded calls and when
 * status turns from "playing" to "stopped". Local AudioOutput subclasses stand in for outputs that
 * report how much they have played or that refuse everything, and the last tests go through the
 * global sndPlaySoundA and mciSendStringA calls.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>

#include "Fifo.h"
#include "SoundFiles.h"
#include "platform/sound/Sound.h"
#include "platform/forms/Forms.h"
#include "platform/sound/SoundSystem.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/sound/MidiFile.h"

namespace {

using namespace soundfiles;
using Kind = AudioCall::Kind;

class SoundSystemTest : public testing::Test {
 protected:
  // Both the audio output and the sound system read this through lambdas, so raising it moves both
  // clocks at once. It starts at 1000, which is why the recorded call times below start there.
  std::uint32_t now = 1000;
  HeadlessAudio audio{[this] { return now; }};
  SoundSystem sound{audio, [this] { return now; }};
  ScratchFolder folder;
  // Members are initialized in declaration order, so folder exists before tune and wave are
  // written into it.
  const std::string tune = folder.Write("Music.mid", Tune(2000));
  const std::string wave = folder.Write("ite.wav", SineWave(440, 500));

  // The reply is thrown away; 8 bytes hold "playing" or "stopped" plus the NUL.
  unsigned Send(const std::string& command) {
    std::array<char, 8> reply{};
    return sound.SendString(command.c_str(), reply.data(), 8);
  }
  unsigned OpenTune() { return Send("open " + tune + " type sequencer alias midifile"); }
  // The game's poll: an 8-byte buffer of NULs.
  std::string Status(const char* alias = "midifile") {
    std::array<char, 8> buffer{};
    sound.SendString((std::string("status ") + alias + " mode").c_str(), buffer.data(), 8);
    // strnlen stops at the buffer's end, so an unwritten all-NUL buffer reads as "".
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
  }
  std::vector<Kind> CallKinds() const {
    std::vector<Kind> kinds;
    for (const AudioCall& c : audio.Calls()) kinds.push_back(c.kind);
    return kinds;
  }
};

TEST_F(SoundSystemTest, CommandTable) {
  ASSERT_EQ(OpenTune(), 0u);
  struct Case {
    const char* command;
    unsigned result;
  };
  // Whitespace is exact and case is ignored. A leading space, a tab or a missing space after the
  // verb gives UNRECOGNIZED_COMMAND. Any fault after a known verb (a trailing or doubled space, a
  // missing or unknown keyword, "from 1", "wait", an open without "type sequencer") gives
  // UNRECOGNIZED_KEYWORD. A well-formed command to an unknown alias gives INVALID_DEVICE_NAME.
  const Case cases[] = {
      {"", MCIERR_UNRECOGNIZED_COMMAND},
      {"stop midifile", MCIERR_UNRECOGNIZED_COMMAND},
      {"pause midifile", MCIERR_UNRECOGNIZED_COMMAND},
      {" status midifile mode", MCIERR_UNRECOGNIZED_COMMAND},
      {"statusmidifile mode", MCIERR_UNRECOGNIZED_COMMAND},
      {"status midifile mode ", MCIERR_UNRECOGNIZED_KEYWORD},
      {"status  midifile mode", MCIERR_UNRECOGNIZED_KEYWORD},
      {"status midifile", MCIERR_UNRECOGNIZED_KEYWORD},
      {"status midifile position", MCIERR_UNRECOGNIZED_KEYWORD},
      {"status\tmidifile mode", MCIERR_UNRECOGNIZED_COMMAND},
      {"play midifile", MCIERR_UNRECOGNIZED_KEYWORD},
      {"play midifile from 1", MCIERR_UNRECOGNIZED_KEYWORD},
      {"play midifile from 0 wait", MCIERR_UNRECOGNIZED_KEYWORD},
      {"close", MCIERR_UNRECOGNIZED_KEYWORD},
      {"close midifile now", MCIERR_UNRECOGNIZED_KEYWORD},
      {"open Music.mid type waveaudio alias other", MCIERR_UNRECOGNIZED_KEYWORD},
      {"open Music.mid alias other", MCIERR_UNRECOGNIZED_KEYWORD},
      {"status other mode", MCIERR_INVALID_DEVICE_NAME},
      {"play other from 0", MCIERR_INVALID_DEVICE_NAME},
      {"close other", MCIERR_INVALID_DEVICE_NAME},
      {"STATUS MidiFile MODE", 0},
      {"Play MIDIFILE From 0", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Send(c.command), c.result) << '"' << c.command << '"';
  // A null command with no reply buffer is refused, not dereferenced.
  EXPECT_EQ(sound.SendString(nullptr, nullptr, 0), MCIERR_UNRECOGNIZED_COMMAND);
  // None of the failed commands touched the tune: one load, the one play.
  EXPECT_EQ(CallKinds(), (std::vector<Kind>{Kind::LoadMusic, Kind::PlayMusicFromStart}));
  // The final mixed-case Play really started the tune.
  EXPECT_EQ(Status(), "playing");
}

TEST_F(SoundSystemTest, TheTuneStopsWhenItsLengthHasPassedAndPlaysAgainFromTheStart) {
  // Status ignores the result, so an unknown alias reads as an empty reply.
  EXPECT_EQ(Status(), "") << "nothing open yet";
  ASSERT_EQ(OpenTune(), 0u);
  EXPECT_EQ(Status(), "stopped") << "open starts nothing";
  now += 5000;
  EXPECT_EQ(Status(), "stopped");

  EXPECT_EQ(Send("play midifile from 0"), 0u);
  EXPECT_EQ(Status(), "playing");
  now += 1999;
  EXPECT_EQ(Status(), "playing");
  now += 1;
  // The tune stops exactly when elapsed time reaches its 2000 ms, not one tick later.
  EXPECT_EQ(Status(), "stopped") << "the tune is 2000 ms long";
  now += 50;
  EXPECT_EQ(Status(), "stopped");

  EXPECT_EQ(Send("play midifile from 0"), 0u);
  now += 1000;
  EXPECT_EQ(Status(), "playing");
  // A replay restarts the timer, so 2999 ms after the first of these two plays it is still
  // playing.
  EXPECT_EQ(Send("play midifile from 0"), 0u) << "a play while playing starts again";
  now += 1999;
  EXPECT_EQ(Status(), "playing");

  EXPECT_EQ(Send("close midifile"), 0u);
  EXPECT_FALSE(audio.MusicPlaying());
  // Each play, even a restart while playing, issues its own PlayMusicFromStart; close unloads
  // once.
  EXPECT_EQ(CallKinds(), (std::vector<Kind>{Kind::LoadMusic, Kind::PlayMusicFromStart, Kind::PlayMusicFromStart,
                                            Kind::PlayMusicFromStart, Kind::UnloadMusic}));

  std::array<char, 8> buffer;
  buffer.fill('x');
  // Failing on a closed alias writes nothing into the reply, not even a NUL.
  EXPECT_EQ(sound.SendString("status midifile mode", buffer.data(), 8), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(std::string(buffer.data(), 8), "xxxxxxxx") << "a closed alias leaves the buffer as it was";
  EXPECT_EQ(Send("play midifile from 0"), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(Send("close midifile"), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(audio.Calls().size(), 5u) << "commands to a closed alias do nothing";

  ASSERT_EQ(OpenTune(), 0u) << "it opens again after a close";
  EXPECT_EQ(Status(), "stopped");
}

// An audio output that plays every tune and says how much of it it has played, when it can.
class TellingAudio : public AudioOutput {
 public:
  // nullopt makes MusicPlayedFor answer nullopt; otherwise it answers whether at least ms has been
  // played.
  std::optional<std::uint32_t> playedMs;  // nothing: it cannot tell
  bool PlayWave(const std::string&) override { return false; }
  void PlayDefaultSound() override {}
  bool LoadMusic(const std::string&) override { return true; }
  bool PlayMusicFromStart() override { return true; }
  void UnloadMusic() override {}
  std::optional<bool> MusicPlayedFor(std::uint32_t ms) override {
    if (!playedMs) return std::nullopt;
    return *playedMs >= ms;
  }
};

// The tune's end is judged by how much of it the output has played, where it can tell: a
// process stopped for 40 s (SIGSTOP, a debugger) has played nothing of it meanwhile.
// Otherwise the clock judges.
TEST_F(SoundSystemTest, TheTuneEndsOnceTheOutputHasPlayedItsLength) {
  struct Step {
    std::uint32_t sincePlay;  // by the clock
    std::optional<std::uint32_t> played;
    const char* status;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // In the first case the clock says 40.5 s but the output 500 ms, so the tune plays on until the
  // output reports 2000. In the second, the clock reaching 2000 is not enough while the output
  // reports 1990. In the third, with nothing reported, the clock alone decides at 2000.
  const Case cases[] = {
      {"told, stopped 40 s half a second in",
       {{40500, 500, "playing"}, {41999, 1999, "playing"}, {42000, 2000, "stopped"}, {42050, 2000, "stopped"}}},
      {"told, played slower than the clock", {{2000, 1990, "playing"}, {2010, 2000, "stopped"}}},
      {"not told", {{1999, std::nullopt, "playing"}, {2000, std::nullopt, "stopped"}}},
  };
  for (const Case& c : cases) {
    TellingAudio telling;
    SoundSystem told(telling, [this] { return now; });
    const std::string open = "open " + tune + " type sequencer alias midifile";  // 2000 ms long
    // Open and play accept a null reply with length 0, since their reply is empty.
    ASSERT_EQ(told.SendString(open.c_str(), nullptr, 0), 0u);
    const std::uint32_t start = now;
    ASSERT_EQ(told.SendString("play midifile from 0", nullptr, 0), 0u);
    for (const Step& step : c.steps) {
      now = start + step.sincePlay;
      telling.playedMs = step.played;
      std::array<char, 8> status{};
      ASSERT_EQ(told.SendString("status midifile mode", status.data(), 8), 0u);
      EXPECT_STREQ(status.data(), step.status) << c.what << ", " << step.sincePlay << " ms after the play";
    }
  }
}

TEST_F(SoundSystemTest, TheTuneLengthIsMeasuredAcrossTheClockWrap) {
  // 256 ms before the 32-bit wrap: 0xFFFFFF00 + 2000 wraps to 1744, so the length must be measured
  // modulo 2^32 to stop here.
  now = 0xFFFFFF00u;
  ASSERT_EQ(OpenTune(), 0u);
  ASSERT_EQ(Send("play midifile from 0"), 0u);
  now = 0xFFFFFF00u + 1999;  // wrapped past 0
  EXPECT_EQ(Status(), "playing");
  now += 1;
  EXPECT_EQ(Status(), "stopped");
}

TEST_F(SoundSystemTest, RepliesNeverGoPastTheGivenLength) {
  ASSERT_EQ(OpenTune(), 0u);
  // Length 0 leaves the buffer untouched. Otherwise the first min(length − 1, 7) letters of
  // "stopped" are written, then a NUL, and only a length of 8 or more succeeds. Length 4, for
  // example, gives "sto\0" followed by the untouched 'x's, and PARAM_OVERFLOW.
  for (unsigned length = 0; length <= 9; ++length) {
    std::array<char, 12> buffer;
    buffer.fill('x');
    const unsigned result = sound.SendString("status midifile mode", buffer.data(), length);
    std::string expected(12, 'x');
    if (length > 0) {
      const std::size_t kept = std::min<std::size_t>(length - 1, 7);
      expected.replace(0, kept, std::string("stopped").substr(0, kept));
      expected[kept] = '\0';
    }
    EXPECT_EQ(std::string(buffer.data(), 12), expected) << "length " << length;
    EXPECT_EQ(result, length >= 8 ? 0u : MCIERR_PARAM_OVERFLOW) << "length " << length;
  }
  // A null buffer counts as no room even with a length of 8.
  EXPECT_EQ(sound.SendString("status midifile mode", nullptr, 8), MCIERR_PARAM_OVERFLOW);

  // The other commands reply with an empty string: a length of 0 is enough for it.
  std::array<char, 4> buffer;
  buffer.fill('x');
  EXPECT_EQ(sound.SendString("play midifile from 0", buffer.data(), 0), 0u);
  EXPECT_EQ(std::string(buffer.data(), 4), "xxxx");
  EXPECT_EQ(sound.SendString("close midifile", buffer.data(), 4), 0u);
  // Close writes just the terminating NUL into the 4-byte buffer.
  EXPECT_EQ(std::string(buffer.data(), 4), std::string("\0xxx", 4));
}

TEST_F(SoundSystemTest, OnlyOneSequencerIsOpenAtATime) {
  ASSERT_EQ(OpenTune(), 0u);
  // A second sequencer is refused whether it reuses the alias or names a new one; the first stays
  // open and was loaded only once.
  EXPECT_EQ(Send("open " + tune + " type sequencer alias midifile"), MCIERR_DEVICE_OPEN);
  EXPECT_EQ(Send("open " + tune + " type sequencer alias second"), MCIERR_DEVICE_OPEN);
  EXPECT_EQ(Status("second"), "");
  EXPECT_EQ(Status(), "stopped");
  EXPECT_EQ(CallKinds(), std::vector<Kind>{Kind::LoadMusic});
}

TEST_F(SoundSystemTest, AnOpenThatFailsLeavesTheAliasClosed) {
  struct Case {
    const char* what;
    std::string file;
    unsigned result;
  };
  const Bytes good = Tune(1000);
  const Case cases[] = {
      {"missing", folder / "nothing.mid", MCIERR_FILE_NOT_FOUND},
      {"a WAV file", wave, MCIERR_INVALID_FILE},
      {"garbage", folder.Write("garbage.mid", Text("MThd\x01\x02 no tune here")), MCIERR_INVALID_FILE},
      {"truncated", folder.Write("short.mid", Bytes(good.begin(), good.end() - 5)), MCIERR_INVALID_FILE},
      {"a folder", folder.Path().string(), MCIERR_INVALID_FILE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send("open " + c.file + " type sequencer alias midifile"), c.result) << c.what;
    EXPECT_EQ(Status(), "") << c.what;
    EXPECT_EQ(Send("play midifile from 0"), MCIERR_INVALID_DEVICE_NAME) << c.what;
  }
  // Every bad file is rejected before LoadMusic is ever called.
  EXPECT_TRUE(audio.Calls().empty()) << "a bad file never reaches the audio output";
}

// A FIFO where a data file belongs is refused as a file that cannot be played, and the
// game goes on: nothing waits for a writer to come.
TEST_F(SoundSystemTest, AFifoWhereAFileBelongsIsRefusedWithoutWaiting) {
  const testsupport::Fifo fifo(folder / "Music.fifo");
  ASSERT_TRUE(fifo.Made());
  const std::string open = "open " + fifo.Path() + " type sequencer alias midifile";
  struct Case {
    const char* what;
    std::function<bool()> refused;
  };
  // Every path that opens a file must refuse the FIFO without blocking: the duration parser, the
  // sequencer open, the headless output's LoadMusic and PlayWave, and PlaySound, which must also
  // fall back to the default sound.
  const Case cases[] = {
      {"the tune's length", [&] { return !MidiFileDurationMs(fifo.Path()); }},
      {"the sequencer's open", [&] { return Send(open) == MCIERR_INVALID_FILE && Status().empty(); }},
      {"the output's tune", [&] { return !audio.LoadMusic(fifo.Path()); }},
      {"the output's sound", [&] { return !audio.PlayWave(fifo.Path()); }},
      {"a sound, which gives the default one",
       [&] { return !sound.PlaySound(fifo.Path().c_str()) && audio.Calls().back().kind == Kind::PlayDefaultSound; }},
  };
  for (const Case& c : cases) {
    bool refused = false;
    // refused is set only inside the callable, so it stays false if the call never finished.
    EXPECT_TRUE(fifo.ReturnsWithoutAWriter([&] { refused = c.refused(); })) << c.what << " waited for a writer";
    EXPECT_TRUE(refused) << c.what;
  }
}

// An audio output that takes nothing: no device, or a tune it cannot play.
class RefusingAudio : public AudioOutput {
 public:
  // Only LoadMusic can be made to succeed; PlayMusicFromStart and PlayWave always fail.
  bool loads = false;
  bool PlayWave(const std::string&) override { return false; }
  void PlayDefaultSound() override { ++defaultSounds; }
  bool LoadMusic(const std::string&) override { return loads; }
  bool PlayMusicFromStart() override { return false; }
  void UnloadMusic() override {}
  int defaultSounds = 0;
};

TEST_F(SoundSystemTest, AnAudioOutputThatRefusesMakesTheCallsFailQuietly) {
  RefusingAudio refusing;
  SoundSystem quiet(refusing, [this] { return now; });
  const std::string open = "open " + tune + " type sequencer alias midifile";
  // A failed load gives MCIERR_HARDWARE and leaves no alias behind.
  EXPECT_EQ(quiet.SendString(open.c_str(), nullptr, 0), MCIERR_HARDWARE);
  std::array<char, 8> buffer{};
  EXPECT_EQ(quiet.SendString("status midifile mode", buffer.data(), 8), MCIERR_INVALID_DEVICE_NAME);

  refusing.loads = true;
  EXPECT_EQ(quiet.SendString(open.c_str(), nullptr, 0), 0u);
  // A failed start also gives MCIERR_HARDWARE, but the alias stays open.
  EXPECT_EQ(quiet.SendString("play midifile from 0", nullptr, 0), MCIERR_HARDWARE);
  EXPECT_EQ(quiet.SendString("status midifile mode", buffer.data(), 8), 0u);
  EXPECT_STREQ(buffer.data(), "stopped") << "a tune that did not start is not playing";

  // A refused wave falls back to the default sound exactly once.
  EXPECT_FALSE(quiet.PlaySound(wave.c_str()));
  EXPECT_EQ(refusing.defaultSounds, 1);
}

TEST_F(SoundSystemTest, AFileThatCannotBePlayedGivesTheDefaultSound) {
  struct Case {
    const char* what;
    std::string name;
  };
  const Bytes good = SineWave(440, 100);
  // The garbage file has a RIFF header but no fmt chunk. The truncated one keeps 30 of the 44
  // header bytes, cutting through the fmt chunk.
  const Case cases[] = {
      {"missing", folder / "nothing.wav"},
      {"empty name", ""},
      {"garbage", folder.Write("garbage.wav", Cat({Text("RIFF"), Le32(16), Text("WAVEjunkjunk")}))},
      {"truncated header", folder.Write("short.wav", Bytes(good.begin(), good.begin() + 30))},
      {"a MIDI file", tune},
  };
  for (const Case& c : cases) {
    audio.ClearCalls();
    EXPECT_FALSE(sound.PlaySound(c.name.c_str())) << c.what;
    ASSERT_FALSE(audio.Calls().empty()) << c.what;
    EXPECT_EQ(audio.Calls().back().kind, Kind::PlayDefaultSound) << c.what;
  }
  audio.ClearCalls();
  // A null name plays nothing at all, not even the default sound.
  EXPECT_FALSE(sound.PlaySound(nullptr));
  EXPECT_TRUE(audio.Calls().empty());
}

TEST_F(SoundSystemTest, ANewSoundCutsOffTheOneStillPlaying) {
  EXPECT_TRUE(sound.PlaySound(wave.c_str()));  // 500 ms long
  now += 100;
  EXPECT_TRUE(sound.PlaySound(wave.c_str()));
  now += 500;
  EXPECT_TRUE(sound.PlaySound(wave.c_str()));
  now += 100;
  EXPECT_FALSE(sound.PlaySound("nothing.wav"));
  // The times follow `now`: 1000, 1100, 1600 and 1700. The missing name is first tried as a wave
  // and fails, then the default sound plays at the same moment.
  const std::vector<AudioCall> expected = {
      {Kind::PlayWave, wave, true, 1000, false},
      {Kind::PlayWave, wave, true, 1100, true},
      {Kind::PlayWave, wave, true, 1600, false},
      {Kind::PlayWave, "nothing.wav", false, 1700, false},
      {Kind::PlayDefaultSound, "", true, 1700, true},
  };
  EXPECT_EQ(audio.Calls(), expected);
}

TEST_F(SoundSystemTest, NamesAreLookedUpInTheCurrentFolder) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  const bool played = sound.PlaySound("ite.wav");
  const unsigned opened = Send("open Music.mid type sequencer alias midifile");
  // The folder is restored before any assertion, so a failure cannot leave the process in the
  // scratch folder.
  std::filesystem::current_path(before);
  EXPECT_TRUE(played);
  EXPECT_EQ(opened, 0u);
  // The relative name reaches the output unchanged.
  EXPECT_EQ(audio.Calls().front().path, "ite.wav");
}

}  // namespace

namespace {

TEST(SoundCalls, FailQuietlyWithoutARunningApplication) {
  // Clears the global sound state; with no Application, sndPlaySoundA returns 0 and mciSendStringA
  // returns MCIERR_HARDWARE without touching the reply.
  ResetSound();
  std::array<char, 8> reply;
  reply.fill('x');
  EXPECT_EQ(sndPlaySoundA("ite.wav", SND_ASYNC), 0);
  EXPECT_EQ(mciSendStringA("status midifile mode", reply.data(), 8, 0), MCIERR_HARDWARE);
  EXPECT_EQ(std::string(reply.data(), 8), "xxxxxxxx");
}

TEST(SoundCalls, GoToTheRunningApplicationsBackend) {
  soundfiles::ScratchFolder folder;
  const std::string tune = folder.Write("Music.mid", soundfiles::Tune(1000));
  HeadlessBackend backend(500);
  Application app(backend, "Sound", folder.Path().string());
  // Reset after the application exists, so no device from an earlier test is still open.
  ResetSound();

  // The missing wave is tried first and then replaced by the default sound, the first two recorded
  // calls.
  EXPECT_EQ(sndPlaySoundA((folder / "missing.wav").c_str(), SND_ASYNC), 0);
  EXPECT_EQ(mciSendStringA(("open " + tune + " type sequencer alias midifile").c_str(), nullptr, 0, 0), 0u);
  EXPECT_EQ(mciSendStringA("play midifile from 0", nullptr, 0, 0), 0u);
  std::array<char, 8> reply{};
  EXPECT_EQ(mciSendStringA("status midifile mode", reply.data(), 8, 0), 0u);
  EXPECT_STREQ(reply.data(), "playing");
  backend.Advance(1000);
  EXPECT_EQ(mciSendStringA("status midifile mode", reply.data(), 8, 0), 0u);
  EXPECT_STREQ(reply.data(), "stopped") << "the backend's clock measures the tune";

  using K = AudioCall::Kind;
  std::vector<K> kinds;
  for (const AudioCall& c : backend.Sound().Calls()) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::PlayWave, K::PlayDefaultSound, K::LoadMusic, K::PlayMusicFromStart}));
  // The load and the play happen before Advance(1000), so the last call carries the backend's
  // clock as it was then.
  EXPECT_EQ(backend.Sound().Calls().back().time, std::optional<std::uint32_t>(500));

  ResetSound();  // as at the application's end: the device is forgotten
  EXPECT_EQ(mciSendStringA("status midifile mode", reply.data(), 8, 0), MCIERR_INVALID_DEVICE_NAME);
}

}  // namespace
