/*
 * Computes how long a standard MIDI file plays without playing it. MidiDurationMs checks the
 * header chunk and walks each track chunk through ReadTrack, using a bounds-checked big-endian
 * Reader. It keeps the latest end tick over all tracks and gathers every tempo change into one
 * list. It then turns ticks into milliseconds, either at the fixed SMPTE rate or piece by piece
 * through the sorted tempo changes. ReadMidiFile caps the bytes read at kMaxFileBytes, and
 * MidiFileDurationMs chains the two.
 */
#include "platform/sound/MidiFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/runtime/FileBytes.h"

namespace {

// A tune file larger than this is no tune of ours; refuse it before reading it all.
constexpr std::uintmax_t kMaxFileBytes = 8u << 20;
// In force until the first tempo change: 480 ticks at a division of 480 last 500000 µs, half a
// second.
constexpr std::uint32_t kDefaultTempo = 500000;  // microseconds per quarter note (120 bpm)

// Reads big-endian fields from a byte range; every read checks the bounds first.
class Reader {
 public:
  // Copies only the span, so a Reader passed by value or made by Sub moves without touching its
  // source's position.
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  bool AtEnd() const { return pos_ == data_.size(); }
  std::size_t Left() const { return data_.size() - pos_; }

  bool Byte(std::uint8_t& out) {
    if (Left() < 1) return false;
    out = data_[pos_++];
    return true;
  }
  bool Peek(std::uint8_t& out) const {
    if (Left() < 1) return false;
    out = data_[pos_];
    return true;
  }
  bool U16(std::uint16_t& out) {
    if (Left() < 2) return false;
    out = static_cast<std::uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool U32(std::uint32_t& out) {
    if (Left() < 4) return false;
    out = static_cast<std::uint32_t>(data_[pos_]) << 24 | static_cast<std::uint32_t>(data_[pos_ + 1]) << 16 |
          static_cast<std::uint32_t>(data_[pos_ + 2]) << 8 | data_[pos_ + 3];
    pos_ += 4;
    return true;
  }
  // Compares only the four letters, never the array's terminating NUL. On a mismatch the position
  // stays put, which lets the track loop skip an unknown chunk's tag itself.
  bool Tag(const char (&tag)[5]) {
    if (Left() < 4 || !std::equal(tag, tag + 4, data_.begin() + static_cast<std::ptrdiff_t>(pos_))) return false;
    pos_ += 4;
    return true;
  }
  // A variable-length quantity: at most four bytes, so at most 0x0FFFFFFF.
  bool Vlq(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b = 0;
      if (!Byte(b)) return false;
      // Seven bits per byte, with the high bit meaning more follows: 0x81 0x00 gives 1 << 7 | 0 =
      // 128. A fourth byte that still has its high bit set fails.
      out = out << 7 | (b & 0x7Fu);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
  bool Skip(std::size_t n) {
    if (Left() < n) return false;
    pos_ += n;
    return true;
  }
  // The sub-reader sees exactly n bytes, so a malformed chunk or meta body cannot read into what
  // follows it.
  bool Sub(std::size_t n, Reader& out) {
    if (Left() < n) return false;
    out = Reader(data_.subspan(pos_, n));
    pos_ += n;
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Ticks are absolute within the track the change came from.
struct TempoChange {
  std::uint64_t tick;
  std::uint32_t microsPerQuarter;
};

// Walks one track's events; returns the tick of its last event, collecting tempo changes.
std::optional<std::uint64_t> ReadTrack(Reader track, std::vector<TempoChange>& tempos) {
  std::uint64_t tick = 0;
  std::uint8_t runningStatus = 0;
  while (!track.AtEnd()) {
    std::uint32_t delta = 0;
    if (!track.Vlq(delta)) return std::nullopt;
    tick += delta;
    std::uint8_t status = 0;
    if (!track.Peek(status)) return std::nullopt;
    // A byte with the top bit set is a new status and is consumed. Otherwise it is the first data
    // byte of a repeat of the last channel message, and with nothing to repeat the track is
    // malformed.
    if (status & 0x80) {
      track.Skip(1);
    } else if (runningStatus != 0) {
      status = runningStatus;  // running status: the data byte is read below
    } else {
      return std::nullopt;
    }

    if (status < 0xF0) {
      runningStatus = status;
      // Program change (0xC_) and channel pressure (0xD_) carry one data byte; every other channel
      // message carries two.
      const std::size_t dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      if (!track.Skip(dataBytes)) return std::nullopt;
    } else if (status == 0xF0 || status == 0xF7) {
      // Only channel messages may be repeated by running status, so sysex and meta events clear
      // it.
      runningStatus = 0;
      std::uint32_t length = 0;
      if (!track.Vlq(length) || !track.Skip(length)) return std::nullopt;
    } else if (status == 0xFF) {
      runningStatus = 0;
      std::uint8_t type = 0;
      std::uint32_t length = 0;
      Reader body(std::span<const std::uint8_t>{});
      if (!track.Byte(type) || !track.Vlq(length) || !track.Sub(length, body)) return std::nullopt;
      // The tempo must be exactly three big-endian bytes of microseconds per quarter note; zero is
      // refused.
      if (type == 0x51) {
        std::uint8_t a = 0, b = 0, c = 0;
        if (length != 3 || !body.Byte(a) || !body.Byte(b) || !body.Byte(c)) return std::nullopt;
        const std::uint32_t tempo = static_cast<std::uint32_t>(a) << 16 | static_cast<std::uint32_t>(b) << 8 | c;
        if (tempo == 0) return std::nullopt;
        tempos.push_back({tick, tempo});
      } else if (type == 0x2F) {
        return tick;  // end of track: whatever follows in the chunk is not played
      }
    } else {
      return std::nullopt;  // system common and real-time messages have no place in a file
    }
  }
  return tick;
}

}  // namespace

std::optional<std::uint32_t> MidiDurationMs(std::span<const std::uint8_t> data) {
  Reader file(data);
  std::uint32_t headerLength = 0;
  std::uint16_t format = 0, trackCount = 0, division = 0;
  // A header longer than 6 bytes is accepted: Sub consumes all of it, but only the first six bytes
  // are read.
  if (!file.Tag("MThd") || !file.U32(headerLength) || headerLength < 6) return std::nullopt;
  Reader header(std::span<const std::uint8_t>{});
  if (!file.Sub(headerLength, header) || !header.U16(format) || !header.U16(trackCount) ||
      !header.U16(division)) {
    return std::nullopt;
  }
  // Format 2 and files with no tracks are refused, and format 0 must have exactly one track.
  if (format > 1 || trackCount == 0 || (format == 0 && trackCount != 1)) return std::nullopt;

  // Ticks per quarter note, or (top bit set) SMPTE frames per second and ticks per frame,
  // where the tempo does not matter.
  double microsPerTickSmpte = 0;
  if (division & 0x8000) {
    // The high byte is the negative frame rate. For example, division 0xE728 gives 25 fps and 0x28
    // = 40 ticks per frame, so 1e6 / (25 * 40) = 1000 µs per tick; 29 stands for 29.97.
    const int fps = -static_cast<std::int8_t>(division >> 8);
    const int ticksPerFrame = division & 0xFF;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0) return std::nullopt;
    microsPerTickSmpte = 1e6 / ((fps == 29 ? 29.97 : fps) * ticksPerFrame);
  } else if (division == 0) {
    return std::nullopt;
  }

  std::vector<TempoChange> tempos;
  std::uint64_t lastTick = 0;
  // Only track chunks count toward trackCount; a file that runs out before that many are found
  // fails in the reads below.
  for (int found = 0; found < trackCount;) {
    std::uint32_t length = 0;
    const bool isTrack = file.Tag("MTrk");
    if (!isTrack && !file.Skip(4)) return std::nullopt;
    Reader chunk(std::span<const std::uint8_t>{});
    if (!file.U32(length) || !file.Sub(length, chunk)) return std::nullopt;
    if (!isTrack) continue;  // unknown chunks are skipped, as the format asks
    const auto end = ReadTrack(chunk, tempos);
    if (!end) return std::nullopt;
    lastTick = std::max(lastTick, *end);
    ++found;
  }

  double micros = 0;
  if (division & 0x8000) {
    micros = static_cast<double>(lastTick) * microsPerTickSmpte;
  } else {
    // Equal ticks keep their track order, so at one tick the later track's tempo is the one left
    // in force.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    std::uint64_t tick = 0;
    std::uint32_t tempo = kDefaultTempo;
    for (const TempoChange& change : tempos) {
      if (change.tick >= lastTick) break;
      // Each span between changes costs ticks * tempo / division µs: 960 ticks at 500000 with
      // division 480 add 1,000,000 µs.
      micros += static_cast<double>(change.tick - tick) * tempo / division;
      tick = change.tick;
      tempo = change.microsPerQuarter;
    }
    micros += static_cast<double>(lastTick - tick) * tempo / division;
  }
  // Rounded to the nearest millisecond and clamped to the uint32 range rather than wrapping.
  const double ms = std::round(micros / 1000);
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::min(ms, kMax));
}

std::optional<std::vector<std::uint8_t>> ReadMidiFile(const std::string& path) {
  return ReadFileBytes(path, kMaxFileBytes);
}

std::optional<std::uint32_t> MidiFileDurationMs(const std::string& path) {
  const auto bytes = ReadMidiFile(path);
  if (!bytes) return std::nullopt;
  return MidiDurationMs(*bytes);
}
