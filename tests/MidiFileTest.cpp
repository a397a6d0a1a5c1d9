/*
 * Checks MidiDurationMs, which gives a tune's length in milliseconds from a standard MIDI file
 * held in memory, and MidiFileDurationMs, which does the same from a path. Files are built byte by
 * byte with the helpers of SoundFiles.h, so each case shows exactly the events, delta times,
 * header fields and chunk lengths under test. A valid file gives a value, and a malformed,
 * unsupported or truncated one gives std::nullopt.
 */
#include "platform/sound/MidiFile.h"

#include <gtest/gtest.h>

#include "SoundFiles.h"

namespace {

using namespace soundfiles;

// One case: a label for the failure message, the file's bytes and the expected length;
// RefusesMalformedFiles leaves ms at 0 and ignores it.
struct DurationCase {
  const char* what;
  Bytes file;
  std::uint32_t ms;
};

// At 480 ticks a quarter and the default 500000 µs a quarter, 960 ticks are 1000 ms. At 96 ticks a
// quarter, 500 ticks are 500 × 500000 / 96 µs, which is 2604.17 ms, expected as 2604, so the
// fraction is cut off.
TEST(MidiFile, DurationFollowsTheTempoMapToTheLastEventOfTheLongestTrack) {
  // Under running status each delta of 0x64 is 100 ticks at 100 a quarter, so three give 1500 ms.
  // For SMPTE, 0xE7 is −25 frames a second and 0x28 is 40 ticks a frame, 1000 ticks a second, so
  // the tempo event changes nothing. 0x0FFFFFFF × 500000 µs far exceeds 32 bits, though the result
  // fits.
  const DurationCase cases[] = {
      {"default tempo, 120 bpm", Midi(0, 480, {Cat({NoteOn(0, 60), NoteOff(960, 60), EndOfTrack(0)})}), 1000},
      {"end of track counts as the last event", Midi(0, 480, {Cat({NoteOn(0, 60), NoteOff(480, 60), EndOfTrack(480)})}),
       1000},
      {"tempo change half way", Midi(0, 480, {Cat({NoteOn(0, 60), Tempo(480, 1000000), NoteOff(480, 60), EndOfTrack(0)})}),
       500 + 1000},
      {"tempo map in track 0, notes in track 1, the longer",
       Midi(1, 480,
            {Cat({Tempo(0, 250000), Tempo(960, 750000), EndOfTrack(0)}),
             Cat({NoteOn(0, 60), NoteOff(1920, 60), EndOfTrack(0)})}),
       500 + 1500},
      {"tempo change after the last event changes nothing",
       Midi(1, 96, {Cat({NoteOn(0, 60), NoteOff(96, 60), EndOfTrack(0)}), Cat({Tempo(500, 100000), EndOfTrack(0)})}),
       // track 1 ends at 500 ticks, all of it still at the default tempo
       2604},
      {"running status",
       Midi(0, 100, {Cat({{0x00, 0x90, 60, 100}, {0x64, 64, 100}, {0x64, 60, 0}, {0x64, 64, 0}, EndOfTrack(0)})}), 1500},
      {"one-byte messages under running status",
       Midi(0, 100, {Cat({{0x00, 0xC0, 5}, {0x64, 6}, {0x64, 7}, {0x00, 0xD0, 1}, {0x64, 2}, EndOfTrack(0)})}), 1500},
      {"sysex, text meta and escape events are skipped by their length",
       Midi(0, 480,
            {Cat({{0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c'},
                  {0x00, 0xF7, 0x02, 0x90, 0x40}, NoteOn(0, 60), NoteOff(480, 60), EndOfTrack(0)})}),
       500},
      {"long delta times", Midi(0, 480, {Cat({NoteOn(0, 60), NoteOff(0x0FFFFFFF, 60), EndOfTrack(0)})}),
       279620266},  // 0x0FFFFFFF ticks of 1/960 s
      {"SMPTE timing: 25 frames of 40 ticks, 1 ms a tick",
       Midi(0, 0xE728, {Cat({Tempo(0, 1000000), NoteOn(0, 60), NoteOff(2500, 60), EndOfTrack(0)})}), 2500},
      {"an empty track", Midi(0, 480, {EndOfTrack(0)}), 0},
      {"no end-of-track event", Midi(0, 480, {Cat({NoteOn(0, 60), NoteOff(480, 60)})}), 500},
  };
  for (const DurationCase& c : cases) {
    EXPECT_EQ(MidiDurationMs(c.file), std::optional<std::uint32_t>(c.ms)) << c.what;
  }
}

// The header announces 8 bytes, not 6, so 0xAA 0xBB must be skipped by that length, as must the
// 3-byte chunk of unknown type; division 0x01E0 is 480, so 960 ticks give 1000 ms.
TEST(MidiFile, SkipsUnknownChunksAndLongerHeaders) {
  const Bytes track = Track(Cat({NoteOn(0, 60), NoteOff(960, 60), EndOfTrack(0)}));
  const Bytes file = Cat({Text("MThd"), Be32(8), {0, 0, 0, 1, 0x01, 0xE0, 0xAA, 0xBB}, Text("XFIH"), Be32(3),
                          {1, 2, 3}, track});
  EXPECT_EQ(MidiDurationMs(file), std::optional<std::uint32_t>(1000));
}

TEST(MidiFile, RefusesMalformedFiles) {
  const Bytes notes = Cat({NoteOn(0, 60), NoteOff(480, 60), EndOfTrack(0)});
  // Each case breaks one rule: format 0 holds one track, 23 is no SMPTE frame rate, running status
  // needs an earlier channel status and does not outlive a meta event, a delta has at most four
  // bytes, a tempo is three nonzero bytes, nothing reaches past its track.
  const DurationCase cases[] = {
      {"empty", {}, 0},
      {"text", Text("this is not a tune at all"), 0},
      {"RIFF MIDI", Cat({Text("RIFF"), Le32(4), Text("RMID")}), 0},
      {"header too short", Cat({Text("MThd"), Be32(4), {0, 0, 0, 1}, Track(notes)}), 0},
      {"format 2", Midi(2, 480, {notes}), 0},
      {"format 0 with two tracks", Midi(0, 480, {notes, notes}), 0},
      {"no tracks", Midi(1, 480, {}), 0},
      {"division 0", Midi(0, 0, {notes}), 0},
      {"SMPTE with 23 frames", Midi(0, 0xE928, {notes}), 0},
      {"SMPTE with 0 ticks a frame", Midi(0, 0xE700, {notes}), 0},
      {"fewer tracks than announced", Cat({Text("MThd"), Be32(6), {0, 1, 0, 2, 0x01, 0xE0}, Track(notes)}), 0},
      {"running status before any status", Midi(0, 480, {Cat({{0x00, 60, 100}, EndOfTrack(0)})}), 0},
      {"running status after a meta event",
       Midi(0, 480, {Cat({NoteOn(0, 60), {0x00, 0xFF, 0x01, 0x01, 'x'}, {0x00, 60, 0}, EndOfTrack(0)})}), 0},
      {"system common message", Midi(0, 480, {Cat({{0x00, 0xF2, 0x00, 0x00}, EndOfTrack(0)})}), 0},
      {"five-byte delta time", Midi(0, 480, {Cat({{0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100}, EndOfTrack(0)})}), 0},
      {"tempo of two bytes", Midi(0, 480, {Cat({{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}, EndOfTrack(0)})}), 0},
      {"tempo of zero", Midi(0, 480, {Cat({Tempo(0, 0), EndOfTrack(0)})}), 0},
      {"meta event longer than its track", Midi(0, 480, {Cat({{0x00, 0xFF, 0x01, 0x7F, 'x'}})}), 0},
      {"sysex longer than its track", Midi(0, 480, {Cat({{0x00, 0xF0, 0x83, 0x00, 0x01}})}), 0},
      {"note cut off by the track's end", Midi(0, 480, {Cat({{0x00, 0x90, 60}})}), 0},
  };
  for (const DurationCase& c : cases) EXPECT_EQ(MidiDurationMs(c.file), std::nullopt) << c.what;
}

TEST(MidiFile, EveryTruncationOfAValidFileIsRefused) {
  const Bytes file = Midi(1, 480, {Cat({Tempo(0, 400000), EndOfTrack(0)}), TuneTrack(2000)});
  // The whole file must parse, so each refusal below comes from the cut alone.
  ASSERT_TRUE(MidiDurationMs(file).has_value());
  // Even the prefix lacking only the last byte is refused, since the track chunk then announces
  // more bytes than remain.
  for (std::size_t n = 0; n < file.size(); ++n) {
    // A copy of exactly n bytes, so that a read past it is caught by the sanitizers.
    const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(MidiDurationMs(prefix), std::nullopt) << n << " bytes";
  }
}

TEST(MidiFile, ReadsFromAFile) {
  ScratchFolder folder;
  EXPECT_EQ(MidiFileDurationMs(folder.Write("tune.mid", Tune(1500))), std::optional<std::uint32_t>(1500));
  // A missing file, a folder and a file holding a broken header each give nullopt rather than an
  // exception.
  EXPECT_EQ(MidiFileDurationMs(folder / "missing.mid"), std::nullopt);
  EXPECT_EQ(MidiFileDurationMs(folder.Path().string()), std::nullopt) << "a folder";
  EXPECT_EQ(MidiFileDurationMs(folder.Write("garbage.mid", Text("MThd garbage"))), std::nullopt);
}

}  // namespace
