// One game tick at a heavy load: 130 small enemies, a boss, 40 shots of each side, the
// score line and the level banner; and, to measure it by, the least any tick does: clear
// the back buffer and copy it to the window. Run from the build folder, beside the data
// files.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/headless/HeadlessBackend.h"
#include "screens/Program.h"

namespace {

void Load(Form1& f) {
  f.ShotList->Pointer = nullptr;
  f.EnemyList->Pointer = nullptr;
  f.EnemyShotList->Pointer = nullptr;
  // Away from the player at (0, 200), so the player lives through every tick.
  for (int i = 0; i < 130; ++i) {
    f.EnemyList->Make(static_cast<Integer>((i % 2) * 32), static_cast<Integer>(120 + (i * 37) % 370),
                      static_cast<Integer>((i * 53) % 290));
  }
  f.EnemyList->Make(224, 404, 0);
  for (int i = 0; i < 40; ++i) {
    f.ShotList->Make(96, static_cast<Integer>(40 + i * 10), static_cast<Integer>((i * 71) % 300));
    f.EnemyShotList->Make(112, static_cast<Integer>(120 + i * 9), static_cast<Integer>((i * 29) % 120));
  }
  f.PlayerList->Pointer->HP = 20;
  f.Level = 1;
  f.Score = 0;
  f.FrameCount = 5;  // the banner shows
}

void BM_TickAtHeavyLoad(benchmark::State& state) {
  const std::filesystem::path startFolder = std::filesystem::current_path();
  HeadlessBackend backend;
  Application app(backend, "Kestrova Version 2.1", ExecutableFolder());
  Program program;
  backend.ScriptKeyTap(0, 32);
  app.Start(program.form1);
  app.RunUntil(0);
  Form1& f = program.form1;
  for (auto _ : state) {
    state.PauseTiming();
    Load(f);
    backend.Sound().ClearTraces();
    backend.Sound().ClearCalls();
    state.ResumeTiming();
    f.Timer1_Timer();
  }
  std::filesystem::current_path(startFolder);
}
BENCHMARK(BM_TickAtHeavyLoad)->Unit(benchmark::kMicrosecond);

void BM_ClearAndCopyFrame(benchmark::State& state) {
  gdi::WindowFramebuffer window{{500, 330, std::vector<std::uint32_t>(500 * 330)}};
  const HDC windowDC = gdi::CreateWindowDC(&window);
  const HDC backDC = CreateCompatibleDC(windowDC);
  const HBITMAP back = CreateCompatibleBitmap(windowDC, 500, 330);
  const HGDIOBJ stock = SelectObject(backDC, back);
  // Black and white in turn: a frame that changes all over, so that every clear and copy
  // goes over the whole frame.
  std::uint32_t fill = 0x00000042;
  for (auto _ : state) {
    fill ^= 0x00000042 ^ 0x00FF0062;
    PatBlt(backDC, 0, 0, 500, 330, fill);
    BitBlt(windowDC, 0, 0, 500, 330, backDC, 0, 0, SRCCOPY);
    benchmark::DoNotOptimize(window.pixels.pixels.data());
    benchmark::ClobberMemory();
  }
  SelectObject(backDC, stock);
  DeleteObject(back);
  DeleteDC(backDC);
  gdi::ReleaseWindowDC(windowDC);
}
BENCHMARK(BM_ClearAndCopyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
