#pragma once
// The tune's synthesizer: FluidSynth with a General MIDI soundfont, built once on a thread
// of its own at start-up, that renders a whole tune to samples ahead of playing it. The
// mixer then only copies samples, and "play from 0" only rewinds.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A tune as 16-bit stereo frames at TuneRenderer::kRate. The renderer's thread fills it
// from the front while it may already play: frames once ready never change.
class RenderedTune {
 public:
  explicit RenderedTune(std::size_t capacityFrames);

  std::size_t ReadyFrames() const { return ready_.load(std::memory_order_acquire); }
  const std::int16_t* Frames() const { return samples_.get(); }
  // The render is over: no frame will be added.
  bool Complete() const { return complete_.load(std::memory_order_acquire); }

 private:
  friend class TuneRenderer;
  std::size_t capacity_;
  // Left uninitialised, so that the pages past a tune's end are never touched.
  std::unique_ptr<std::int16_t[]> samples_;
  std::atomic<std::size_t> ready_{0};
  std::atomic<bool> complete_{false};
};

class TuneRenderer {
 public:
  static constexpr int kRate = 44100;
  // Takes a line for the player.
  using Report = std::function<void(const std::string&)>;

  // Starts the thread, which loads a soundfont first: the first of soundFonts that
  // FluidSynth can read. Unless that is the first of them, report says once which one
  // plays, or that none could be loaded. gain scales the synthesizer's output as the
  // mixer's music volume did.
  TuneRenderer(std::vector<std::string> soundFonts, float gain, Report report);
  ~TuneRenderer();
  TuneRenderer(const TuneRenderer&) = delete;
  TuneRenderer& operator=(const TuneRenderer&) = delete;

  // Queues a standard MIDI file for rendering, lengthMs long by its tempo map, and
  // returns the tune it fills.
  std::shared_ptr<const RenderedTune> Render(std::vector<std::uint8_t> midi, std::uint32_t lengthMs);
  // Returns once the thread has loaded the soundfont and has no tune left to render.
  void WaitUntilIdle();
  // How many tunes were queued in this run.
  int Renders() const { return renders_; }
  // A soundfont loaded, so tunes can be rendered. Waits for the thread's start-up, which
  // is normally long over by the time a tune is opened.
  bool Playable() const { return playable_.get(); }
  // The soundfont FluidSynth itself loads when none is named (its synth.default-soundfont).
  static std::optional<std::string> FluidSynthSoundFont();

 private:
  struct Job {
    std::vector<std::uint8_t> midi;
    std::shared_ptr<RenderedTune> tune;
  };
  struct Synth;

  void Run(const std::vector<std::string>& soundFonts, float gain, const Report& report);
  void RenderOne(Synth& synth, Job& job);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  bool busy_ = true;  // from start-up until the thread waits for a tune with none queued
  std::deque<Job> jobs_;
  std::atomic<bool> quitting_{false};
  int renders_ = 0;
  std::promise<bool> soundFontLoaded_;
  std::shared_future<bool> playable_ = soundFontLoaded_.get_future().share();
  std::thread thread_;
};
