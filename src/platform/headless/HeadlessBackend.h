#pragma once
// The test backend: a virtual clock that moves only when the program waits, key and
// window events scripted at given tick counts, and a record of everything the program
// showed: windows, their frames, message boxes and error reports.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/headless/HeadlessAudio.h"

class HeadlessBackend : public Backend {
 public:
  struct Frame {
    std::uint32_t time = 0;
    PixelBuffer pixels;
  };
  struct WindowRecord {
    WindowId id = 0;
    std::string caption;
    int clientWidth = 0;
    int clientHeight = 0;
    bool hadIcon = false;
    bool open = true;
    bool shown = false;
    std::uint32_t openedAt = 0;
    std::uint32_t closedAt = 0;
    int frameCount = 0;
    std::optional<PixelBuffer> lastFrame;
    std::vector<Frame> frames;  // every frame, when kept
  };
  struct MessageRecord {
    std::uint32_t time = 0;
    std::string title;
    std::string text;
  };

  explicit HeadlessBackend(std::uint32_t startTicks = 0);

  // Scripting. Key events go to the window active when they arrive; a close request or a
  // redraw to the open window with that caption. Events at one tick count arrive in script
  // order, and before the timer events due at that count.
  void ScriptKeyDown(std::uint32_t time, int virtualKey, int shift = 0);
  void ScriptKeyUp(std::uint32_t time, int virtualKey, int shift = 0);
  // An auto-repeated key-down of a key that is already down.
  void ScriptRepeat(std::uint32_t time, int virtualKey, int shift = 0);
  // Down at time, up holdMs later.
  void ScriptKeyTap(std::uint32_t time, int virtualKey, std::uint32_t holdMs = 0);
  // Down at time, auto-repeats as a keyboard makes them (first after 500 ms, then every
  // 33 ms), up holdMs later.
  void ScriptKeyHold(std::uint32_t time, int virtualKey, std::uint32_t holdMs);
  void ScriptCloseRequest(std::uint32_t time, const std::string& caption);
  // The window system loses the window's picture (its screen turns black) and asks for it.
  void ScriptRedraw(std::uint32_t time, const std::string& caption);
  void KeepAllFrames(bool keep) { keepAllFrames_ = keep; }
  // Presents fail and show nothing, as with a window system that has no surface to give.
  void RefusePresents(bool refuse) { refusePresents_ = refuse; }
  // Time spent inside a handler (a slow machine): the clock moves on without events.
  void Advance(std::uint32_t ms) { elapsed_ += ms; }
  // The process is stopped for ms (SIGSTOP, a debugger): the clock moves on, and the
  // sound output plays nothing meanwhile.
  void Suspend(std::uint32_t ms) {
    elapsed_ += ms;
    audio_.Suspend(ms);
  }

  // Observations.
  const std::vector<WindowRecord>& Windows() const { return windows_; }
  // The most recently opened window with this caption.
  const WindowRecord* FindWindow(const std::string& caption) const;
  std::vector<const WindowRecord*> OpenWindows() const;
  std::optional<WindowId> ActiveWindow() const;
  // "open Caption 500x330", "activate Caption", "close Caption", in order.
  const std::vector<std::string>& Log() const { return log_; }
  const std::vector<MessageRecord>& MessageBoxes() const { return messageBoxes_; }
  const std::vector<std::string>& ErrorReports() const { return errorReports_; }
  bool ScriptDone() const { return script_.empty(); }

  // Backend.
  std::uint32_t Ticks() override;
  std::optional<InputEvent> WaitEvent(std::optional<std::uint32_t> deadline) override;
  WindowId OpenWindow(const WindowSpec& spec) override;
  void CloseWindow(WindowId window) override;
  void ActivateWindow(WindowId window) override;
  bool Present(WindowId window, const PixelBuffer& client, const std::vector<PixelRect>* changed) override;
  void MessageBox(const std::string& title, const std::string& text) override;
  void ReportError(const std::string& text) override;
  AudioOutput& Audio() override { return audio_; }
  // What the program asked of the sound output, on this clock.
  HeadlessAudio& Sound() { return audio_; }

 private:
  struct Scripted {
    std::uint64_t at = 0;  // virtual milliseconds since the start
    InputEvent event;
    std::string caption;  // for a close request
  };
  void Script(std::uint32_t time, InputEvent event, std::string caption = {});
  std::uint64_t ElapsedAt(std::uint32_t time) const;
  WindowRecord* Record(WindowId window);

  std::uint32_t startTicks_;
  std::uint64_t elapsed_ = 0;
  HeadlessAudio audio_{[this] { return Ticks(); }};
  std::deque<Scripted> script_;  // sorted by time, stable
  std::vector<WindowRecord> windows_;
  std::vector<WindowId> activation_;  // open windows, most recently activated last
  std::vector<std::string> log_;
  std::vector<MessageRecord> messageBoxes_;
  std::vector<std::string> errorReports_;
  bool keepAllFrames_ = false;
  bool refusePresents_ = false;
  WindowId nextId_ = 1;
};
