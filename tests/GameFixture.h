#pragma once
// A bare main window with its two surfaces ready, for testing the game's procedures
// without running the program.
#include <memory>
#include <string>
#include <vector>

#include "game/Form1.h"

inline std::string SourceAsset(const std::string& name) {
  return std::string(KESTROVA_SOURCE_DIR) + "/assets/" + name;
}

struct BareMainWindow {
  Form gameOver{FormDescription{}};
  Form missionComplete{FormDescription{}};
  Form1 form{gameOver, missionComplete};

  BareMainWindow() {
    ResetRnd();
    form.SpritePicture = LoadPicture(SourceAsset("Picture.Bmp"));
    form.SpriteDC = std::make_shared<clsDC>();
    form.SpriteDC->SetHandle(form.SpritePicture);
    form.BackDC = std::make_shared<clsDC>();
    form.BackDC->SetHandle(CreateCompatibleBitmap(form.BackDC->DC, 500, 330));
    PatBlt(form.BackDC->DC, 0, 0, 500, 330, 1);
  }

  // The entity just made at the front of the list.
  static Char& Add(const CharRef& head, Integer kind, Integer x, Integer y) {
    head->Make(kind, x, y);
    return *head->Pointer;
  }

  static std::vector<const Char*> Entities(const CharRef& head) {
    std::vector<const Char*> out;
    for (const Char* c = head->Pointer.get(); c != nullptr; c = c->Pointer.get()) out.push_back(c);
    return out;
  }

  const PixelBuffer& Back() const {
    return *gdi::BitmapPixels(gdi::SelectedBitmap(form.BackDC->DC));
  }
};

// Makes the next tick the game's last: the player has no armour left and a small enemy
// comes in right onto it.
inline void ArrangeLastHit(Form1& form) {
  Char& player = *form.PlayerList->Pointer;
  player.HP = 0;
  form.EnemyList->Make(0, Add<Integer>(player.x, 7), player.y);
}
