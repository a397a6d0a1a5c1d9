/*
 * Builds the test sound files byte by byte. Small helpers encode big- and little-endian integers
 * and text, and Cat joins the pieces. MIDI event, track and header builders and a mono 16-bit PCM
 * WAV writer fed by a sine generator are built on top of them. Tune puts these together into a
 * one-track MIDI file whose length in milliseconds comes from its note count. The scratch folder
 * subclass writes a byte vector under its own path and returns the file's path.
 */
#pragma once
// Small WAV and MIDI files made by the tests, and a scratch folder to put them in.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <numbers>
#include <string>
#include <vector>

#include "ScratchFolder.h"

namespace soundfiles {

using Bytes = std::vector<std::uint8_t>;

// Joins the parts in order; an empty list gives an empty vector.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Big-endian, most significant byte first, as the MIDI chunk lengths need; the Le helpers below
// are for the RIFF fields.
inline Bytes Be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}
inline Bytes Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}
inline Bytes Le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A MIDI variable-length quantity.
inline Bytes Vlq(std::uint32_t v) {
  // Starts from the low 7 bits and puts each higher group in front with 0x80 set, so only the last
  // byte has it clear: 480 (0x1E0) gives 0x83 0x60, and 0 gives a single 0x00.
  Bytes out{static_cast<std::uint8_t>(v & 0x7F)};
  while (v >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
  return out;
}

// Track events, each with its delta time in ticks.
inline Bytes Tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
  // Set-tempo meta event FF 51 03, then the tempo as three big-endian bytes; any bits above 24 are
  // dropped.
  return Cat({Vlq(delta), {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsPerQuarter >> 16),
                           static_cast<std::uint8_t>(microsPerQuarter >> 8), static_cast<std::uint8_t>(microsPerQuarter)}});
}
// Channel 0, velocity 100; NoteOff sends velocity 0 on the same channel.
inline Bytes NoteOn(std::uint32_t delta, std::uint8_t key) { return Cat({Vlq(delta), {0x90, key, 100}}); }
inline Bytes NoteOff(std::uint32_t delta, std::uint8_t key) { return Cat({Vlq(delta), {0x80, key, 0}}); }
inline Bytes EndOfTrack(std::uint32_t delta) { return Cat({Vlq(delta), {0xFF, 0x2F, 0x00}}); }

inline Bytes Track(const Bytes& events) {
  // The chunk length counts only the event bytes, not the 8 bytes of "MTrk" and the length itself.
  return Cat({Text("MTrk"), Be32(static_cast<std::uint32_t>(events.size())), events});
}
inline Bytes Midi(std::uint16_t format, std::uint16_t division, std::initializer_list<Bytes> trackEvents) {
  // Header chunk of length 6: format, track count and division, each 16-bit big-endian; the
  // format's high byte is written as 0.
  Bytes out = Cat({Text("MThd"), Be32(6), {0, static_cast<std::uint8_t>(format)},
                   {static_cast<std::uint8_t>(trackEvents.size() >> 8), static_cast<std::uint8_t>(trackEvents.size())},
                   {static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)}});
  for (const Bytes& t : trackEvents) out = Cat({out, Track(t)});
  return out;
}

// The events of a short tune: a piano arpeggio of quarter notes (480 ticks), lengthMs long
// at 120 bpm (a multiple of 500).
inline Bytes TuneTrack(std::uint32_t lengthMs) {
  Bytes events = Cat({{0x00, 0xC0, 0x00}});  // program change: piano
  const std::uint8_t keys[] = {60, 64, 67, 72};
  // With no tempo event the MIDI default is 120 bpm, so a 480-tick quarter lasts 500 ms; 2000 ms
  // gives four notes, 60, 64, 67, 72, and any remainder under 500 ms is dropped.
  for (std::uint32_t i = 0; i < lengthMs / 500; ++i) {
    events = Cat({events, NoteOn(0, keys[i % 4]), NoteOff(480, keys[i % 4])});
  }
  // End of track comes right after the last note off, so the tune spans exactly notes × 480 ticks.
  return Cat({events, EndOfTrack(0)});
}
inline Bytes Tune(std::uint32_t lengthMs) { return Midi(0, 480, {TuneTrack(lengthMs)}); }

// Samples of a sine tone.
inline std::vector<std::int16_t> Sine(double frequency, int ms, int amplitude = 12000, std::uint32_t rate = 22050) {
  // Truncated sample count: 500 ms at 22050 Hz gives 11025 samples.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(rate) * static_cast<std::size_t>(ms) / 1000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
  }
  return samples;
}

// A mono 16-bit PCM WAV file of the samples.
inline Bytes WaveFile(const std::vector<std::int16_t>& samples, std::uint32_t rate = 22050) {
  Bytes data;
  for (std::int16_t s : samples) {
    const Bytes b = Le16(static_cast<std::uint16_t>(s));
    data.insert(data.end(), b.begin(), b.end());
  }
  const auto dataSize = static_cast<std::uint32_t>(data.size());
  // The RIFF size is the file length minus 8: "WAVE", the 24-byte fmt chunk and the 8-byte data
  // header make 36. The fmt fields are PCM (1), one channel, the rate, a byte rate of rate × 2, a
  // block align of 2 and 16 bits.
  return Cat({Text("RIFF"), Le32(36 + dataSize), Text("WAVE"), Text("fmt "), Le32(16), Le16(1), Le16(1), Le32(rate),
              Le32(rate * 2), Le16(2), Le16(16), Text("data"), Le32(dataSize), data});
}

inline Bytes SineWave(double frequency, int ms, std::uint32_t rate = 22050) {
  return WaveFile(Sine(frequency, ms, 12000, rate), rate);
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  // The temporary stream is closed at the end of the statement, so the file is complete on return;
  // write errors go unreported.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder that also writes a file into itself.
class ScratchFolder : public testsupport::ScratchFolder {
 public:
  // Writes under Path() and returns the same name joined to the folder, as a string.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    WriteFile(Path() / name, bytes);
    return *this / name;
  }
};

}  // namespace soundfiles
