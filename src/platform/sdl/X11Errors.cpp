/*
 * Chains an Xlib error handler before the one it finds, swallowing only BadWindow errors from
 * SendEvent requests.
 */
#include "platform/sdl/X11Errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

XErrorHandler replaced = nullptr;

int LetWakeupsToClosedWindowsPass(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return replaced(display, error);
}

}  // namespace

void IgnoreWakeupsToClosedWindows() {
  // Initialised once, so repeat calls never chain the handler to itself.
  static const bool installed = [] {
    replaced = XSetErrorHandler(&LetWakeupsToClosedWindowsPass);
    return true;
  }();
  (void)installed;
}
