#include "platform/sound/WaveFile.h"

#include "platform/runtime/FileBytes.h"

namespace {
// A sound file larger than this is no sound of ours; refuse it before reading it all.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWaveFile(const std::string& path) {
  return ReadFileBytes(path, kMaxFileBytes);
}
