#pragma once
// What Form and Application share behind Forms.h.
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/forms/Forms.h"
#include "platform/forms/KeyState.h"

// Thrown by End(); only the Application catches it.
struct EndProgram {};

struct Form::Window {
  struct PlacedPicture {
    PixelBuffer pixels;
    int left = 0;
    int top = 0;
  };
  WindowId id = 0;
  gdi::WindowFramebuffer client;  // presented after a handler that drew into it
  bool shown = false;
  HDC dc = 0;
  std::vector<PlacedPicture> pictures;  // in the description's order
};

struct Application::State {
  std::string title;
  std::string appPath;
  std::vector<Form*> open;  // in load order
  KeyState keys;
  AssetSource assets;
  std::optional<std::optional<PixelBuffer>> icon;  // loaded at the first window
  bool ended = false;
  bool endedAtOnce = false;
  int exitStatus = 0;
  Application* previous = nullptr;
};
