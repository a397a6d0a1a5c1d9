#include <algorithm>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "platform/forms/EmbeddedAssets.h"
#include "platform/forms/Forms.h"
#include "platform/forms/FormsInternal.h"
#include "platform/forms/Picture.h"
#include "platform/sound/Sound.h"

namespace {

Application* current = nullptr;

// Wrapping tick counts: how far b lies after a (negative when before).
std::int32_t Until(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(b - a); }

// The next timer event after one due at `due` ran at `now`: on the interval's grid, and
// never in the past, so a late wake-up skips ticks instead of bursting.
std::uint32_t NextGridPoint(std::uint32_t due, int interval, std::uint32_t now) {
  const auto step = static_cast<std::uint32_t>(interval);
  std::uint32_t next = due + step;
  if (Until(now, next) <= 0) next += ((now - next) / step + 1) * step;
  return next;
}

constexpr std::uint32_t kIconTransparent = 0xFF00FF;

std::string ErrorText(int number, const std::string& description) {
  return "Run-time error '" + std::to_string(number) + "':\n\n" + description;
}

}  // namespace

Application::Application(Backend& backend, std::string title, std::string appPath)
    : backend_(backend), state_(std::make_unique<State>()) {
  state_->title = std::move(title);
  state_->appPath = std::move(appPath);
  state_->assets = EmbeddedAsset;
  state_->previous = current;
  current = this;
  BindSound(&backend_);  // a new program starts with its sequencer closed
}

Application::~Application() {
  while (!state_->open.empty()) state_->open.front()->Destroy();
  current = state_->previous;
  BindSound(current != nullptr ? &current->backend_ : nullptr);
}

Application* Application::Current() { return current; }

void Application::SetAssetSource(AssetSource source) {
  state_->assets = std::move(source);
  state_->icon.reset();
}

const std::string& Application::Title() const { return state_->title; }
const std::string& Application::Path() const { return state_->appPath; }
KeyState& Application::Keys() { return state_->keys; }
bool Application::Ended() const { return state_->ended; }
bool Application::EndedAtOnce() const { return state_->endedAtOnce; }
int Application::ExitStatus() const { return state_->exitStatus; }

const PixelBuffer* Application::Icon() {
  if (!state_->icon) {
    std::optional<PixelBuffer> icon;
    const auto bytes = state_->assets("icon.bmp");
    if (!bytes.empty()) {
      try {
        icon = DecodeBmp(bytes);
        for (std::uint32_t& p : icon->pixels) {
          if (p == kIconTransparent) p = 0xFF000000u;
        }
      } catch (const RuntimeError&) {
        icon.reset();  // windows go without an icon rather than fail
      }
    }
    state_->icon = std::move(icon);
  }
  return *state_->icon ? &**state_->icon : nullptr;
}

int Application::Run(Form& startup) {
  Start(startup);
  Loop(std::nullopt);
  return ExitStatus();
}

void Application::Start(Form& startup) {
  ResetRnd();
  state_->keys.Reset();
  Dispatch([&] { startup.Show(); });
}

bool Application::RunUntil(std::uint32_t tickCount) { return Loop(tickCount); }

bool Application::Loop(std::optional<std::uint32_t> until) {
  while (!state_->ended) {
    if (auto event = backend_.WaitEvent(NextDeadline(until))) {
      HandleEvent(*event);
      continue;
    }
    const std::uint32_t now = backend_.Ticks();
    if (Form* form = DueTimer(now)) {
      Timer& timer = form->Timer1;
      timer.due_ = NextGridPoint(timer.due_, timer.interval_, now);
      Dispatch([form] { form->Timer1_Timer(); });
      continue;
    }
    if (until && Until(*until, now) >= 0) return true;
  }
  return false;
}

std::optional<std::uint32_t> Application::NextDeadline(std::optional<std::uint32_t> until) const {
  const std::uint32_t now = backend_.Ticks();
  std::optional<std::uint32_t> deadline = until;
  for (const Form* form : state_->open) {
    const Timer& timer = form->Timer1;
    if (!timer.enabled_ || timer.interval_ <= 0) continue;
    if (!deadline || Until(now, timer.due_) < Until(now, *deadline)) deadline = timer.due_;
  }
  return deadline;
}

Form* Application::DueTimer(std::uint32_t now) const {
  Form* earliest = nullptr;
  for (Form* form : state_->open) {
    const Timer& timer = form->Timer1;
    if (!timer.enabled_ || timer.interval_ <= 0 || Until(now, timer.due_) > 0) continue;
    if (earliest == nullptr || Until(earliest->Timer1.due_, timer.due_) < 0) earliest = form;
  }
  return earliest;
}

Form* Application::FormOfWindow(WindowId window) const {
  for (Form* form : state_->open) {
    if (form->window_->id == window) return form;
  }
  return nullptr;
}

void Application::HandleEvent(const InputEvent& event) {
  switch (event.type) {
    case InputEvent::Type::KeyDown: {
      state_->keys.Press(event.virtualKey);
      if (Form* form = FormOfWindow(event.window)) {
        Dispatch([form, &event] {
          Integer keyCode = Narrow<Integer>(event.virtualKey);
          Integer shift = Narrow<Integer>(event.shift);
          form->Form_KeyDown(keyCode, shift);
        });
      }
      break;
    }
    case InputEvent::Type::KeyUp:
      state_->keys.Release(event.virtualKey);
      break;
    case InputEvent::Type::CloseRequest:
      if (Form* form = FormOfWindow(event.window)) {
        Dispatch([form] { form->Unload(vbFormControlMenu); });
      }
      break;
    case InputEvent::Type::Redraw:
      if (Form* form = FormOfWindow(event.window)) {
        form->window_->client.presented.reset();
        PresentDrawn();
      }
      break;
  }
}

void Application::Dispatch(const std::function<void()>& handler) {
  if (state_->ended) return;
  // No handler of the program catches an error: it is reported here and ends the program.
  const auto fail = [this](ErrorNumber number, const std::string& description, const std::string& where = {}) {
    ShowMessage(ErrorText(static_cast<int>(number), description), where);
    Finish(1);
  };
  try {
    handler();
  } catch (const EndProgram&) {
    state_->endedAtOnce = true;
    Finish(0);
    return;
  } catch (const RuntimeError& error) {
    fail(error.Number(), error.what(), error.Where());
    return;
  } catch (const std::bad_alloc&) {
    fail(ErrorNumber::OutOfMemory, "Out of memory");
    return;
  } catch (const std::exception& error) {
    // A fault below the runtime, not one of its own errors: reported the same way.
    fail(ErrorNumber::InternalError, std::string("Internal error: ") + error.what());
    return;
  } catch (...) {
    fail(ErrorNumber::InternalError, "Internal error");
    return;
  }
  PresentDrawn();
  if (state_->open.empty()) Finish(0);
}

namespace {

// Rows of the client area whose changes are shown as one rectangle each: a few dozen
// small sprites become at most a dozen pieces of the screen to send.
constexpr int kBandRows = 32;

// Rectangles covering every changed one: in each band of rows, the span of columns and
// rows that the changes in it touch.
std::vector<PixelRect> CoverInBands(std::span<const PixelRect> changed, int height) {
  std::vector<PixelRect> bands((static_cast<std::size_t>(height) + kBandRows - 1) / kBandRows,
                               PixelRect{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 0, 0});
  for (const PixelRect& rect : changed) {
    for (int band = rect.top / kBandRows; band * kBandRows < rect.bottom; ++band) {
      PixelRect& cover = bands[static_cast<std::size_t>(band)];
      cover.left = std::min(cover.left, rect.left);
      cover.right = std::max(cover.right, rect.right);
      cover.top = std::min(cover.top, std::max(rect.top, band * kBandRows));
      cover.bottom = std::max(cover.bottom, std::min(rect.bottom, (band + 1) * kBandRows));
    }
  }
  std::erase_if(bands, [](const PixelRect& r) { return r.Empty(); });
  return bands;
}

}  // namespace

void Application::PresentDrawn() {
  for (Form* form : state_->open) {
    Form::Window& window = *form->window_;
    gdi::WindowFramebuffer& client = window.client;
    if (!window.shown || !client.Unshown()) continue;
    const std::optional<std::span<const PixelRect>> changed =
        client.presented ? client.pixels.changes.Since(*client.presented) : std::nullopt;
    bool shown = false;
    if (changed) {
      const std::vector<PixelRect> bands = CoverInBands(*changed, client.pixels.height);
      shown = backend_.Present(window.id, client.pixels, &bands);
    } else {
      shown = backend_.Present(window.id, client.pixels, nullptr);
    }
    // A present that showed nothing leaves the whole frame to show next time.
    client.presented = shown ? std::optional(client.pixels.changes.Version()) : std::nullopt;
  }
}

void Application::ShowMessage(const std::string& text, const std::string& where) {
  // Said on stderr first, so a player who started the program from a terminal reads it
  // there while the box waits.
  backend_.ReportError(state_->title + ": " + text + (where.empty() ? "" : ": " + where));
  backend_.MessageBox(state_->title, text);
}

void Application::ReportFailure(const std::string& text) {
  backend_.ReportError(state_->title + ": " + text);
  state_->exitStatus = 1;
}

void Application::Finish(int exitStatus) {
  state_->ended = true;
  state_->exitStatus = std::max(state_->exitStatus, exitStatus);
  // Ending at once: the windows go without any handler.
  while (!state_->open.empty()) state_->open.front()->Destroy();
}

void End() { throw EndProgram{}; }

void LetGoOfProgramState(const Application& app, std::shared_ptr<void> state) {
  if (!app.EndedAtOnce()) return;  // released here, with the last reference
  // Never destroyed, and reachable from here to the end of the process.
  static auto* const unreleased = new std::vector<std::shared_ptr<void>>;
  unreleased->push_back(std::move(state));
}

namespace {
Application& Running() {
  Application* app = Application::Current();
  if (app == nullptr) throw RuntimeError(ErrorNumber::InvalidProcedureCall, "No application is running");
  return *app;
}
}  // namespace

void MsgBox(const std::string& text) { Running().ShowMessage(text); }

void ReportMissingFile(const std::string& name) {
  std::error_code error;
  const std::string folder = std::filesystem::current_path(error).string();
  Running().ReportFailure("cannot start: the file \"" + name + "\" was not found in the folder " + folder);
}

Integer GetAsyncKeyState(int virtualKey) { return Running().Keys().Query(virtualKey); }

std::uint32_t GetTickCount() { return Running().GetBackend().Ticks(); }

std::string AppPath() { return Running().Path(); }
