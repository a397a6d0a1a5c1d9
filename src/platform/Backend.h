#pragma once
// The one seam between our platform layer and the outside world. The real backend
// (sdl/) opens native windows and plays sound; the headless one (headless/) runs on a
// virtual clock with scripted keys and records what the game asked of the world.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

using WindowId = int;

struct WindowSpec {
  std::string caption;  // UTF-8
  int clientWidth = 0;
  int clientHeight = 0;
  const PixelBuffer* icon = nullptr;  // 32x32; pixels of 0xFF000000 are transparent
};

struct InputEvent {
  // Redraw: the window system lost what the window showed, which is to be shown whole again.
  enum class Type { KeyDown, KeyUp, CloseRequest, Redraw };
  Type type = Type::KeyDown;
  WindowId window = 0;  // the window that has the keyboard, or the one asked to close
  int virtualKey = 0;   // Windows virtual-key code
  int shift = 0;        // 1 Shift, 2 Ctrl, 4 Alt
};

// Sound output under sndPlaySoundA and the MIDI sequencer.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Plays a WAV file at once, cutting off the sound still playing; false when the
  // file cannot be read as a sound.
  virtual bool PlayWave(const std::string& path) = 0;
  // The platform's default sound, for a sound file that cannot be played.
  virtual void PlayDefaultSound() = 0;
  // Loads a MIDI file as the one tune; false when it cannot be played.
  virtual bool LoadMusic(const std::string& path) = 0;
  // Plays the loaded tune from its very beginning.
  virtual bool PlayMusicFromStart() = 0;
  // Stops and forgets the tune.
  virtual void UnloadMusic() = 0;
  // Whether the tune playing from its start has been heard for ms of itself (or to its
  // very end); nothing when the output plays no tune or cannot tell, and the clock judges.
  virtual std::optional<bool> MusicPlayedFor(std::uint32_t ms) {
    (void)ms;
    return std::nullopt;
  }
  // Called while no timer runs: lets go of an output that has fallen silent. The
  // milliseconds after which to ask again while a last sound still plays, else nothing.
  virtual std::optional<std::uint32_t> CloseWhenSilent() { return std::nullopt; }
  // Returns once no thread of the output is at work, so that a process forked now (a
  // message box on X11 is one) inherits no lock taken halfway through that work.
  virtual void WaitUntilIdle() {}
  // Each multimedia call as the program made it, with its result ("sndPlaySoundA ite.wav
  // -> 1", "mciSendStringA status midifile mode -> 0 stopped"), for a recording output.
  virtual void Trace(const std::string& call) { (void)call; }
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Milliseconds; wraps at 2^32.
  virtual std::uint32_t Ticks() = 0;
  // The next input event, or nothing once the tick count has reached the deadline
  // (waits for ever without one).
  virtual std::optional<InputEvent> WaitEvent(std::optional<std::uint32_t> deadline) = 0;

  virtual WindowId OpenWindow(const WindowSpec& spec) = 0;
  virtual void CloseWindow(WindowId window) = 0;
  // Shows the window and gives it the keyboard.
  virtual void ActivateWindow(WindowId window) = 0;
  // Shows the client area; only the rectangles `changed` when given, the rest being as
  // last presented. False when nothing could be shown (the window system had no surface
  // for it): the next present must then show all.
  virtual bool Present(WindowId window, const PixelBuffer& client, const std::vector<PixelRect>* changed) = 0;

  // Blocks until the player dismisses the box.
  virtual void MessageBox(const std::string& title, const std::string& text) = 0;
  // A line for a player who started the program from a terminal (a message box's text, a
  // runtime error, why the program cannot start): the real backend writes it to stderr.
  virtual void ReportError(const std::string& text) = 0;

  virtual AudioOutput& Audio() = 0;
};
