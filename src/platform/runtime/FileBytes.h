#pragma once
// Opening data files without waiting, and reading them whole for the readers of our own
// file formats.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bytes of an ordinary file, or nothing when it cannot be read or is larger than
// maxBytes (checked before anything is allocated).
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::uintmax_t maxBytes);

// Opens an ordinary file to read without waiting, and checks it once open: a FIFO or a
// device put where a data file belongs would otherwise block the open until a writer came,
// even one put there after a check of the path. The descriptor (close-on-exec), or -1 when
// the file cannot be opened or is no ordinary file.
int OpenOrdinaryFile(const std::string& path);
