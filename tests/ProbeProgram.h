#pragma once
// The program with a main window and a game-over window that note, when their closing and
// load handlers run, what has happened so far: the last sound call and which windows are
// open. That shows the order of steps that sound calls and window changes interleave.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/HeadlessBackend.h"
#include "screens/Program.h"

class ProbeProgram {
 public:
  ProbeProgram() : app(backend, "Kestrova Version 2.1", std::string(KESTROVA_SOURCE_DIR) + "/assets") {}
  ~ProbeProgram() {
    std::error_code ec;
    std::filesystem::current_path(startFolder_, ec);
  }
  ProbeProgram(const ProbeProgram&) = delete;
  ProbeProgram& operator=(const ProbeProgram&) = delete;

  std::string Moment(const std::string& what) {
    const auto& traces = backend.Sound().Traces();
    return what + ": last sound " + (traces.empty() ? "none" : traces.back()) + "; main " +
           (main.Loaded() ? "open" : "closed") + ", timer " + (main.Timer1.Enabled() ? "on" : "off") +
           ", mode " + std::to_string(main.GameMode) + "; game over window " +
           (gameOver.Loaded() ? "open" : "closed");
  }

  struct ProbeGameOver : Form2 {
    ProbeProgram& p;
    ProbeGameOver(ProbeProgram& program, Form& mainWindow) : Form2(mainWindow), p(program) {}
    void Form_Load() override { p.journal.push_back(p.Moment("game over window loads")); }
  };
  struct ProbeMain : Form1 {
    ProbeProgram& p;
    ProbeMain(ProbeProgram& program, Form& over, Form& complete) : Form1(over, complete), p(program) {}
    void Form_QueryUnload(Integer& Cancel, Integer& UnloadMode) override {
      Form1::Form_QueryUnload(Cancel, UnloadMode);
      p.journal.push_back(p.Moment("main window closing"));
    }
  };

  // Starts a game with a key on the title screen, at the start of the clock.
  void StartGame() {
    backend.ScriptKeyTap(0, 32);
    app.Start(main);
    app.RunUntil(0);
  }

  std::filesystem::path startFolder_ = std::filesystem::current_path();
  HeadlessBackend backend;
  Application app;
  std::vector<std::string> journal;
  Form3 missionComplete;
  ProbeGameOver gameOver{*this, main};
  ProbeMain main{*this, gameOver, missionComplete};
};
