#pragma once
// The main window: start-up and title screen, keys and game modes, the game tick with
// its list passes and level schedule, sound and music.
#include <cstdint>
#include <memory>
#include <string>

#include "entities/Char.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Picture.h"
#include "surfaces/clsDC.h"

class Form1 : public Form {
 public:
  // The two result windows this one shows.
  Form1(Form& gameOverWindow, Form& missionCompleteWindow);

  void Form_Load() override;
  void Form_KeyDown(Integer& KeyCode, Integer& Shift) override;
  void Form_QueryUnload(Integer& Cancel, Integer& UnloadMode) override;
  void Timer1_Timer() override;

  // One walk over a list: cull, move, draw, and collide with the targets' list.
  void UpdateChars(const CharRef& head, const CharRef& targets);
  static bool IsListEnd(const CharRef& node);
  bool IsKeyDown(int key);
  void PutText(Integer x, Integer y, const std::string& text);

  // The main window state: it outlives the window, so a reloaded window finds it as it was.
  PictureRef SpritePicture;
  std::shared_ptr<clsDC> SpriteDC;
  std::shared_ptr<clsDC> BackDC;
  CharRef PlayerList = std::make_shared<Char>();
  CharRef ShotList = std::make_shared<Char>();
  CharRef EnemyList = std::make_shared<Char>();
  CharRef EnemyShotList = std::make_shared<Char>();
  CharRef Player;
  Long FrameCount = 0;
  Byte GameMode = 0;
  Integer Score = 0;
  Byte Level = 0;
  std::uint32_t LastShotTime = 0;

 private:
  void CloseMusic();
  void MoveByKind(Char& current);
  void ScanTargets(const CharRef& previous, const CharRef& current, const CharRef& targets);
  // Returns true on the tick that closes this window: the tick then ends at once.
  bool RunLevelSchedule();

  Form& Form2;
  Form& Form3;
};

// The form description of the main window.
FormDescription Form1Description();
