#pragma once
// Reading a sound file whole, for the audio outputs that decode it from memory.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bytes of a file no larger than a sound file can sensibly be; nothing otherwise.
std::optional<std::vector<std::uint8_t>> ReadWaveFile(const std::string& path);
