#include "platform/sdl/TuneRenderer.h"

#include <fluidsynth.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>

#include "platform/runtime/FileBytes.h"

namespace {

// Frames rendered at a time: small enough that the first ones are ready almost at once.
constexpr std::size_t kBlockFrames = 1024;
// The synthesizer may ring on past the tune's last event; the game restarts the tune
// within a tick of its end, so a second of tail is plenty.
constexpr std::uint32_t kTailMs = 1000;
// A tempo map may claim hours; past ten minutes the rest of a tune is silence.
constexpr std::uint32_t kLongestMs = 10 * 60 * 1000;

}  // namespace

RenderedTune::RenderedTune(std::size_t capacityFrames)
    : capacity_(capacityFrames), samples_(new std::int16_t[capacityFrames * 2]) {}

struct TuneRenderer::Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  std::optional<std::string> soundFont;  // the one loaded: without it a tune is silence of no length
  int soundFontFd = -1;

  Synth(const std::vector<std::string>& soundFonts, float gain) : settings(new_fluid_settings()) {
    if (settings == nullptr) return;
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    // Only the instruments a tune asks for are read from the soundfont.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    synth = new_fluid_synth(settings);
    if (synth == nullptr) return;
    for (const std::string& path : soundFonts) {
      if (Load(path)) {
        soundFont = path;
        fluid_synth_set_gain(synth, gain);
        return;
      }
    }
  }
  ~Synth() {
    if (synth != nullptr) delete_fluid_synth(synth);
    if (settings != nullptr) delete_fluid_settings(settings);
    if (soundFontFd >= 0) close(soundFontFd);
  }
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // The file is opened without waiting and must be an ordinary one; FluidSynth then reads
  // it through this descriptor, also when it comes back for an instrument's samples, so a
  // FIFO put in its place, then or later, never holds up the thread.
  bool Load(const std::string& path) {
    const int fd = OpenOrdinaryFile(path);
    if (fd < 0) return false;
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    if (fluid_synth_sfload(synth, opened.c_str(), 1) == FLUID_FAILED) {
      close(fd);
      return false;
    }
    soundFontFd = fd;
    return true;
  }
};

TuneRenderer::TuneRenderer(std::vector<std::string> soundFonts, float gain, Report report)
    : thread_([this, soundFonts = std::move(soundFonts), gain, report = std::move(report)] {
        Run(soundFonts, gain, report);
      }) {}

std::optional<std::string> TuneRenderer::FluidSynthSoundFont() {
  fluid_settings_t* settings = new_fluid_settings();
  if (settings == nullptr) return std::nullopt;
  char* path = nullptr;
  std::optional<std::string> soundFont;
  if (fluid_settings_getstr_default(settings, "synth.default-soundfont", &path) == FLUID_OK && path != nullptr &&
      *path != '\0') {
    soundFont = path;
  }
  delete_fluid_settings(settings);
  return soundFont;
}

TuneRenderer::~TuneRenderer() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void TuneRenderer::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return quitting_ || (!busy_ && jobs_.empty()); });
}

std::shared_ptr<const RenderedTune> TuneRenderer::Render(std::vector<std::uint8_t> midi, std::uint32_t lengthMs) {
  const std::size_t capacity = (static_cast<std::size_t>(std::min(lengthMs, kLongestMs)) + kTailMs) * kRate / 1000;
  auto tune = std::make_shared<RenderedTune>(capacity);
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{std::move(midi), tune});
    ++renders_;
  }
  wake_.notify_one();
  return tune;
}

void TuneRenderer::Run(const std::vector<std::string>& soundFonts, float gain, const Report& report) {
  // Built ahead, while the title shows, so that the first tune starts at once.
  auto synth = std::make_unique<Synth>(soundFonts, gain);
  if (!synth->soundFont) {
    std::string tried;
    for (const std::string& path : soundFonts) tried += (tried.empty() ? "" : ", ") + path;
    report("no soundfont could be loaded, so the tune stays silent (tried " + tried + ")");
  } else if (*synth->soundFont != soundFonts.front()) {
    report("the tune plays with the soundfont " + *synth->soundFont + ", as " + soundFonts.front() +
           " could not be loaded");
  }
  soundFontLoaded_.set_value(synth->soundFont.has_value());
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      busy_ = false;
      idle_.notify_all();
      wake_.wait(lock, [this] { return quitting_ || !jobs_.empty(); });
      if (quitting_) return;
      busy_ = true;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Only a tune file that is new or changed comes here a second time.
    if (synth == nullptr) synth = std::make_unique<Synth>(soundFonts, gain);
    if (synth->soundFont) RenderOne(*synth, job);
    job.tune->complete_.store(true, std::memory_order_release);

    bool idle = false;
    {
      std::lock_guard lock(mutex_);
      idle = jobs_.empty();
    }
    if (idle) {
      // The rendered tune is all that plays from now on: the synthesizer and its soundfont
      // would only weigh on memory, and their freed pages go back to the system.
      synth.reset();
      malloc_trim(0);
    }
  }
}

void TuneRenderer::RenderOne(Synth& synth, Job& job) {
  fluid_player_t* player = new_fluid_player(synth.synth);
  if (player == nullptr) return;
  RenderedTune& tune = *job.tune;
  if (fluid_player_add_mem(player, job.midi.data(), job.midi.size()) == FLUID_OK &&
      fluid_player_play(player) == FLUID_OK) {
    std::size_t frames = 0;
    while (frames < tune.capacity_ && fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && !quitting_) {
      const std::size_t count = std::min(kBlockFrames, tune.capacity_ - frames);
      std::int16_t* out = tune.samples_.get() + frames * 2;
      if (fluid_synth_write_s16(synth.synth, static_cast<int>(count), out, 0, 2, out, 1, 2) != FLUID_OK) break;
      frames += count;
      tune.ready_.store(frames, std::memory_order_release);
    }
  }
  fluid_player_stop(player);
  delete_fluid_player(player);
  // The next tune starts from a quiet synthesizer with its controllers at rest.
  fluid_synth_system_reset(synth.synth);
}
