#pragma once
// Runs a program in real windows: the SDL backend, an application with the program's
// title and folder, and the start-up form. Returns the exit status; without a display
// it says so on stderr and returns 1.
#include <string>

#include "platform/Forms.h"

int RunOnScreen(AudioOutput& audio, Form& startup, const std::string& title);
