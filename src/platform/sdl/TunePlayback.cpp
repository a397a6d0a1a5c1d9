#include "platform/sdl/TunePlayback.h"

#include <algorithm>
#include <cstring>

TunePlayback::TunePlayback(std::shared_ptr<const RenderedTune> tune) : tune_(std::move(tune)) {}

std::size_t TunePlayback::Feed(std::uint8_t* out, std::size_t frames) {
  constexpr std::size_t kFrameBytes = 2 * sizeof(std::int16_t);
  const std::size_t fed = fed_.load(std::memory_order_relaxed);
  const std::size_t count = std::min(frames, tune_->ReadyFrames() - fed);
  std::memcpy(out, tune_->Frames() + fed * 2, count * kFrameBytes);
  fed_.store(fed + count, std::memory_order_relaxed);
  return count;
}

bool TunePlayback::Played(std::uint32_t ms) const {
  // Whether the render is done is read first: the frames ready then are all there will be.
  const bool complete = tune_->Complete();
  const std::size_t fed = fed_.load(std::memory_order_relaxed);
  return fed >= static_cast<std::size_t>(ms) * TuneRenderer::kRate / 1000 || (complete && fed == tune_->ReadyFrames());
}
