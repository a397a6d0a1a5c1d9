#pragma once
// An off-screen drawing surface: a memory device context with one bitmap selected into it.
// The game draws into it and copies out of it through DC.
//
// Who deletes what:
// - SetHandle(HBITMAP): the bitmap passes into the surface's keeping (the back buffer). The
//   surface deletes it when a later SetHandle replaces it or when the surface is released,
//   each time after the bitmap is out of DC. The caller never deletes it.
// - SetHandle(PictureRef): a picture's bitmap (the sprite sheet) stays the picture's: only
//   the picture deletes it, when its last holder lets go. The surface holds the picture while
//   the bitmap is selected, so the bitmap cannot go while it is selected. Never hand a
//   picture's Handle() to SetHandle(HBITMAP): the bitmap would then have two owners.
// - A second SetHandle selects the new bitmap first, which takes the old one out of DC, and
//   only then deletes the old bitmap (or lets go of the old picture). OldObject keeps naming
//   the object the very first bitmap displaced (DC's own 1x1 bitmap), so the release always
//   selects that back.
//
// Reloading the sprite sheet is therefore safe in the natural order:
//   SpritePicture = LoadPicture("Picture.Bmp");  // the old picture lives on in SpriteDC
//   SpriteDC->SetHandle(SpritePicture);          // new one selected, old picture let go
#include "platform/gdi/Gdi.h"
#include "platform/forms/Picture.h"

class clsDC {
 public:
  clsDC();
  ~clsDC();
  clsDC(const clsDC&) = delete;
  clsDC& operator=(const clsDC&) = delete;

  // The memory device context; written only by Class_Initialize.
  HDC DC = 0;

  void SetHandle(HBITMAP Handle);
  void SetHandle(const PictureRef& Picture);

 private:
  HBITMAP BitmapHandle = 0;
  HGDIOBJ OldObject = 0;
  PictureRef HeldPicture;  // the picture whose bitmap BitmapHandle is, if it is one

  void Class_Initialize();
  void Class_Terminate();
  void Hold(HBITMAP Handle, PictureRef Picture);
};
