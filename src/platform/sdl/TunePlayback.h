#pragma once
// A rendered tune as the mixer plays it: the mixer's thread takes its frames in order, and
// the program's thread asks how far it has got. Only frames taken count as played, so a
// process stopped for a while (SIGSTOP, a debugger) has played nothing meanwhile, however
// far the clock has gone on.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/sdl/TuneRenderer.h"

class TunePlayback {
 public:
  explicit TunePlayback(std::shared_ptr<const RenderedTune> tune);

  // Copies the next frames rendered, at most `frames` of them, to out as 16-bit stereo;
  // returns how many. Frames not yet rendered are waited for: the tune goes on from where
  // it was once they are ready.
  std::size_t Feed(std::uint8_t* out, std::size_t frames);
  // The first ms of the tune have been taken, or all of it once its render is done (the
  // render may end before the tune's length by its tempo map).
  bool Played(std::uint32_t ms) const;

 private:
  std::shared_ptr<const RenderedTune> tune_;
  std::atomic<std::size_t> fed_{0};
};
