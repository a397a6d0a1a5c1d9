/*
 * Checks HeadlessAudio against files built byte by byte in a scratch folder. It covers which files
 * PlayWave takes as wave files, how music calls are recorded with the time of an injected clock,
 * how a suspension pushes back the end of a tune, and when a wave file is read from disk again.
 * The clock is a lambda over a local `now`, so each test moves time by assigning to it. A
 * HeadlessAudio built without a clock can still play, but it cannot say how long music has played.
 */
#include "platform/headless/HeadlessAudio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <tuple>
#include <utility>

#include "SoundFiles.h"

namespace {

using namespace soundfiles;

// A RIFF chunk is a four-byte tag, the body's length as little-endian 32 bits, then the body. No
// pad byte is added, so a body of odd length needs one from the caller, as the LIST case below
// adds {0} after its three bytes.
Bytes Chunk(const char* tag, const Bytes& body) {
  return Cat({Text(tag), Le32(static_cast<std::uint32_t>(body.size())), body});
}
// A PCM format chunk (format tag 1, 16 bits per sample) with a 16-byte body, so 24 bytes in all.
Bytes Fmt(std::uint16_t channels, std::uint32_t rate, std::uint32_t byteRate, std::uint16_t blockAlign) {
  return Chunk("fmt ", Cat({Le16(1), Le16(channels), Le32(rate), Le32(byteRate), Le16(blockAlign), Le16(16)}));
}
// The RIFF size counts the 4 bytes of "WAVE" plus every chunk after it.
Bytes Riff(const Bytes& chunks) {
  return Cat({Text("RIFF"), Le32(static_cast<std::uint32_t>(4 + chunks.size())), Text("WAVE"), chunks});
}

TEST(HeadlessAudio, PlaysOnlyFilesThatAreWaveFiles) {
  ScratchFolder folder;
  // Mono 16-bit at 8000 Hz is 2 bytes per frame and 16000 bytes per second, so the 1600 data bytes
  // below are 800 samples, or 100 ms.
  const Bytes fmt = Fmt(1, 8000, 16000, 2);
  const Bytes sine = SineWave(440, 100);
  const Bytes data = Chunk("data", Bytes(1600, 0));
  struct Case {
    const char* what;
    Bytes file;
    bool plays;
  };
  const Case cases[] = {
      {"a sine tone", SineWave(440, 100), true},
      {"a list chunk before the format", Riff(Cat({Chunk("LIST", {1, 2, 3}), {0}, fmt, data})), true},
      {"a data chunk cut short plays what is there", Bytes(sine.begin(), sine.end() - 7), true},
      {"empty", {}, false},
      {"text", Text("hello, this is no sound"), false},
      {"RIFF of another kind", Cat({Text("RIFF"), Le32(12), Text("AVI "), fmt, data}), false},
      {"no format chunk", Riff(data), false},
      {"no data chunk", Riff(fmt), false},
      {"data before format", Riff(Cat({data, fmt})), false},
      {"format chunk too short", Riff(Cat({Chunk("fmt ", Bytes(12, 1)), data})), false},
      {"no channels", Riff(Cat({Fmt(0, 8000, 16000, 2), data})), false},
      {"byte rate 0", Riff(Cat({Fmt(1, 8000, 0, 2), data})), false},
      {"chunk longer than the file", Riff(Cat({fmt, Text("LIST"), Le32(0xFFFFFFF0), Bytes(8, 0), data})), false},
  };
  for (const Case& c : cases) {
    HeadlessAudio audio;
    EXPECT_EQ(audio.PlayWave(folder.Write("sound.wav", c.file)), c.plays) << c.what;
  }
  const Bytes good = Riff(Cat({fmt, data}));
  // Every prefix shorter than 44 bytes (12 of RIFF header, 24 of format chunk, 8 of data chunk
  // header) lacks a whole data chunk header and must fail.
  for (std::size_t n = 0; n < 12 + fmt.size() + 8; ++n) {
    HeadlessAudio audio;
    EXPECT_FALSE(audio.PlayWave(folder.Write("cut.wav", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)))))
        << n << " bytes";
  }
  HeadlessAudio audio;
  // A path with no file behind it fails.
  EXPECT_FALSE(audio.PlayWave(folder / "missing.wav"));
}

TEST(HeadlessAudio, RecordsEveryCallAndHearsTheTuneForItsLength) {
  ScratchFolder folder;
  std::uint32_t now = 0;
  HeadlessAudio audio([&now] { return now; });
  const std::string tune = folder.Write("tune.mid", Tune(1000));
  EXPECT_FALSE(audio.LoadMusic(folder.Write("bad.mid", Text("MThd"))));
  // Playing with nothing loaded fails; the failed load above left nothing loaded.
  EXPECT_FALSE(audio.PlayMusicFromStart());
  EXPECT_TRUE(audio.LoadMusic(tune));
  EXPECT_FALSE(audio.MusicPlaying());
  now = 10;
  EXPECT_TRUE(audio.PlayMusicFromStart());
  // The tune started at 10 and lasts 1000 ms, so it still plays at 1009 and has ended at 1010.
  now = 1009;
  EXPECT_TRUE(audio.MusicPlaying());
  now = 1010;
  EXPECT_FALSE(audio.MusicPlaying());
  // Playing from the start after the end restarts the tune at 1010.
  EXPECT_TRUE(audio.PlayMusicFromStart());
  EXPECT_TRUE(audio.MusicPlaying());
  now = 1020;
  audio.UnloadMusic();
  EXPECT_FALSE(audio.MusicPlaying());

  using K = AudioCall::Kind;
  // Each call records its kind, the path for loads, its result, the clock at the call and the
  // cut-off flag; MusicPlaying queries do not appear in the list.
  const std::vector<AudioCall> expected = {
      {K::LoadMusic, folder / "bad.mid", false, 0, false}, {K::PlayMusicFromStart, "", false, 0, false},
      {K::LoadMusic, tune, true, 0, false},                 {K::PlayMusicFromStart, "", true, 10, false},
      {K::PlayMusicFromStart, "", true, 1010, false},       {K::UnloadMusic, "", true, 1020, false},
  };
  EXPECT_EQ(audio.Calls(), expected);
}

// While the process is stopped the output plays nothing: the tune goes on where it was,
// and its end comes that much later by the clock.
TEST(HeadlessAudio, ATuneSuspendedWithTheProcessGoesOnWhereItWas) {
  ScratchFolder folder;
  std::uint32_t now = 0;
  HeadlessAudio audio([&now] { return now; });
  EXPECT_EQ(audio.MusicPlayedFor(0), std::nullopt) << "no tune plays";
  audio.Suspend(5000);  // before the play: it holds up nothing
  now = 5000;
  ASSERT_TRUE(audio.LoadMusic(folder.Write("tune.mid", Tune(1000))));
  ASSERT_TRUE(audio.PlayMusicFromStart());
  now += 300;
  // MusicPlayedFor(n) tells whether at least n ms of the tune have played: 300 ms in, 300 is true
  // and 301 false.
  EXPECT_EQ(audio.MusicPlayedFor(300), std::optional<bool>(true));
  EXPECT_EQ(audio.MusicPlayedFor(301), std::optional<bool>(false));
  // The suspension moves the tune's end from 6000 to 46000, so after these 40000 ms the tune has
  // still played only 300 ms.
  audio.Suspend(40000);
  now += 40000;
  EXPECT_EQ(audio.MusicPlayedFor(301), std::optional<bool>(false)) << "nothing played while suspended";
  // At 45999 the tune has played 999 ms and still runs; at 46000 it has played all 1000 ms.
  now += 699;
  EXPECT_TRUE(audio.MusicPlaying());
  now += 1;
  EXPECT_FALSE(audio.MusicPlaying());
  EXPECT_EQ(audio.MusicPlayedFor(1000), std::optional<bool>(true));
  audio.UnloadMusic();
  EXPECT_EQ(audio.MusicPlayedFor(0), std::nullopt);

  // Built with no clock, this HeadlessAudio loads and plays the tune file written above, which
  // UnloadMusic left on disk.
  HeadlessAudio clockless;
  ASSERT_TRUE(clockless.LoadMusic(folder / "tune.mid"));
  ASSERT_TRUE(clockless.PlayMusicFromStart());
  EXPECT_EQ(clockless.MusicPlayedFor(0), std::nullopt) << "no clock to tell by";
}

// Returns once a file changed now gets a later change time than `file` has: the kernel
// stamps files from a clock that moves in steps of a few milliseconds.
void WaitForTheFileClockToPass(const std::string& file) {
  struct stat target {}, probe {};
  ASSERT_EQ(stat(file.c_str(), &target), 0);
  const std::string probeFile = file + ".probe";
  // Rewrites a probe file until its change time, compared as (seconds, nanoseconds), is later than
  // the target's.
  do {
    WriteFile(probeFile, Text("tick"));
    ASSERT_EQ(stat(probeFile.c_str(), &probe), 0);
  } while (std::make_pair(probe.st_ctim.tv_sec, probe.st_ctim.tv_nsec) <=
           std::make_pair(target.st_ctim.tv_sec, target.st_ctim.tv_nsec));
  // The probe is removed so it does not stay in the folder.
  std::filesystem::remove(probeFile);
}

TEST(HeadlessAudio, ReadsASoundFileOnceUntilItChangesOnDisk) {
  ScratchFolder folder;
  std::uint32_t now = 0;
  HeadlessAudio audio([&now] { return now; });
  const std::string wave = folder.Write("vornel.wav", SineWave(440, 100));
  // Forty plays 50 ms apart read the 100 ms file from disk once.
  for (int i = 0; i < 40; ++i, now += 50) EXPECT_TRUE(audio.PlayWave(wave));
  EXPECT_EQ(audio.WaveFileReads(), 1);

  folder.Write("vornel.wav", Text("no longer a sound"));
  EXPECT_FALSE(audio.PlayWave(wave)) << "the new content counts";
  EXPECT_FALSE(audio.PlayWave(wave));
  EXPECT_EQ(audio.WaveFileReads(), 2) << "a file that is no sound is not read again either";

  folder.Write("vornel.wav", SineWave(440, 300));
  now += 1000;
  EXPECT_TRUE(audio.PlayWave(wave));
  now += 200;
  // This play comes 200 ms after the one before, so the 300 ms sound still runs and is cut off;
  // the old 100 ms file would have ended by then.
  EXPECT_TRUE(audio.PlayWave(wave));
  EXPECT_TRUE(audio.Calls().back().cutOff) << "the new file is 300 ms long";
  EXPECT_EQ(audio.WaveFileReads(), 3);

  // Put in place as cp -p or tar would: the same size, its modification time kept.
  const std::string copy = folder.Write("copy.wav", SineWave(880, 300));
  // The size and modification time match, but the rename puts a new inode at the path, and
  // PlayWave reads it again.
  std::filesystem::last_write_time(copy, std::filesystem::last_write_time(wave));
  std::filesystem::rename(copy, wave);
  EXPECT_TRUE(audio.PlayWave(wave));
  EXPECT_EQ(audio.WaveFileReads(), 4) << "another file at the same path";

  // Rewritten in place, with its old size and modification time put back: the same file,
  // where only the time its inode last changed tells.
  struct stat before {}, after {};
  ASSERT_EQ(stat(wave.c_str(), &before), 0);
  WaitForTheFileClockToPass(wave);
  // Overwrites every byte with 'x' at the same size, then utimensat restores the access and
  // modification times. The change time, made later by the wait above, is left as the only
  // difference.
  std::fstream(wave, std::ios::binary | std::ios::in | std::ios::out)
      .write(std::string(static_cast<std::size_t>(before.st_size), 'x').data(), before.st_size);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, wave.c_str(), times, 0), 0);
  ASSERT_EQ(stat(wave.c_str(), &after), 0);
  ASSERT_EQ(std::make_tuple(after.st_ino, after.st_size, after.st_mtim.tv_sec, after.st_mtim.tv_nsec),
            std::make_tuple(before.st_ino, before.st_size, before.st_mtim.tv_sec, before.st_mtim.tv_nsec));
  EXPECT_FALSE(audio.PlayWave(wave)) << "the new content counts";
  EXPECT_EQ(audio.WaveFileReads(), 5);

  std::filesystem::remove(wave);
  // A removed file fails, and the failure is not counted as a read.
  EXPECT_FALSE(audio.PlayWave(wave)) << "a file gone is gone";
  EXPECT_EQ(audio.WaveFileReads(), 5);
}

}  // namespace
