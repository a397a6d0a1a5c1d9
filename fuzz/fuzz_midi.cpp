// Feeds arbitrary bytes to our MIDI length reader: it must give a length or nothing, and
// read nothing outside the data.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/sound/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MidiDurationMs(std::span<const std::uint8_t>(data, size));
  return 0;
}
