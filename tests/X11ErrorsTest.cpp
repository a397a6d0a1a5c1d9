// SDL wakes its own event wait by sending an event to one of our windows; when a key handler
// closes that window first, the server answers BadWindow, and Xlib's own handler would end
// the program. Each case runs in a child process, since that handler exits.
#include "platform/sdl/X11Errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Needs.h"
#include "XvfbServer.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/sdl/SdlBackend.h"

// After our own headers: Xlib's macros (None, Status, ...) would reach into them.
#include <X11/Xlib.h>

namespace {

// An event sent to a window that is gone, then one more request that the server refuses
// (a map of that window) when mapToo: the program ends with 0 if it outlives both.
[[noreturn]] void SendToAClosedWindow(const std::string& display, bool mapToo) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) std::exit(3);
  const ::Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(x, window);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.format = 8;
  XSendEvent(x, window, False, NoEventMask, &event);
  XSync(x, False);
  if (mapToo) {
    XMapWindow(x, window);
    XSync(x, False);
  }
  XCloseDisplay(x);
  std::exit(0);
}

class X11Errors : public testing::Test {
 protected:
  void SetUp() override {
    KESTROVA_NEEDS_FILE("/usr/bin/Xvfb", "Xvfb");
    server_ = std::make_unique<Xvfb>();
    ASSERT_FALSE(server_->Display().empty());
  }
  std::unique_ptr<Xvfb> server_;
};

TEST_F(X11Errors, XlibAloneEndsTheProgramOnAnEventToAClosedWindow) {
  EXPECT_EXIT(
      {
        XSetErrorHandler(nullptr);  // Xlib's own, whatever an earlier test in this process set
        SendToAClosedWindow(server_->Display(), false);
      },
      testing::ExitedWithCode(1), "BadWindow");
}

TEST_F(X11Errors, AnEventToAClosedWindowPassesAndOtherErrorsStillCount) {
  const std::string display = server_->Display();
  EXPECT_EXIT(
      {
        IgnoreWakeupsToClosedWindows();
        IgnoreWakeupsToClosedWindows();  // a second call changes nothing
        SendToAClosedWindow(display, false);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        IgnoreWakeupsToClosedWindows();
        SendToAClosedWindow(display, true);
      },
      testing::ExitedWithCode(1), "BadWindow");
}

// The real backend installs the handler before SDL opens its displays, so SDL puts it back
// when it closes them, and it holds during play and at the end.
TEST_F(X11Errors, TheRealBackendKeepsTheHandlerPastItsOwnEnd) {
  const std::string display = server_->Display();
  EXPECT_EXIT(
      {
        setenv("DISPLAY", display.c_str(), 1);
        HeadlessAudio audio;
        { SdlBackend backend(audio); }
        SendToAClosedWindow(display, false);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
