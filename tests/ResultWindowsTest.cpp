// The game-over and mission-complete windows, on the whole program run headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GamePlay.h"
#include "platform/forms/EmbeddedAssets.h"
#include "platform/forms/Picture.h"

namespace {

using namespace play;

// One picture of a window: the embedded asset it is decoded from and its top-left offset in client
// pixels.
struct Placed {
  const char* asset;
  int left;
  int top;
};

// The client area a window must show: black, with its pictures painted bottom first.
PixelBuffer Expected(int width, int height, const std::vector<Placed>& topFirst) {
  // Starts all zero, which is black, and sizes the buffer in std::size_t so width * height is not
  // computed in int.
  PixelBuffer out{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0)};
  // Walks the list from its end, so the pictures listed first are painted last and cover the
  // others where they overlap.
  for (auto it = topFirst.rbegin(); it != topFirst.rend(); ++it) {
    const PixelBuffer picture = DecodeBmp(EmbeddedAsset(it->asset));
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        // Offsets each picture row-major by its placement, with no clipping, so every listed
        // picture must lie wholly inside width by height.
        out.pixels[static_cast<std::size_t>(y + it->top) * width + x + it->left] =
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      }
    }
  }
  return out;
}

// The first pixel that differs, for a readable failure.
std::string FirstDifference(const PixelBuffer& got, const PixelBuffer& want) {
  // A size mismatch is reported before any pixel comparison, because the indexes of the two
  // buffers would not line up.
  if (got.width != want.width || got.height != want.height) {
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
  }
  // Row-major index i maps to column i % width and row i / width, e.g. with width 370, i = 81480
  // reports pixel (80, 220).
  for (std::size_t i = 0; i < got.pixels.size(); ++i) {
    if (got.pixels[i] != want.pixels[i]) {
      return "pixel (" + std::to_string(i % got.width) + ", " + std::to_string(i / got.width) + ")";
    }
  }
  // An empty string means every pixel matched, which is what ExpectWindowShows compares against.
  return "";
}

void ExpectWindowShows(const HeadlessBackend::WindowRecord& window, const std::string& caption, int width,
                       int height, const std::vector<Placed>& pictures) {
  EXPECT_EQ(window.caption, caption);
  EXPECT_EQ(window.clientWidth, width);
  EXPECT_EQ(window.clientHeight, height);
  EXPECT_TRUE(window.hadIcon);
  EXPECT_TRUE(window.shown);
  // ASSERT rather than EXPECT, so a window that was never painted stops the check before lastFrame
  // is dereferenced.
  ASSERT_TRUE(window.lastFrame.has_value());
  EXPECT_EQ(FirstDifference(*window.lastFrame, Expected(width, height, pictures)), "");
}

// Listed top first, as the window's description stacks them.
const std::vector<Placed> kGameOverPictures = {
    {"form2_image6.bmp", 194, 260}, {"form2_image5.bmp", 197, 220}, {"form2_image4.bmp", 112, 260},
    {"form2_image3.bmp", 100, 220}, {"form2_image2.bmp", 14, 75},   {"form2_image1.bmp", 22, 10},
};
const std::vector<Placed> kMissionPictures = {{"form3_image2.bmp", 16, 20}, {"form3_image1.bmp", 31, 83}};
// What the main window must show once a retry brings back the title.
const std::vector<Placed> kTitlePictures = {
    {"form1_image3.bmp", 65, 24}, {"form1_image1.bmp", 0, 0}, {"form1_image4.bmp", 80, 88},
    {"form1_image2.bmp", 22, 275}};

// ---- Game over ----

TEST(GameOverWindow, ShowsItsSixPicturesOnBlackWithTheIcon) {
  HeadlessProgram game;
  // LoseQuickly leaves the program with the game-over window open, which is then looked up by its
  // caption.
  LoseQuickly(game);
  const auto* window = game.backend.FindWindow(kGameOverCaption);
  ASSERT_NE(window, nullptr);
  ExpectWindowShows(*window, kGameOverCaption, 370, 300, kGameOverPictures);
  // Row 220 is the one overlap: the Retry label and the S key legend lie on top there.
  const PixelBuffer retry = DecodeBmp(EmbeddedAsset("form2_image3.bmp"));
  const PixelBuffer sKey = DecodeBmp(EmbeddedAsset("form2_image5.bmp"));
  // Row 220 is row 0 of both pictures, so frame index 220 * 370 + left + x is compared with
  // picture pixel x, left being 100 for the label and 197 for the legend.
  for (int x = 0; x < retry.width; ++x) EXPECT_EQ(window->lastFrame->pixels[220 * 370 + 100 + x], retry.pixels[x]);
  for (int x = 0; x < sKey.width; ++x) EXPECT_EQ(window->lastFrame->pixels[220 * 370 + 197 + x], sKey.pixels[x]);
  EXPECT_EQ(game.backend.ActiveWindow(), window->id);
  // Where they meet both pictures are black, so the stacking shows only in the description.
  std::vector<std::string> order;
  // The description's order should match kGameOverPictures, which is also listed top first.
  for (const ImageControl& image : game.program.form2.Description().images) order.push_back(image.name);
  EXPECT_EQ(order, (std::vector<std::string>{"Image6", "Image5", "Image4", "Image3", "Image2", "Image1"}));
}

// One retry case: the name shown in test output and the modifier flags sent with the S key.
struct RetryKey {
  const char* name;
  int shift;
};
// Printed in the test list: the key, not its bytes, which change from build to build.
void PrintTo(const RetryKey& key, std::ostream* out) { *out << key.name << " (shift " << key.shift << ")"; }

class GameOverRetry : public ::testing::TestWithParam<RetryKey> {};

TEST_P(GameOverRetry, ShowsTheTitleInTheGameOverModeThenCloses) {
  HeadlessProgram game;
  LoseQuickly(game);
  // Only log entries from the retry onward are examined, so the earlier opens and closes of the
  // game are ignored.
  const std::size_t logBefore = game.backend.Log().size();
  const std::uint32_t now = game.backend.Ticks();
  // The key lands 10 ms after the current tick count, and the 100 ms run covers it; RunFor is
  // expected to return true here, while the Q test below expects false once the program has ended.
  game.backend.ScriptKeyDown(now + 10, kKeyS, GetParam().shift);
  ASSERT_TRUE(game.RunFor(100));

  const std::vector<std::string> log(game.backend.Log().begin() + static_cast<std::ptrdiff_t>(logBefore),
                                     game.backend.Log().end());
  ASSERT_FALSE(log.empty());
  // The title window opens before anything else happens, and the game-over window is the last and
  // only window to close.
  EXPECT_EQ(log.front(), "open " + kMainCaption + " 500x330");
  EXPECT_EQ(log.back(), "close " + kGameOverCaption);
  EXPECT_EQ(std::count(log.begin(), log.end(), "close " + kGameOverCaption), 1);

  const auto* main = game.backend.FindWindow(kMainCaption);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->open);
  EXPECT_FALSE(IsOpen(game, kGameOverCaption));
  EXPECT_EQ(game.backend.ActiveWindow(), main->id);
  ExpectWindowShows(*main, kMainCaption, 500, 330, kTitlePictures);
  // GameMode stays at 2 and Timer1 stays off, so the title is shown in the game-over mode with no
  // play running.
  EXPECT_EQ(game.Main().GameMode, 2);
  EXPECT_FALSE(game.Main().Timer1.Enabled());
  EXPECT_FALSE(game.app.Ended());
}

// The name lambda turns each case into the test names S, ShiftS and CtrlS.
INSTANTIATE_TEST_SUITE_P(SAndItsModifiers, GameOverRetry,
                         ::testing::Values(RetryKey{"S", 0}, RetryKey{"ShiftS", kShift}, RetryKey{"CtrlS", kCtrl}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GameOverWindow, QEndsTheProgramAtOnce) {
  for (int shift : {0, kShift}) {
    // SCOPED_TRACE tags each failure with the shift value of the pass that produced it.
    SCOPED_TRACE(shift);
    HeadlessProgram game;
    LoseQuickly(game);
    // The trace count is taken before the key so the test can show that the Q path makes no
    // further sound or music calls.
    const std::size_t traces = game.Traces().size();
    const std::size_t logBefore = game.backend.Log().size();
    game.backend.ScriptKeyDown(game.backend.Ticks() + 10, kKeyQ, shift);
    EXPECT_FALSE(game.RunFor(100));
    EXPECT_TRUE(game.app.Ended());
    EXPECT_EQ(game.app.ExitStatus(), 0);
    EXPECT_EQ(game.Traces().size(), traces);  // nothing closed the music again
    const std::vector<std::string> after(game.backend.Log().begin() + static_cast<std::ptrdiff_t>(logBefore),
                                         game.backend.Log().end());
    // The only new log entry is the game-over window closing, so no title window is opened on the
    // way out.
    EXPECT_EQ(after, std::vector<std::string>{"close " + kGameOverCaption});
  }
}

// Each key is pressed and released in turn, and after each one the window, its focus, the log, the
// traces and GameMode must all be unchanged.
TEST(GameOverWindow, EveryOtherKeyDoesNothing) {
  HeadlessProgram game;
  LoseQuickly(game);
  const auto* window = game.backend.FindWindow(kGameOverCaption);
  ASSERT_NE(window, nullptr);
  const WindowId id = window->id;
  const std::size_t logBefore = game.backend.Log().size();
  const std::size_t traces = game.Traces().size();
  // F4 and F2 carry the codes of the small s and q; the rest are ordinary keys.
  const int keys[] = {kKeyF4, kKeyF2, 13, 32, 37, 39, 38, 40, 65, 82, 84, 80, 27};
  for (int key : keys) {
    SCOPED_TRACE(key);
    game.backend.ScriptKeyDown(game.backend.Ticks() + 5, key);
    game.backend.ScriptKeyUp(game.backend.Ticks() + 10, key);
    ASSERT_TRUE(game.RunFor(20));
    EXPECT_TRUE(IsOpen(game, kGameOverCaption));
    EXPECT_EQ(game.backend.FindWindow(kGameOverCaption)->id, id);
    EXPECT_EQ(game.backend.ActiveWindow(), id);
    // An unchanged log size means no window was opened, closed or activated by the key.
    EXPECT_EQ(game.backend.Log().size(), logBefore);
    EXPECT_EQ(game.Traces().size(), traces);
    EXPECT_EQ(game.Main().GameMode, 2);
  }
}

TEST(GameOverWindow, HeldSRetriesOnceAndItsRepeatsDoNothingInTheMainWindow) {
  HeadlessProgram game;
  LoseQuickly(game);
  const std::uint32_t now = game.backend.Ticks();
  // The hold begins 10 ms in and lasts 1500 ms, so the later repeats arrive after the retry has
  // already opened the main window.
  game.backend.ScriptKeyHold(now + 10, kKeyS, 1500);  // about 30 repeats after the first
  ASSERT_TRUE(game.RunFor(2000));
  // Two opens of the main window means one at game start and one from the retry, and the single
  // game-over open shows that the repeats started no new game.
  EXPECT_EQ(std::count(game.backend.Log().begin(), game.backend.Log().end(), "open " + kMainCaption + " 500x330"), 2);
  EXPECT_EQ(std::count(game.backend.Log().begin(), game.backend.Log().end(), "open " + kGameOverCaption + " 370x300"),
            1);
  EXPECT_TRUE(IsOpen(game, kMainCaption));
  EXPECT_FALSE(IsOpen(game, kGameOverCaption));
  EXPECT_EQ(game.Main().GameMode, 2);
  EXPECT_FALSE(game.Main().Timer1.Enabled());
  // An empty PlayerList confirms that the repeats left play unstarted.
  EXPECT_EQ(Length(game.Main().PlayerList), 0);
}

TEST(GameOverWindow, ClosedByTheUserEndsTheProgram) {
  HeadlessProgram game;
  LoseQuickly(game);
  game.backend.ScriptCloseRequest(game.backend.Ticks() + 10, kGameOverCaption);
  EXPECT_FALSE(game.RunFor(100));
  EXPECT_EQ(game.app.ExitStatus(), 0);
  // A user close of the game-over window ends with status 0 and leaves no window open.
  EXPECT_TRUE(game.backend.OpenWindows().empty());
}

TEST(GameOverWindow, RetryAfterTheSpriteSheetWentMissingShowsTheMessageAndEnds) {
  HeadlessProgram game;
  LoseQuickly(game);
  ASSERT_TRUE(IsOpen(game, kGameOverCaption));
  // Deleting the sprite sheet from the game's folder makes the retry's load fail.
  std::filesystem::remove(game.Folder() / "Picture.Bmp");
  const std::size_t logBefore = game.backend.Log().size();
  const std::size_t windowsBefore = game.backend.Windows().size();
  // Traces are cleared so the check at the end sees only the calls made by this retry.
  game.backend.Sound().ClearTraces();
  game.backend.ScriptKeyDown(game.backend.Ticks() + 10, kKeyS);
  EXPECT_FALSE(game.RunFor(100));
  EXPECT_TRUE(game.app.Ended());
  // The failing load ends the program, but not at once and with a nonzero status, unlike the Q
  // path.
  EXPECT_FALSE(game.app.EndedAtOnce());
  EXPECT_NE(game.app.ExitStatus(), 0);

  ASSERT_EQ(game.backend.MessageBoxes().size(), 1u);
  EXPECT_EQ(game.backend.MessageBoxes()[0].title, kMainCaption);
  EXPECT_EQ(game.backend.MessageBoxes()[0].text, "画像ﾌｧｲﾙが見つかりません");
  // The main window is built and closed again unseen; then the game-over window closes,
  // and with no window left the program ends.
  const std::vector<std::string> log(game.backend.Log().begin() + static_cast<std::ptrdiff_t>(logBefore),
                                     game.backend.Log().end());
  EXPECT_EQ(log, (std::vector<std::string>{"open " + kMainCaption + " 500x330", "close " + kMainCaption,
                                           "close " + kGameOverCaption}));
  // Exactly one new window record, the main window, is created, and none of the new records was
  // ever shown.
  ASSERT_EQ(game.backend.Windows().size(), windowsBefore + 1);
  for (std::size_t i = windowsBefore; i < game.backend.Windows().size(); ++i) {
    EXPECT_FALSE(game.backend.Windows()[i].shown);
  }
  EXPECT_TRUE(game.backend.OpenWindows().empty());
  // The main window's closing handler ran; the music had gone at the game over already.
  EXPECT_EQ(game.Traces(), std::vector<std::string>{"mciSendStringA close midifile -> 263"});
}

TEST(GameOverWindow, ASecondGameOverBuildsItAnew) {
  HeadlessProgram game;
  LoseQuickly(game);
  // A copy rather than a pointer keeps the first record's frame for the comparison after the
  // second game over.
  const auto first = *game.backend.FindWindow(kGameOverCaption);
  std::uint32_t t = game.backend.Ticks();
  // S retries from the game-over window, then Enter and space are pressed at 100 ms and 200 ms,
  // after which GameMode must be 1 before ArrangeLastHit sets up the next loss.
  game.backend.ScriptKeyTap(t + 10, kKeyS);
  game.backend.ScriptKeyTap(t + 100, 13);
  game.backend.ScriptKeyTap(t + 200, 32);
  game.app.RunUntil(t + 200 + kTick);
  ASSERT_EQ(game.Main().GameMode, 1);
  ArrangeLastHit(game.Main());
  ASSERT_TRUE(game.RunFor(kTick));

  const auto* second = game.backend.FindWindow(kGameOverCaption);
  ASSERT_NE(second, nullptr);
  // The second window gets a new id, and the first window's record stays closed.
  EXPECT_NE(second->id, first.id);
  for (const auto& record : game.backend.Windows()) {
    if (record.id == first.id) {
      EXPECT_FALSE(record.open);
    }
  }
  EXPECT_TRUE(second->open);
  ExpectWindowShows(*second, kGameOverCaption, 370, 300, kGameOverPictures);
  // The rebuilt window paints exactly the same pixels as the first one.
  EXPECT_EQ(second->lastFrame->pixels, first.lastFrame->pixels);
  EXPECT_EQ(game.Main().GameMode, 2);
}

// ---- Mission complete ----

// A game whose fifth level ends on its second tick: the mission's end starts on the third.
struct MissionEnd {
  // The program under test, owned by the fixture so each test gets a fresh game.
  HeadlessProgram game;
  std::uint32_t firstShow = 0;  // the tick that loads the window

  // Runs the cleared fifth level for one tick and expects FrameCount to read 1000001, so the
  // window loads on the following tick.
  MissionEnd() {
    StartGame(game);
    ArrangeFifthLevelCleared(game.Main());
    game.RunFor(kTick);
    EXPECT_EQ(game.Main().FrameCount, 1000001);
    firstShow = game.backend.Ticks() + kTick;
  }
  // Counts how many times the window's sound was played, according to the recorded traces.
  std::size_t Sounds() { return CountTrace(game, "sndPlaySoundA moudameda!.wav -> 1"); }
};

TEST(MissionCompleteWindow, ShowsItsPicturesAndPlaysItsSoundOnceThoughShown39Times) {
  MissionEnd end;
  HeadlessProgram& game = end.game;
  // One tick brings the run to firstShow, when the window loads.
  ASSERT_TRUE(game.RunFor(kTick));
  const auto* window = game.backend.FindWindow(kMissionCaption);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->openedAt, end.firstShow);
  ExpectWindowShows(*window, kMissionCaption, 500, 330, kMissionPictures);
  EXPECT_EQ(game.backend.ActiveWindow(), window->id);
  EXPECT_EQ(end.Sounds(), 1u);

  // The 38 further ticks give 39 activations in all, while the window is opened once and its sound
  // plays once.
  ASSERT_TRUE(game.RunFor(38 * kTick));
  EXPECT_EQ(std::count(game.backend.Log().begin(), game.backend.Log().end(), "activate " + kMissionCaption), 39);
  EXPECT_EQ(std::count(game.backend.Log().begin(), game.backend.Log().end(), "open " + kMissionCaption + " 500x330"),
            1);
  EXPECT_EQ(end.Sounds(), 1u);
  EXPECT_TRUE(IsOpen(game, kMainCaption));
  ASSERT_TRUE(game.RunFor(kTick));
  EXPECT_FALSE(IsOpen(game, kMainCaption));
  // The main window closes on the 40th tick, i.e. 39 ticks after firstShow, while the mission
  // window stays open.
  EXPECT_EQ(game.backend.FindWindow(kMainCaption)->closedAt, end.firstShow + 39 * kTick);
  EXPECT_TRUE(IsOpen(game, kMissionCaption));
}

TEST(MissionCompleteWindow, ItsTimerEndsTheProgram4000MsAfterItLoaded) {
  MissionEnd end;
  HeadlessProgram& game = end.game;
  // 3999 ms after the load the program is still running, and at exactly 4000 ms it ends with
  // status 0.
  game.app.RunUntil(end.firstShow + 3999);
  EXPECT_FALSE(game.app.Ended());
  EXPECT_TRUE(IsOpen(game, kMissionCaption));
  game.app.RunUntil(end.firstShow + 4000);
  EXPECT_TRUE(game.app.Ended());
  EXPECT_EQ(game.app.ExitStatus(), 0);
  EXPECT_EQ(game.backend.FindWindow(kMissionCaption)->closedAt, end.firstShow + 4000);
}

struct QuitKey {
  const char* name;
  int key;
  int shift;
  // Whether the key is expected to end the program, which is compared with app.Ended().
  bool ends;
};
void PrintTo(const QuitKey& key, std::ostream* out) {
  *out << key.name << " (key " << key.key << ", shift " << key.shift << (key.ends ? ", ends)" : ", stays)");
}

class MissionCompleteKey : public ::testing::TestWithParam<QuitKey> {};

TEST_P(MissionCompleteKey, OnlyQEndsTheProgramAtOnce) {
  MissionEnd end;
  HeadlessProgram& game = end.game;
  ASSERT_TRUE(game.RunFor(5 * kTick));
  const std::size_t traces = game.Traces().size();
  const std::uint32_t at = game.backend.Ticks() + 10;
  game.backend.ScriptKeyDown(at, GetParam().key, GetParam().shift);
  // Running only 1 ms past the key keeps the window's timer from ending the program, so any end
  // seen here comes from the key.
  game.app.RunUntil(at + 1);
  EXPECT_EQ(game.app.Ended(), GetParam().ends);
  if (GetParam().ends) {
    EXPECT_EQ(game.app.ExitStatus(), 0);
    EXPECT_EQ(game.Traces().size(), traces);  // no closing handler ran
    // On Q the main window is closed at the key's own time.
    EXPECT_EQ(game.backend.FindWindow(kMainCaption)->closedAt, at);
  } else {
    EXPECT_TRUE(IsOpen(game, kMissionCaption));
    EXPECT_TRUE(IsOpen(game, kMainCaption));
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, MissionCompleteKey,
                         ::testing::Values(QuitKey{"Q", kKeyQ, 0, true}, QuitKey{"ShiftQ", kKeyQ, kShift, true},
                                           QuitKey{"F2", kKeyF2, 0, false}, QuitKey{"S", kKeyS, 0, false},
                                           QuitKey{"Enter", 13, 0, false}, QuitKey{"Z", 90, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MissionCompleteWindow, ClosedByTheUserDuringTheMissionsEndLoadsAgain) {
  MissionEnd end;
  HeadlessProgram& game = end.game;
  ASSERT_TRUE(game.RunFor(10 * kTick));
  // The close request arrives 20 ms after the tenth activation, and the window stays closed until
  // the next tick loads it again and replays its sound.
  const std::uint32_t closeAt = end.firstShow + 9 * kTick + 20;
  game.backend.ScriptCloseRequest(closeAt, kMissionCaption);
  game.app.RunUntil(closeAt + 1);
  EXPECT_FALSE(IsOpen(game, kMissionCaption));
  game.app.RunUntil(end.firstShow + 10 * kTick);
  ASSERT_TRUE(IsOpen(game, kMissionCaption));
  const std::uint32_t reloaded = game.backend.FindWindow(kMissionCaption)->openedAt;
  EXPECT_EQ(reloaded, end.firstShow + 10 * kTick);
  EXPECT_EQ(end.Sounds(), 2u);

  // The first load's 4000 ms pass without an end; the second load's end the program.
  game.app.RunUntil(end.firstShow + 4000 + kTick);
  EXPECT_FALSE(game.app.Ended());
  game.app.RunUntil(reloaded + 3999);
  EXPECT_FALSE(game.app.Ended());
  game.app.RunUntil(reloaded + 4000);
  EXPECT_TRUE(game.app.Ended());
  EXPECT_EQ(end.Sounds(), 2u);
}

TEST(MissionCompleteWindow, ClosedByTheUserAfterTheMainWindowEndsTheProgram) {
  MissionEnd end;
  HeadlessProgram& game = end.game;
  // At firstShow + 39 * kTick the main window is already closed, so closing the mission window
  // leaves nothing open and the program ends with only one sound played.
  game.app.RunUntil(end.firstShow + 39 * kTick);
  ASSERT_FALSE(IsOpen(game, kMainCaption));
  game.backend.ScriptCloseRequest(end.firstShow + 39 * kTick + 100, kMissionCaption);
  game.app.RunUntil(end.firstShow + 39 * kTick + 100);
  EXPECT_TRUE(game.app.Ended());
  EXPECT_EQ(game.app.ExitStatus(), 0);
  EXPECT_EQ(end.Sounds(), 1u);
}

}  // namespace
