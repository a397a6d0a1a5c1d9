#pragma once
// The forms runtime: windows built from form descriptions, their event handlers run one
// at a time, timers, key state, the tick counter, message boxes, folders and errors.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Backend.h"
#include "platform/gdi/Gdi.h"
#include "platform/runtime/Runtime.h"

class KeyState;

// Windows virtual-key codes the game uses.
constexpr int vbKeyReturn = 13;
constexpr int vbKeyLeft = 37;
constexpr int vbKeyUp = 38;
constexpr int vbKeyRight = 39;
constexpr int vbKeyDown = 40;
constexpr int vbKeyZ = 90;

// Form_QueryUnload's UnloadMode: closed by the user from the window's frame, or by code.
constexpr Integer vbFormControlMenu = 0;
constexpr Integer vbFormCode = 1;

struct ImageControl {
  std::string name;   // "Image1"
  std::string asset;  // embedded picture file name
  int left = 0;
  int top = 0;
};

struct FormDescription {
  std::string caption;
  int clientWidth = 0;
  int clientHeight = 0;
  std::uint32_t backColor = 0;  // 0x00RRGGBB
  bool hasTimer = false;
  int timerInterval = 0;
  bool timerEnabled = false;
  // In the description's order: an earlier control lies on top of a later one.
  std::vector<ImageControl> images;
};

class Timer {
 public:
  bool Enabled() const { return enabled_; }
  // Enabling starts a fresh interval.
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }

 private:
  friend class Form;
  friend class Application;
  int interval_ = 0;
  bool enabled_ = false;
  std::uint32_t due_ = 0;  // tick count of the next event while enabled
};

class Form {
 public:
  explicit Form(FormDescription description);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  virtual void Form_Load() {}
  virtual void Form_KeyDown(Integer& KeyCode, Integer& Shift) { (void)KeyCode, (void)Shift; }
  virtual void Form_QueryUnload(Integer& Cancel, Integer& UnloadMode) { (void)Cancel, (void)UnloadMode; }
  virtual void Timer1_Timer() {}

  // Loads the window if it is not open, then shows and activates it.
  void Show();
  // Runs Form_QueryUnload, then destroys the window and its controls.
  void Close();
  // Erases what was drawn on the window at run time; the pictures stay.
  void Cls();
  // The window's device context: drawing into it shows in the client area.
  HDC hDC();

  Timer Timer1;
  bool Loaded() const;
  const FormDescription& Description() const { return description_; }
  // The client area as it stands (background, pictures and run-time drawing).
  const PixelBuffer& ClientPixels() const;

 private:
  friend class Application;
  struct Window;
  void Load();
  void Unload(Integer unloadMode);
  // Destroys the window without running a handler.
  void Destroy();
  void EnsureLoaded();
  void DrawBackground();
  FormDescription description_;
  std::unique_ptr<Window> window_;
};

// Ends the program at once: no closing or release handler runs.
[[noreturn]] void End();

// A message box with an OK button, bearing the program title; waits for OK. Its text also
// goes to stderr.
void MsgBox(const std::string& text);

// A file the program cannot start without is not in the current folder: says on stderr
// which one and where it was looked for, and makes the program end with a failure status.
void ReportMissingFile(const std::string& name);

// The folder of the running executable (from /proc/self/exe).
std::string ExecutableFolder();

// The executable's folder; change of drive (no drives here: checks the path) and folder.
std::string AppPath();
void ChDrive(const std::string& path);
void ChDir(const std::string& path);
// The file test: the name when an ordinary file of that name is in the current folder,
// otherwise an empty string. attributes 0: ordinary files only.
std::string Dir(const std::string& name, int attributes);

// Non-zero while the key is down, or when it went down since the previous query of it.
Integer GetAsyncKeyState(int virtualKey);
// Milliseconds, unsigned 32 bits, wrapping.
std::uint32_t GetTickCount();

// Runs a program: its forms, their events and timers, on one backend.
class Application {
 public:
  Application(Backend& backend, std::string title, std::string appPath);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Loads the start-up form (and shows it unless its Form_Load closed it), then runs
  // events until the program ends; returns the exit status.
  int Run(Form& startup);

  // Step by step, for tests: Start, then RunUntil a tick count (false once ended).
  void Start(Form& startup);
  bool RunUntil(std::uint32_t tickCount);
  bool Ended() const;
  // Ended by End(): no release handler of the program may run after it.
  bool EndedAtOnce() const;
  int ExitStatus() const;

  Backend& GetBackend() { return backend_; }
  static Application* Current();

  // Where the pictures of the form descriptions and the icon come from: the embedded
  // assets unless a test says otherwise.
  using AssetSource = std::function<std::span<const std::uint8_t>(std::string_view)>;
  void SetAssetSource(AssetSource source);

  const std::string& Title() const;
  const std::string& Path() const;
  KeyState& Keys();

  // A message box bearing the program title, its text also said on stderr, followed there
  // by `where` when given (what the message concerns).
  void ShowMessage(const std::string& text, const std::string& where = {});
  // Says on stderr why the program fails; once it ends, its exit status is non-zero.
  void ReportFailure(const std::string& text);

 private:
  friend class Form;
  struct State;
  // Runs one handler, then presents what it drew and applies the end-of-program rule.
  void Dispatch(const std::function<void()>& handler);
  bool Loop(std::optional<std::uint32_t> until);
  void HandleEvent(const InputEvent& event);
  Form* FormOfWindow(WindowId window) const;
  Form* DueTimer(std::uint32_t now) const;
  std::optional<std::uint32_t> NextDeadline(std::optional<std::uint32_t> until) const;
  // Shows each window drawn into since it was last shown.
  void PresentDrawn();
  void Finish(int exitStatus);
  const PixelBuffer* Icon();
  Backend& backend_;
  std::unique_ptr<State> state_;
};

// Lets go of what the program keeps for its run (its forms and their fields) once the
// application has ended. After an end at once it is kept, unreleased, to the end of the
// process, so none of its release handlers run; the system takes the memory back.
void LetGoOfProgramState(const Application& app, std::shared_ptr<void> state);
