/*
 * Drives the forms runtime through HeadlessBackend, whose clock is virtual. Tests script key,
 * close and redraw events at chosen ticks, start a TestForm with Start and step time with
 * RunUntil, or use Run for a whole program. They check the order of keys and timer events, which
 * window receives keys, loading, reloading and closing, End and error reports, and timer cadence
 * after slow handlers. They also cover GetAsyncKeyState latching, a tick count that wraps, picture
 * controls, when a window is presented, Dir and ChDir, and that a virtual minute costs no real
 * minute.
 */
#include "platform/forms/Forms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <unistd.h>

#include "FormsTestSupport.h"
#include "TestProcess.h"
#include "platform/forms/KeyState.h"
#include "platform/headless/HeadlessBackend.h"

namespace {

constexpr const char* kTitle = "Kestrova Version 2.1";

class FormsTest : public ::testing::Test {
 protected:
  // start is the backend's first tick; WrappingClock sets it just below the 32-bit wrap.
  explicit FormsTest(std::uint32_t start = 0) : backend(start) {}
  HeadlessBackend backend;
  // Declared after backend, so backend is already built when app is given it.
  Application app{backend, kTitle, "/nonexistent/app"};
  std::vector<std::string> log;

  // Tags a log line with the virtual tick, as in "timer@50".
  std::string At() { return std::string("@").append(std::to_string(GetTickCount())); }
};

TEST_F(FormsTest, ScriptedKeysComeBeforeTimerEventsDueAtTheSameTime) {
  TestForm form(Describe("A", 40, 30, 50, true));
  form.onTimer = [&] { log.push_back("timer" + At()); };
  form.onKeyDown = [&](Integer key) { log.push_back("key" + std::to_string(key) + At()); };
  backend.ScriptKeyDown(100, 65);
  backend.ScriptKeyUp(120, 65);  // key-ups reach no handler
  backend.ScriptRepeat(130, 66);
  app.Start(form);
  EXPECT_TRUE(app.RunUntil(160));
  // With the timer firing every 50 ticks from the start, the key at 100 is logged before the timer
  // event due at 100. The key-up at 120 logs nothing, and the repeat at 130 arrives as a key-down.
  EXPECT_EQ(log, (std::vector<std::string>{"timer@50", "key65@100", "timer@100", "key66@130", "timer@150"}));
  EXPECT_FALSE(app.Ended());
}

TEST_F(FormsTest, KeyDownsGoToTheActiveWindow) {
  TestForm first(Describe("First", 10, 10));
  TestForm second(Describe("Second", 10, 10));
  first.onKeyDown = [&](Integer) {
    log.push_back("first");
    // Showing second makes it the active window, so the key at 20 reaches second's handler rather
    // than first's.
    second.Show();
  };
  second.onKeyDown = [&](Integer) { log.push_back("second"); };
  backend.ScriptKeyDown(10, 32);
  backend.ScriptKeyDown(20, 32);
  app.Start(first);
  app.RunUntil(30);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST_F(FormsTest, ProgramEndsWhenNoWindowIsOpenAfterAHandler) {
  TestForm main(Describe("Main", 10, 10));
  TestForm other(Describe("Other", 10, 10));
  main.onKeyDown = [&](Integer) {
    other.Show();
    main.Close();
    log.push_back("main ran on");  // the handler that closed its own window goes on
  };
  other.onKeyDown = [&](Integer) {
    other.Close();
    log.push_back("other ran on");
  };
  backend.ScriptKeyDown(10, 13);
  backend.ScriptKeyDown(20, 13);
  backend.ScriptKeyDown(30, 13);
  app.Start(main);
  // The key at 20 closes the last window, so the run ends there: RunUntil gives false, the key at
  // 30 is never delivered, and the clock stops at 20.
  EXPECT_FALSE(app.RunUntil(100));
  EXPECT_TRUE(app.Ended());
  EXPECT_EQ(app.ExitStatus(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"main ran on", "other ran on"}));
  EXPECT_EQ(backend.Ticks(), 20u);  // nothing ran after the last window went
  EXPECT_TRUE(backend.OpenWindows().empty());
}

TEST_F(FormsTest, ReloadBuildsTheWindowAnewAndKeepsTheFields) {
  // Timer1 is described as disabled, with interval 50.
  TestForm main(Describe("Main", 10, 10, 50, false));
  TestForm keeper(Describe("Keeper", 10, 10));
  std::vector<Integer> modes;
  main.onQueryUnload = [&](Integer mode) { modes.push_back(mode); };
  main.onKeyDown = [&](Integer) {
    main.score += 10;
    main.Timer1.SetEnabled(true);
    keeper.Show();
    main.Close();
  };
  // The key at 20 goes to keeper, the active window, and showing the closed main loads it again.
  keeper.onKeyDown = [&](Integer) { main.Show(); };
  main.onLoad = [&] { main.Show(); };  // an open window is not loaded again
  backend.ScriptKeyDown(10, 1);
  backend.ScriptKeyDown(20, 2);
  backend.ScriptCloseRequest(30, "Main");
  app.Start(main);
  app.RunUntil(25);
  // Two loads (at start and at the reshow), yet score keeps the 10 from before the close, while
  // Timer1 goes back to disabled.
  EXPECT_EQ(main.loads, 2);
  EXPECT_EQ(main.score, 10);
  EXPECT_FALSE(main.Timer1.Enabled()) << "the timer comes back as described";
  app.RunUntil(40);
  EXPECT_FALSE(main.Loaded());
  // The first unload came from Close in code; the second came from the window system's close
  // request at 30.
  EXPECT_EQ(modes, (std::vector<Integer>{vbFormCode, vbFormControlMenu}));
  // keeper is still open, so the program goes on, and the backend's records hold both Main
  // windows, including the closed one.
  EXPECT_FALSE(app.Ended());
  int mainWindows = 0;
  for (const auto& w : backend.Windows()) mainWindows += w.caption == "Main";
  EXPECT_EQ(mainWindows, 2);
}

TEST_F(FormsTest, LoadThatClosesItsWindowEndsWithoutShowingIt) {
  TestForm main(Describe(kTitle, 500, 330));
  main.onLoad = [&] {
    MsgBox("画像ﾌｧｲﾙが見つかりません");
    main.Close();
  };
  // Run starts the form and returns the exit status. Close in Load ends with status 0 before the
  // window is ever shown, so it has no frame.
  EXPECT_EQ(app.Run(main), 0);
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  // The message box takes the application's title.
  EXPECT_EQ(backend.MessageBoxes()[0].title, kTitle);
  EXPECT_EQ(backend.MessageBoxes()[0].text, "画像ﾌｧｲﾙが見つかりません");
  // The text also goes to the terminal.
  EXPECT_EQ(backend.ErrorReports(), std::vector<std::string>{std::string(kTitle) + ": 画像ﾌｧｲﾙが見つかりません"});
  ASSERT_EQ(backend.Windows().size(), 1u);
  EXPECT_FALSE(backend.Windows()[0].shown);
  EXPECT_EQ(backend.Windows()[0].frameCount, 0);
}

TEST_F(FormsTest, EndStopsEverythingAtOnce) {
  TestForm main(Describe("Main", 10, 10, 50, true));
  int timers = 0;
  main.onTimer = [&] { ++timers; };
  main.onQueryUnload = [&](Integer) { log.push_back("query unload"); };
  main.onKeyDown = [&](Integer) {
    // End does not return to the handler: the log line after it never runs, QueryUnload is not
    // called, and only the timer events at 50 and 100 ran before the key at 120.
    End();
    log.push_back("after End");
  };
  backend.ScriptKeyDown(120, 81);
  app.Start(main);
  EXPECT_FALSE(app.RunUntil(1000));
  EXPECT_EQ(app.ExitStatus(), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(timers, 2);
  EXPECT_FALSE(main.Loaded());
}

// A failing handler, its error's report, which ends the program with a failure status.
struct FailureCase {
  const char* name;
  std::function<void(TestForm&)> fail;
  const char* report;
};

TEST(FormsFailure, AnyErrorInAHandlerIsReportedAndEndsWithFailure) {
  // Add<Integer> of 32767 and 1 passes the 16-bit top and gives error 6. A standard exception
  // becomes error 51 with its what() text, and anything else thrown becomes error 51 with no text.
  const FailureCase cases[] = {
      {"overflow", [](TestForm& form) { form.score = Add<Integer>(32767, 1); }, "Run-time error '6':\n\nOverflow"},
      {"a fault below the runtime", [](TestForm&) { throw std::logic_error("no such thing"); },
       "Run-time error '51':\n\nInternal error: no such thing"},
      {"not even an exception", [](TestForm&) { throw 42; }, "Run-time error '51':\n\nInternal error"},
  };
  for (const FailureCase& c : cases) {
    HeadlessBackend backend;
    Application app{backend, kTitle, "/nonexistent/app"};
    TestForm main(Describe("Main", 10, 10, 50, true));
    int timers = 0;
    main.onTimer = [&] { ++timers; };
    main.onKeyDown = [&](Integer) { c.fail(main); };
    // The key at 70 comes after the single timer event at 50, so exactly one timer event ran
    // before the failure.
    backend.ScriptKeyDown(70, 90);
    app.Start(main);
    EXPECT_FALSE(app.RunUntil(1000)) << c.name;
    EXPECT_EQ(app.ExitStatus(), 1) << c.name;
    EXPECT_EQ(timers, 1) << c.name;
    ASSERT_EQ(backend.MessageBoxes().size(), 1u) << c.name;
    EXPECT_EQ(backend.MessageBoxes()[0].title, kTitle);
    EXPECT_EQ(backend.MessageBoxes()[0].text, c.report) << c.name;
    EXPECT_EQ(backend.ErrorReports(), std::vector<std::string>{std::string(kTitle) + ": " + c.report}) << c.name;
    EXPECT_TRUE(backend.OpenWindows().empty()) << c.name;
  }
}

TEST_F(FormsTest, InvalidPictureInADescriptionIsAReportedError) {
  TestAssets assets;
  // BM followed by three bytes is too short to be a picture, so loading the form raises error 481
  // and Run returns 1.
  assets.files["bad.bmp"] = {'B', 'M', 1, 2, 3};
  app.SetAssetSource(assets.Source());
  FormDescription d = Describe("Main", 10, 10);
  d.images = {{"Image1", "bad.bmp", 0, 0}};
  TestForm main(d);
  EXPECT_EQ(app.Run(main), 1);
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend.MessageBoxes()[0].text.rfind("Run-time error '481':", 0), 0u);
}

// Timer cadence: (enable at, slow handler at, slow by) -> event times.
struct CadenceCase {
  const char* name;
  std::uint32_t enableAt;
  std::uint32_t slowAt;
  std::uint32_t slowBy;
  std::vector<std::uint32_t> events;
};
// Printed in the test list: the case, not its bytes, which change from build to build.
void PrintTo(const CadenceCase& c, std::ostream* out) {
  *out << c.name << " (enabled at " << c.enableAt << ", slowed at " << c.slowAt << " by " << c.slowBy << ")";
}

class TimerCadence : public FormsTest, public ::testing::WithParamInterface<CadenceCase> {};

// The key at enableAt turns the timer on, and the event at slowAt moves the clock on by slowBy to
// stand for a slow handler. Events stay on multiples of 50 counted from enabling. For example,
// slowed at 100 by 120, the clock reads 220: 150 and 200 are missed, one event fires at 220, and
// the next is back on the grid at 250.
TEST_P(TimerCadence, StaysOnItsGrid) {
  const CadenceCase& c = GetParam();
  TestForm main(Describe("Main", 10, 10, 50, false));
  std::vector<std::uint32_t> events;
  main.onTimer = [&] {
    events.push_back(GetTickCount());
    if (GetTickCount() == c.slowAt) backend.Advance(c.slowBy);
  };
  main.onKeyDown = [&](Integer) { main.Timer1.SetEnabled(true); };
  backend.ScriptKeyDown(c.enableAt, 32);
  app.Start(main);
  app.RunUntil(c.enableAt + 360);
  EXPECT_EQ(events, c.events);
}

// Enabled at 30, the first event comes at 80, one full interval later; a 30-tick delay at 100
// still leaves the next event due at 150.
INSTANTIATE_TEST_SUITE_P(
    Forms, TimerCadence,
    ::testing::Values(CadenceCase{"EnablingStartsAFreshInterval", 30, 0, 0, {80, 130, 180, 230, 280, 330, 380}},
                      CadenceCase{"ShortDelayDoesNotDrift", 0, 100, 30, {50, 100, 150, 200, 250, 300, 350}},
                      // One late event for the missed ones, then back on the grid.
                      CadenceCase{"LateWakeUpSkipsInsteadOfBursting", 0, 100, 120, {50, 100, 220, 250, 300, 350}},
                      CadenceCase{"VeryLateWakeUpSkipsSeveral", 0, 100, 170, {50, 100, 270, 300, 350}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormsTest, AsyncKeyStateLatchesATapBetweenTwoPolls) {
  TestForm main(Describe("Main", 10, 10, 50, true));
  std::vector<int> polls;
  main.onTimer = [&] { polls.push_back(GetAsyncKeyState(vbKeyZ) != 0); };
  // Down at 60 and up at 70: the tap falls between the polls at 50 and 100, yet the poll at 100
  // still sees it. The key held from 160 to 260 is seen at 200 and 250.
  backend.ScriptKeyTap(60, vbKeyZ, 10);   // between the polls at 50 and 100
  backend.ScriptKeyDown(160, vbKeyZ);     // held over two polls
  backend.ScriptKeyUp(260, vbKeyZ);
  app.Start(main);
  app.RunUntil(350);
  // Polls at 50, 100, ..., 350.
  EXPECT_EQ(polls, (std::vector<int>{0, 1, 0, 1, 1, 0, 0}));
}

TEST_F(FormsTest, AsyncKeyStateBits) {
  TestForm main(Describe("Main", 10, 10));
  app.Start(main);
  app.Keys().Press(vbKeyLeft);
  // Bit 0x8000 means the key is down now, and bit 1 means it was pressed since the last call. The
  // first read returns both bits, 0x8001, and clears the low bit.
  EXPECT_EQ(GetAsyncKeyState(vbKeyLeft), static_cast<Integer>(0x8001));
  EXPECT_EQ(GetAsyncKeyState(vbKeyLeft), static_cast<Integer>(0x8000));
  app.Keys().Release(vbKeyLeft);
  EXPECT_EQ(GetAsyncKeyState(vbKeyLeft), 0);
  app.Keys().Press(vbKeyLeft);
  app.Keys().Release(vbKeyLeft);
  // A press and release between reads leave only the low bit, which reads once and is then
  // cleared.
  EXPECT_EQ(GetAsyncKeyState(vbKeyLeft), 1);
  EXPECT_EQ(GetAsyncKeyState(vbKeyLeft), 0);
  // Codes outside the key table read 0.
  EXPECT_EQ(GetAsyncKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(4000), 0);
}

class WrappingClock : public FormsTest {
 protected:
  // Starts 75 ticks before the 32-bit count wraps to 0.
  WrappingClock() : FormsTest(0xFFFFFFFFu - 74) {}
};

TEST_F(WrappingClock, TickCountAndTimersCrossTheWrap) {
  TestForm main(Describe("Main", 10, 10, 50, true));
  std::vector<std::uint32_t> ticks;
  main.onTimer = [&] { ticks.push_back(GetTickCount()); };
  main.onKeyDown = [&](Integer) { ticks.push_back(GetTickCount() + 1000000); };
  backend.ScriptKeyDown(10, 32);  // after the wrap
  app.Start(main);
  app.RunUntil(80);
  // Event times are absolute ticks. The timer at start + 50 reads 0xFFFFFFFF - 24, the key at 10
  // comes 85 ticks in, past the wrap, and the timer goes on at 25 and 75. The key's tick is marked
  // by adding 1000000.
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{0xFFFFFFFFu - 24, 1000010, 25, 75}));
}

class Pictures : public FormsTest {
 protected:
  Pictures() {
    assets.files["red.bmp"] = SolidBmp(20, 10, 0xFF0000);
    assets.files["blue.bmp"] = SolidBmp(10, 20, 0x0000FF);
    app.SetAssetSource(assets.Source());
  }
  TestAssets assets;
};

TEST_F(Pictures, EarlierControlLiesOnTopAndClsRestoresThem) {
  FormDescription d = Describe("Main", 40, 30);
  d.backColor = 0x102030;
  // Listed order decides stacking: red, listed first, lies over blue whatever the control names'
  // numbers. The missing file leaves Image9 empty without keeping the form from showing.
  d.images = {{"Image2", "red.bmp", 5, 5}, {"Image9", "missing.bmp", 0, 0}, {"Image1", "blue.bmp", 15, 8}};
  TestForm main(d);
  main.onKeyDown = [&](Integer key) {
    if (key == 1) PatBlt(main.hDC(), 0, 0, 40, 30, 0x00FF0062);  // white over everything
    if (key == 2) main.Cls();
  };
  backend.ScriptKeyDown(10, 1);
  backend.ScriptKeyDown(20, 2);
  app.Start(main);

  auto expected = [](int x, int y) -> std::uint32_t {
    if (x >= 5 && x < 25 && y >= 5 && y < 15) return 0xFF0000;   // red, listed first, on top
    if (x >= 15 && x < 25 && y >= 8 && y < 28) return 0x0000FF;  // blue beneath it
    return 0x102030;
  };
  auto matches = [&](const PixelBuffer& frame) {
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        if (frame.At(x, y) != expected(x, y)) return ::testing::AssertionFailure() << "at " << x << "," << y;
      }
    }
    return ::testing::AssertionSuccess();
  };
  const auto* window = backend.FindWindow("Main");
  ASSERT_TRUE(window->lastFrame);
  EXPECT_TRUE(matches(*window->lastFrame));
  // Starting the form shows the window once.
  EXPECT_EQ(window->frameCount, 1);

  app.RunUntil(15);
  EXPECT_EQ(window->frameCount, 2);
  EXPECT_EQ(window->lastFrame->At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(window->lastFrame->At(10, 10), 0xFFFFFFu);
  app.RunUntil(25);
  EXPECT_EQ(window->frameCount, 3);
  // Cls brings back the back color and both pictures, just as at start.
  EXPECT_TRUE(matches(*window->lastFrame));
}

TEST_F(Pictures, UnchangedWindowIsNotPresentedAgainAndTheHdcIsStable) {
  TestForm main(Describe("Main", 8, 8, 50, true));
  HDC first = 0;
  bool stable = true;
  // The handler only takes the DC and draws nothing, so the window stays at its one start frame
  // however many ticks run.
  main.onTimer = [&] {
    if (first == 0) first = main.hDC();
    stable = stable && main.hDC() == first;
  };
  app.Start(main);
  app.RunUntil(500);
  EXPECT_TRUE(stable);
  EXPECT_NE(first, 0);
  EXPECT_EQ(backend.FindWindow("Main")->frameCount, 1);
  main.Close();
  EXPECT_EQ(PatBlt(first, 0, 0, 1, 1, 0x00FF0062), 0) << "the window's DC goes with it";
}

// A window is shown again after a handler that drew into it, whatever it drew, and not
// after one that drew nothing into it.
TEST_F(FormsTest, WindowIsPresentedOnlyAfterAHandlerThatDrewIntoIt) {
  TestForm main(Describe("Main", 8, 8));
  TestForm hidden(Describe("Hidden", 8, 8));
  const HDC memory = CreateCompatibleDC(0);
  // Taking the DC, or drawing only into a memory DC or a hidden window, presents nothing. Any
  // drawing into the shown window, even black or a copy onto itself, presents once. Showing hidden
  // adds a frame to Hidden, not to Main.
  const struct {
    const char* handler;
    std::function<void()> run;
    int mainFrames;
  } steps[] = {
      {"takes the window's DC only", [&] { main.hDC(); }, 0},
      {"draws off-screen only", [&] { PatBlt(memory, 0, 0, 1, 1, 0x00FF0062); }, 0},
      {"copies the window onto itself", [&] { BitBlt(main.hDC(), 0, 0, 8, 8, main.hDC(), 0, 0, SRCCOPY); }, 1},
      {"erases the window", [&] { main.Cls(); }, 1},
      {"fills the window with black", [&] { PatBlt(main.hDC(), 0, 0, 8, 8, 0x00000042); }, 1},
      {"draws into a window not shown", [&] { PatBlt(hidden.hDC(), 0, 0, 8, 8, 0x00FF0062); }, 0},
      {"writes on the window", [&] { TextOutA(main.hDC(), 0, 0, "1", 1); }, 1},
      {"does nothing", [] {}, 0},
      {"shows the window drawn while hidden", [&] { hidden.Show(); }, 0},
  };
  std::size_t next = 0;
  // Key i, at tick 10 * (i + 1), runs step i, and running until that tick shows how many frames
  // that one handler added to Main.
  main.onKeyDown = [&](Integer) { steps[next++].run(); };
  for (std::size_t i = 0; i < std::size(steps); ++i) backend.ScriptKeyDown(static_cast<std::uint32_t>(10 * (i + 1)), 32);
  // Opening a window moves the backend's records: look them up afresh.
  const auto record = [&](const char* caption) { return backend.FindWindow(caption); };
  app.Start(main);
  EXPECT_EQ(record("Main")->frameCount, 1) << "a new window is shown once";
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].handler);
    const int before = record("Main")->frameCount;
    app.RunUntil(static_cast<std::uint32_t>(10 * (i + 1)));
    EXPECT_EQ(record("Main")->frameCount - before, steps[i].mainFrames);
  }
  // Main's last frame equals its pixels, so the skipped presents lost nothing.
  EXPECT_EQ(record("Main")->lastFrame->pixels, main.ClientPixels().pixels);
  EXPECT_EQ(record("Hidden")->frameCount, 1);
  // Hidden's single frame, from being shown, already holds the white drawn while it was hidden.
  EXPECT_EQ(record("Hidden")->lastFrame->pixels, std::vector<std::uint32_t>(64, 0xFFFFFF));
  DeleteDC(memory);
}

// A still window (the title, a result window) draws nothing more: when the window system
// loses its picture, the program shows all of it again.
TEST_F(FormsTest, AWindowThatLostItsPictureIsShownWholeAgain) {
  TestForm main(Describe("Main", 8, 8));
  main.onKeyDown = [&](Integer) { PatBlt(main.hDC(), 2, 2, 3, 3, 0x00FF0062); };
  backend.ScriptKeyDown(10, 32);
  // A redraw request at 20 comes with no drawing, yet the whole picture must be shown again.
  backend.ScriptRedraw(20, "Main");
  app.Start(main);
  app.RunUntil(15);
  const auto shown = [&] { return backend.FindWindow("Main")->lastFrame->pixels; };
  ASSERT_EQ(shown(), main.ClientPixels().pixels);
  app.RunUntil(25);
  EXPECT_EQ(shown(), main.ClientPixels().pixels);
}

// A frame the window system could not take is not taken as shown: the next present
// brings all of it, not only what changed since.
TEST_F(FormsTest, APresentThatShowedNothingIsMadeUpByTheNext) {
  TestForm main(Describe("Main", 8, 8));
  int presses = 0;
  main.onKeyDown = [&](Integer) {
    const int at = presses++ == 0 ? 0 : 5;
    PatBlt(main.hDC(), at, at, 3, 3, 0x00FF0062);
  };
  backend.ScriptKeyDown(10, 32);
  backend.ScriptKeyDown(20, 32);
  app.Start(main);
  // While presents are refused, the first square's present at 10 is not taken as shown. The second
  // press, with presents allowed again, must bring both squares.
  backend.RefusePresents(true);
  app.RunUntil(15);
  backend.RefusePresents(false);
  app.RunUntil(25);
  EXPECT_EQ(backend.FindWindow("Main")->lastFrame->pixels, main.ClientPixels().pixels);
}

TEST_F(Pictures, WindowGetsTheSharedIconWithItsTransparentGround) {
  assets.files["icon.bmp"] = SolidBmp(32, 32, 0xFF00FF);
  app.SetAssetSource(assets.Source());
  TestForm main(Describe("Main", 8, 8));
  app.Start(main);
  // Having icon.bmp among the assets gives the window its icon.
  EXPECT_TRUE(backend.FindWindow("Main")->hadIcon);
}

TEST_F(FormsTest, FoldersAndTheFileTest) {
  namespace fs = std::filesystem;
  const fs::path dir = testsupport::ProcessFolder() / "forms";
  // A folder named like a picture, and a hidden file: Dir must return neither of them.
  fs::create_directories(dir / "Folder.Bmp");
  std::ofstream(dir / "Picture.Bmp") << "x";
  std::ofstream(dir / ".hidden") << "x";
  const fs::path before = fs::current_path();
  EXPECT_EQ(AppPath(), "/nonexistent/app");
  ChDrive(dir.string());
  ChDir(dir.string());
  EXPECT_EQ(Dir("Picture.Bmp", 0), "Picture.Bmp");
  EXPECT_EQ(Dir("Folder.Bmp", 0), "");
  EXPECT_EQ(Dir("Missing.Bmp", 0), "");
  EXPECT_EQ(Dir(".hidden", 0), "");
  EXPECT_EQ(Dir("picture.bmp", 0), "") << "the name matches exactly";
  auto pathNotFound = [](auto&& f) {
    try {
      f();
    } catch (const RuntimeError& e) {
      return e.Number() == ErrorNumber::PathNotFound;
    }
    return false;
  };
  // A missing folder raises PathNotFound from both ChDir and ChDrive.
  EXPECT_TRUE(pathNotFound([] { ChDir("/nonexistent/app"); }));
  EXPECT_TRUE(pathNotFound([] { ChDrive("/nonexistent/app"); }));
  // Restores the working folder this test changed, for the tests that follow.
  fs::current_path(before);
  fs::remove_all(dir);
}

// What this thread has done with the real time so far: run, waited for a turn on a processor
// (other programs' share of a busy machine), and the rest, blocked in the kernel.
struct ThreadTime {
  std::chrono::nanoseconds running{}, waitingForATurn{}, blocked{};
};
// schedstat's first two fields are the thread's nanoseconds on a processor and its nanoseconds
// waiting on a run queue. Blocked is what remains of the wall time since start. Passing before
// keeps only what was gained since that reading.
ThreadTime ThreadTimeSince(std::chrono::steady_clock::time_point start, const ThreadTime& before = {}) {
  const auto wall = std::chrono::steady_clock::now() - start;
  std::ifstream in("/proc/thread-self/schedstat");
  long long running = 0, waiting = 0;
  in >> running >> waiting;
  ThreadTime t;
  t.running = std::chrono::nanoseconds(running) - before.running;
  t.waitingForATurn = std::chrono::nanoseconds(waiting) - before.waitingForATurn;
  t.blocked = wall - t.running - t.waitingForATurn;
  // A failed read gives all zeros, which the caller's check that running is above 0 catches.
  return in ? t : ThreadTime{};
}

// The headless clock is virtual: a minute of play never waits a minute. A backend that slept
// for real would spend the minute blocked; how fast or busy the machine is changes only how
// long the thread runs or waits for its turn, so only the blocked time is judged.
TEST_F(FormsTest, AMinuteOfPlayRunsOnTheVirtualClock) {
  TestForm main(Describe(kTitle, 500, 330, 50, true));
  int ticks = 0;
  main.onTimer = [&] {
    ++ticks;
    PatBlt(main.hDC(), 0, 0, 500, 330, (ticks % 2) ? 0x00FF0062 : 0x00000042);
  };
  // Z is tapped every 700 ticks from 1000 on, and each tap is held for 120 ticks.
  for (std::uint32_t t = 1000; t < 60000; t += 700) backend.ScriptKeyTap(t, vbKeyZ, 120);
  const auto began = std::chrono::steady_clock::now();
  const ThreadTime before = ThreadTimeSince(began);
  ASSERT_GT(before.running.count(), 0) << "the kernel keeps no account of this thread's time";
  app.Start(main);
  app.RunUntil(60000);
  const ThreadTime took = ThreadTimeSince(began, before);
  // 60000 / 50 = 1200 timer events. Each one draws, so the frame count is the start frame plus
  // 1200.
  EXPECT_EQ(ticks, 1200);
  EXPECT_EQ(backend.FindWindow(kTitle)->frameCount, 1201);
  // Blocked time must stay under a tenth of the virtual minute, 6000 ms.
  EXPECT_LT(took.blocked, std::chrono::milliseconds(60000) / 10)
      << "ran " << took.running.count() / 1000000 << " ms, waited for a turn "
      << took.waitingForATurn.count() / 1000000 << " ms, blocked " << took.blocked.count() / 1000000 << " ms";
}

}  // namespace
