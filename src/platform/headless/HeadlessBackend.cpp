/*
 * Simulates the window backend from a script: time moves only while the program waits, jumping to
 * the next due event or to the deadline. Events are kept sorted by milliseconds elapsed since the
 * start tick. Key events go to the most recently activated window; close and redraw events go to
 * the newest window with the scripted caption. Window records last for the whole run and keep
 * their open and close times and the last presented frame. Present copies only the changed
 * rectangles into that frame, so a rectangle left out shows as a stale picture.
 */
#include "platform/headless/HeadlessBackend.h"

#include <algorithm>
#include <stdexcept>

namespace {
// The first key repeat comes 500 ms after the press, and later ones every 33 ms.
constexpr std::uint32_t kRepeatDelay = 500;
constexpr std::uint32_t kRepeatPeriod = 33;

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}
}  // namespace

HeadlessBackend::HeadlessBackend(std::uint32_t startTicks) : startTicks_(startTicks) {}

// Wraps like a 32-bit millisecond counter, while elapsed_ keeps counting in 64 bits.
std::uint32_t HeadlessBackend::Ticks() { return startTicks_ + static_cast<std::uint32_t>(elapsed_); }

// Script times are tick counts; they lie at or after the start, up to 2^32 - 1 ms on.
std::uint64_t HeadlessBackend::ElapsedAt(std::uint32_t time) const {
  // The unsigned subtraction turns a time after a wrap back into its offset: with start
  // 0xFFFFFF00, time 0x100 gives 0x200.
  return static_cast<std::uint32_t>(time - startTicks_);
}

void HeadlessBackend::Script(std::uint32_t time, InputEvent event, std::string caption) {
  Scripted entry{ElapsedAt(time), event, std::move(caption)};
  // upper_bound places an entry after those at the same time, so events scripted for one instant
  // come out in the order they were scripted.
  const auto at = std::upper_bound(script_.begin(), script_.end(), entry.at,
                                   [](std::uint64_t t, const Scripted& s) { return t < s.at; });
  script_.insert(at, std::move(entry));
}

void HeadlessBackend::ScriptKeyDown(std::uint32_t time, int virtualKey, int shift) {
  Script(time, {InputEvent::Type::KeyDown, 0, virtualKey, shift});
}

void HeadlessBackend::ScriptKeyUp(std::uint32_t time, int virtualKey, int shift) {
  Script(time, {InputEvent::Type::KeyUp, 0, virtualKey, shift});
}

void HeadlessBackend::ScriptRepeat(std::uint32_t time, int virtualKey, int shift) {
  ScriptKeyDown(time, virtualKey, shift);
}

void HeadlessBackend::ScriptKeyTap(std::uint32_t time, int virtualKey, std::uint32_t holdMs) {
  ScriptKeyDown(time, virtualKey);
  ScriptKeyUp(time + holdMs, virtualKey);
}

void HeadlessBackend::ScriptKeyHold(std::uint32_t time, int virtualKey, std::uint32_t holdMs) {
  ScriptKeyDown(time, virtualKey);
  // Example: holdMs 600 gives repeats at 500, 533, 566 and 599, and the release at 600; a hold of
  // 500 ms or less gives no repeats.
  for (std::uint32_t t = kRepeatDelay; t < holdMs; t += kRepeatPeriod) ScriptRepeat(time + t, virtualKey);
  ScriptKeyUp(time + holdMs, virtualKey);
}

void HeadlessBackend::ScriptCloseRequest(std::uint32_t time, const std::string& caption) {
  Script(time, {InputEvent::Type::CloseRequest, 0, 0, 0}, caption);
}

void HeadlessBackend::ScriptRedraw(std::uint32_t time, const std::string& caption) {
  Script(time, {InputEvent::Type::Redraw, 0, 0, 0}, caption);
}

std::optional<InputEvent> HeadlessBackend::WaitEvent(std::optional<std::uint32_t> deadline) {
  std::optional<std::uint64_t> until;
  if (deadline) {
    // A deadline already passed gives a negative difference, which is clamped to zero, so time
    // never moves backwards to meet it.
    const auto ahead = static_cast<std::int32_t>(*deadline - Ticks());
    until = elapsed_ + static_cast<std::uint64_t>(std::max(ahead, 0));
  }
  // With no deadline, the next scripted event is delivered whatever its time.
  while (!script_.empty() && (!until || script_.front().at <= *until)) {
    Scripted next = std::move(script_.front());
    script_.pop_front();
    // An event scripted for a time already passed is delivered now, without turning time back.
    elapsed_ = std::max(elapsed_, next.at);
    InputEvent event = next.event;
    if (event.type == InputEvent::Type::CloseRequest || event.type == InputEvent::Type::Redraw) {
      const WindowRecord* window = FindWindow(next.caption);
      // An event for a caption that is closed or was never opened is dropped, and the loop moves
      // on to the next due event.
      if (window == nullptr || !window->open) continue;  // nothing there to close or redraw
      event.window = window->id;
      // A redraw blanks the remembered screen to zero, so only what the program presents again
      // shows.
      if (event.type == InputEvent::Type::Redraw && window->lastFrame) {
        auto& lost = Record(window->id)->lastFrame->pixels;
        std::fill(lost.begin(), lost.end(), 0u);
      }
    } else {
      event.window = activation_.empty() ? 0 : activation_.back();
    }
    return event;
  }
  // With no deadline and nothing scripted, the wait could never end, so the run stops here.
  if (!until) throw std::logic_error("headless: the program waits for ever and nothing more is scripted");
  elapsed_ = *until;
  return std::nullopt;
}

WindowId HeadlessBackend::OpenWindow(const WindowSpec& spec) {
  WindowRecord record;
  // Ids come from a counter and are never reused, so records of closed windows stay apart.
  record.id = nextId_++;
  record.caption = spec.caption;
  record.clientWidth = spec.clientWidth;
  record.clientHeight = spec.clientHeight;
  record.hadIcon = spec.icon != nullptr;
  record.openedAt = Ticks();
  windows_.push_back(std::move(record));
  log_.push_back("open " + spec.caption + " " + SizeText(spec.clientWidth, spec.clientHeight));
  return windows_.back().id;
}

HeadlessBackend::WindowRecord* HeadlessBackend::Record(WindowId window) {
  for (WindowRecord& record : windows_) {
    if (record.id == window) return &record;
  }
  throw std::logic_error("headless: no such window");
}

void HeadlessBackend::CloseWindow(WindowId window) {
  WindowRecord* record = Record(window);
  record->open = false;
  record->closedAt = Ticks();
  // The record stays, marked closed; only its place in the activation order goes.
  activation_.erase(std::remove(activation_.begin(), activation_.end(), window), activation_.end());
  log_.push_back("close " + record->caption);
}

void HeadlessBackend::ActivateWindow(WindowId window) {
  WindowRecord* record = Record(window);
  record->shown = true;
  // Moves the window to the active end, removing any earlier entry, so each id appears there at
  // most once.
  activation_.erase(std::remove(activation_.begin(), activation_.end(), window), activation_.end());
  activation_.push_back(window);
  log_.push_back("activate " + record->caption);
}

bool HeadlessBackend::Present(WindowId window, const PixelBuffer& client, const std::vector<PixelRect>* changed) {
  WindowRecord* record = Record(window);
  // A refused present counts no frame and changes nothing that was shown.
  if (refusePresents_) return false;
  ++record->frameCount;
  // Like a screen, the last frame takes only what is shown of the client area, so that a
  // change left out shows as a stale picture.
  PixelBuffer& screen = record->lastFrame ? *record->lastFrame : record->lastFrame.emplace();
  // A missing change list or a new size copies the whole client area; otherwise only the listed
  // rectangles are copied, row by row, and they are taken to lie inside the client area.
  if (changed == nullptr || screen.width != client.width || screen.height != client.height) {
    screen.width = client.width;
    screen.height = client.height;
    screen.pixels = client.pixels;
  } else {
    for (const PixelRect& rect : *changed) {
      for (int row = rect.top; row < rect.bottom; ++row) {
        const std::size_t first = static_cast<std::size_t>(row) * client.width + rect.left;
        std::copy_n(client.pixels.begin() + static_cast<std::ptrdiff_t>(first), rect.right - rect.left,
                    screen.pixels.begin() + static_cast<std::ptrdiff_t>(first));
      }
    }
  }
  // Keeps what the screen shows after this present, with its tick, rather than the client's
  // pixels.
  if (keepAllFrames_) record->frames.push_back({Ticks(), PixelBuffer{screen.width, screen.height, screen.pixels}});
  return true;
}

std::optional<WindowId> HeadlessBackend::ActiveWindow() const {
  if (activation_.empty()) return std::nullopt;
  return activation_.back();
}

const HeadlessBackend::WindowRecord* HeadlessBackend::FindWindow(const std::string& caption) const {
  // Searching from the back finds the newest window with this caption, which may already be
  // closed.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (it->caption == caption) return &*it;
  }
  return nullptr;
}

std::vector<const HeadlessBackend::WindowRecord*> HeadlessBackend::OpenWindows() const {
  // The pointers point into windows_ and last until the next window is opened, since that may
  // reallocate the vector.
  std::vector<const WindowRecord*> open;
  for (const WindowRecord& record : windows_) {
    if (record.open) open.push_back(&record);
  }
  return open;
}

void HeadlessBackend::MessageBox(const std::string& title, const std::string& text) {
  // Records the box with the current tick and returns at once, without waiting.
  messageBoxes_.push_back({Ticks(), title, text});
}

void HeadlessBackend::ReportError(const std::string& text) { errorReports_.push_back(text); }
