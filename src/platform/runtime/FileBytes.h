#pragma once
// Reading a data file whole, for the readers of our own file formats.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bytes of an ordinary file, or nothing when it cannot be read or is larger than
// maxBytes (checked before anything is allocated).
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::uintmax_t maxBytes);
