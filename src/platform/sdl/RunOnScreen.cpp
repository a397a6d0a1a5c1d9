#include "platform/sdl/RunOnScreen.h"

#include <cstdio>

#include "platform/sdl/SdlBackend.h"

int RunOnScreen(AudioOutput& audio, Form& startup, std::shared_ptr<void> program, const std::string& title) {
  try {
    SdlBackend backend(audio);
    Application app(backend, title, ExecutableFolder());
    const int status = app.Run(startup);
    LetGoOfProgramState(app, std::move(program));
    return status;
  } catch (const NoDisplayError& error) {
    std::fprintf(stderr, "Kestrova: cannot open a window: %s\n", error.what());
    return 1;
  } catch (const std::exception& error) {
    // A failure outside every handler, such as the window system's: said, not aborted on.
    std::fprintf(stderr, "Kestrova: %s\n", error.what());
    return 1;
  }
}
