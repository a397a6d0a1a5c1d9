#pragma once
// Runs a program in real windows: the SDL backend, an application with the program's
// title and folder, and the start-up form. `program` holds the start-up form and all
// else the program keeps; it goes as the end of the run says (LetGoOfProgramState).
// Returns the exit status; without a display it says so on stderr and returns 1.
#include <memory>
#include <string>

#include "platform/forms/Forms.h"

int RunOnScreen(AudioOutput& audio, Form& startup, std::shared_ptr<void> program, const std::string& title);
