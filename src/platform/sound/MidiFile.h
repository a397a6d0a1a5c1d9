#pragma once
// How long a standard MIDI file plays, read from the file itself. The sequencer needs it
// because the synthesizer reports a tune's end late or never.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Milliseconds from the start to the last event of the longest track, following the
// file's tempo changes; nothing when the data is not a well-formed format 0 or 1 file.
std::optional<std::uint32_t> MidiDurationMs(std::span<const std::uint8_t> data);

// The bytes of a file no larger than a tune file can sensibly be; nothing otherwise.
std::optional<std::vector<std::uint8_t>> ReadMidiFile(const std::string& path);

// MidiDurationMs of a file; nothing when it cannot be read or is not a MIDI file.
std::optional<std::uint32_t> MidiFileDurationMs(const std::string& path);
