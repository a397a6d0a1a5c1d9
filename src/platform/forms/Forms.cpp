/*
 * Opens a form's window from its description. Load sizes the client buffer, decodes each picture
 * the asset source carries, opens the backend window, paints the background and pictures, resets
 * the timer, joins the application's open list and only then runs Form_Load. Show, Cls and hDC
 * load an unloaded form first. Destroy undoes Load in reverse and runs no handler, while Unload
 * asks Form_QueryUnload before destroying.
 */
#include "platform/forms/Forms.h"

#include <algorithm>

#include "platform/forms/FormsInternal.h"
#include "platform/forms/Picture.h"

namespace {

// An opaque copy of a whole picture, clipped to the client area.
void DrawPicture(PixelBuffer& target, const PixelBuffer& picture, int left, int top) {
  // Clipping example: a 50-pixel-wide picture at left -10 on a 100-wide client gives x0 0 and x1
  // 40, so each row copies 40 pixels starting at source column 10.
  const int x0 = std::max(0, left);
  const int x1 = std::min(target.width, left + picture.width);
  const int y0 = std::max(0, top);
  const int y1 = std::min(target.height, top + picture.height);
  for (int y = y0; y < y1; ++y) {
    const auto src = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y - top) * picture.width + (x0 - left);
    const auto dst = target.pixels.begin() + static_cast<std::ptrdiff_t>(y) * target.width + x0;
    std::copy(src, src + (x1 - x0), dst);
  }
}

}  // namespace

void Timer::SetEnabled(bool enabled) {
  // Enabling a timer that is already enabled keeps its due tick, so only a switch from off to on
  // starts a fresh interval.
  if (enabled && !enabled_) {
    Application* app = Application::Current();
    // The due tick wraps with the 32-bit tick count; with no application it counts from 0.
    due_ = (app != nullptr ? app->GetBackend().Ticks() : 0) + static_cast<std::uint32_t>(interval_);
  }
  enabled_ = enabled;
}

Form::Form(FormDescription description) : description_(std::move(description)) {}

Form::~Form() { Destroy(); }

bool Form::Loaded() const { return window_ != nullptr; }

const PixelBuffer& Form::ClientPixels() const {
  static const PixelBuffer kNone;
  return window_ ? window_->client.pixels : kNone;
}

void Form::Load() {
  Application* app = Application::Current();
  if (app == nullptr) throw RuntimeError(ErrorNumber::InvalidProcedureCall, "No application is running");
  auto window = std::make_unique<Window>();
  PixelBuffer& client = window->client.pixels;
  client.width = description_.clientWidth;
  client.height = description_.clientHeight;
  client.pixels.resize(
      static_cast<std::size_t>(description_.clientWidth) * description_.clientHeight);
  for (const ImageControl& image : description_.images) {
    const auto bytes = app->state_->assets(image.asset);
    if (bytes.empty()) continue;  // a picture the executable does not carry shows nothing
    window->pictures.push_back({DecodeBmp(bytes), image.left, image.top});
  }
  WindowSpec spec;
  spec.caption = description_.caption;
  spec.clientWidth = description_.clientWidth;
  spec.clientHeight = description_.clientHeight;
  spec.icon = app->Icon();
  window->id = app->backend_.OpenWindow(spec);
  // window_ must be set before DrawBackground, which reads the window through it.
  window_ = std::move(window);
  DrawBackground();

  // Resetting first leaves enabled_ false, so SetEnabled below always computes a fresh due tick.
  Timer1 = Timer{};
  Timer1.interval_ = description_.hasTimer ? description_.timerInterval : 0;
  Timer1.SetEnabled(description_.hasTimer && description_.timerEnabled);
  // The form is registered before Form_Load, so a Form_Load that closes the form removes it from
  // the list again through Destroy.
  app->state_->open.push_back(this);

  Form_Load();
}

void Form::Show() {
  if (!Loaded()) Load();
  // Form_Load may have closed the window again.
  if (!Loaded()) return;
  window_->shown = true;
  Application::Current()->backend_.ActivateWindow(window_->id);
}

void Form::Close() { Unload(vbFormCode); }

void Form::Unload(Integer unloadMode) {
  if (!Loaded()) return;
  Integer cancel = 0;
  Form_QueryUnload(cancel, unloadMode);
  if (cancel != 0) return;
  Destroy();
}

void Form::Destroy() {
  if (!window_) return;
  // The DC draws into this window's framebuffer, so it is released before the window goes.
  if (window_->dc != 0) gdi::ReleaseWindowDC(window_->dc);
  if (Application* app = Application::Current()) {
    app->backend_.CloseWindow(window_->id);
    auto& open = app->state_->open;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
  }
  window_.reset();
  // A destroyed form keeps no enabled timer, so no timer event reaches it.
  Timer1 = Timer{};
}

void Form::EnsureLoaded() {
  // Like the original runtime, touching an unloaded form's window loads it.
  if (!Loaded()) Load();
  if (!Loaded()) throw RuntimeError(ErrorNumber::InvalidProcedureCall, "The form closed while it loaded");
}

void Form::Cls() {
  EnsureLoaded();
  DrawBackground();
}

HDC Form::hDC() {
  EnsureLoaded();
  // Created on first use and reused until Destroy releases it.
  if (window_->dc == 0) window_->dc = gdi::CreateWindowDC(&window_->client);
  return window_->dc;
}

void Form::DrawBackground() {
  window_->client.ChangedWhole();
  PixelBuffer& client = window_->client.pixels;
  // Only the low 24 bits are kept, giving the 0x00RRGGBB pixel form.
  std::fill(client.pixels.begin(), client.pixels.end(), description_.backColor & 0xFFFFFFu);
  // The control listed first lies on top, so it is drawn last.
  for (auto it = window_->pictures.rbegin(); it != window_->pictures.rend(); ++it) {
    DrawPicture(client, it->pixels, it->left, it->top);
  }
}

