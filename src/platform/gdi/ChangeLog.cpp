/*
 * Add drops the oldest half of a full list and moves complete_ past it, so Since gives nothing for
 * an earlier version; AddAll empties the list, making every earlier version too old.
 */
#include "platform/gdi/ChangeLog.h"

void ChangeLog::Add(const PixelRect& rect) {
  if (rects_.size() == kKept) {
    rects_.erase(rects_.begin(), rects_.begin() + kKept / 2);
    complete_ += kKept / 2;
  }
  rects_.push_back(rect);
  ++version_;
}

void ChangeLog::AddAll() {
  rects_.clear();
  complete_ = ++version_;
}

std::optional<std::span<const PixelRect>> ChangeLog::Since(std::uint64_t since) const {
  if (since < complete_) return std::nullopt;
  if (since >= version_) return std::span<const PixelRect>();
  return std::span<const PixelRect>(rects_).subspan(static_cast<std::size_t>(since - complete_));
}
