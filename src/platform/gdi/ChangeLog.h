#pragma once
// Where a pixel buffer has changed, kept as a numbered list of rectangles, so that whoever
// copies or shows the buffer can redo only what changed since it last looked.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Pixels [left, right) x [top, bottom).
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
  bool operator==(const PixelRect&) const = default;
};

class ChangeLog {
 public:
  // One more change, inside the buffer and not empty.
  void Add(const PixelRect& rect);
  // Any pixel may have changed.
  void AddAll();
  // Grows by one with every change.
  std::uint64_t Version() const { return version_; }
  // The rectangles changed after version `since`, valid until the next change; nothing
  // when the log no longer reaches back that far and any pixel may have changed.
  std::optional<std::span<const PixelRect>> Since(std::uint64_t since) const;

 private:
  // Enough for a few frames of every sprite; an older change is forgotten, and whoever
  // looks from before it redoes the whole buffer.
  static constexpr std::size_t kKept = 4096;
  std::uint64_t version_ = 0;
  std::uint64_t complete_ = 0;    // rects_ holds every change after this version
  std::vector<PixelRect> rects_;  // rects_[i] made version complete_ + 1 + i
};
