#pragma once
// A bare main window with its two surfaces ready, for testing the game's procedures
// without running the program.
#include <memory>
#include <string>
#include <vector>

#include "game/Form1.h"
#include "platform/runtime/CodePage.h"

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

// Positions the generator so that its next number is `draw`, a multiple of 2^-24 as all of
// its numbers are.
inline void NextDrawWillBe(double draw) {
  ResetRnd();
  std::uint64_t before = 0;
  while (static_cast<double>(Rnd()) != draw) before = RndDrawCount();
  ResetRnd();
  while (RndDrawCount() < before) Rnd();
}

// Makes the next tick the game's last: the player has no armour left and a small enemy
// comes in right onto it.
inline void ArrangeLastHit(Form1& form) {
  Char& player = *form.PlayerList->Pointer;
  player.HP = 0;
  form.EnemyList->Make(0, Add<Integer>(player.x, 7), player.y);
}

// A text as TextOutA draws it alone on a black 500 x 330 buffer, white on transparent.
inline PixelBuffer TextOnBlack(int x, int y, const std::string& text) {
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, 500, 330);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, 500, 330, 1);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0xFFFFFF);
  const std::string bytes = ToAnsiCodePage(text);
  TextOutA(dc, x, y, bytes.data(), static_cast<int>(bytes.size()));
  PixelBuffer pixels = *gdi::BitmapPixels(bitmap);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// The pixels of a rectangle of a frame, row by row.
inline std::vector<std::uint32_t> Region(const PixelBuffer& frame, int left, int top, int width, int height) {
  std::vector<std::uint32_t> out;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) out.push_back(frame.At(x, y));
  }
  return out;
}
