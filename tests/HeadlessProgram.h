#pragma once
// The whole program on the headless backend, in a folder of its own that holds the data
// files, so a test can play it from the first key to either result window.
#include <filesystem>
#include <string>
#include <vector>

#include "TestProcess.h"
#include "platform/headless/HeadlessBackend.h"
#include "screens/Program.h"

class HeadlessProgram {
 public:
  static std::vector<std::string> AllDataFiles() {
    return {"Picture.Bmp", "ite.wav", "vornel.wav", "moudameda!.wav", "Music.mid"};
  }

  explicit HeadlessProgram(const std::vector<std::string>& dataFiles = AllDataFiles(),
                           std::uint32_t startTicks = 1000)
      : folder_(MakeFolder(dataFiles)),
        backend(startTicks),
        app(backend, "Kestrova Version 2.1", folder_.string()) {}

  ~HeadlessProgram() {
    std::error_code ec;
    std::filesystem::current_path(startFolder_, ec);
    std::filesystem::remove_all(folder_, ec);
  }

  HeadlessProgram(const HeadlessProgram&) = delete;
  HeadlessProgram& operator=(const HeadlessProgram&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  Form1& Main() { return program.form1; }
  void Start() { app.Start(program.form1); }
  // Runs to the given time after the start of the clock; false once the program ended.
  bool RunFor(std::uint32_t ms) { return app.RunUntil(backend.Ticks() + ms); }
  const std::vector<std::string>& Traces() { return backend.Sound().Traces(); }
  // How many of the traces so far begin with this text.
  std::size_t CountTraces(const std::string& start) {
    std::size_t n = 0;
    for (const std::string& t : Traces()) n += t.rfind(start, 0) == 0 ? 1 : 0;
    return n;
  }
  // Runs one 50 ms tick of a game started on the 50 ms grid of the clock.
  bool Tick() { return RunFor(50); }

 private:
  static std::filesystem::path MakeFolder(const std::vector<std::string>& dataFiles) {
    std::string pattern = (testsupport::ProcessFolder() / "program-XXXXXX").string();
    const std::filesystem::path folder = mkdtemp(pattern.data());
    for (const std::string& name : dataFiles) {
      std::filesystem::copy_file(std::string(KESTROVA_SOURCE_DIR) + "/assets/" + name, folder / name);
    }
    return folder;
  }

  std::filesystem::path startFolder_ = std::filesystem::current_path();
  std::filesystem::path folder_;

 public:
  HeadlessBackend backend;
  Application app;
  // Shared, so that a test can let go of it as the real program does.
  std::shared_ptr<Program> programState = std::make_shared<Program>();
  Program& program = *programState;
};
