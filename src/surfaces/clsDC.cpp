#include "surfaces/clsDC.h"

#include <utility>

clsDC::clsDC() { Class_Initialize(); }

clsDC::~clsDC() { Class_Terminate(); }

void clsDC::SetHandle(HBITMAP Handle) { Hold(Handle, nullptr); }

void clsDC::SetHandle(const PictureRef& Picture) {
  Hold(Picture != nullptr ? Picture->Handle() : 0, Picture);
}

void clsDC::Class_Initialize() { DC = CreateCompatibleDC(0); }

void clsDC::Class_Terminate() {
  SelectObject(DC, OldObject);
  if (HeldPicture != nullptr) {
    HeldPicture.reset();  // the picture deletes its own bitmap once nobody holds it
  } else {
    DeleteObject(BitmapHandle);
  }
  DeleteDC(DC);
}

void clsDC::Hold(HBITMAP Handle, PictureRef Picture) {
  const HBITMAP replaced = std::exchange(BitmapHandle, Handle);
  const PictureRef replacedPicture = std::exchange(HeldPicture, std::move(Picture));
  const HGDIOBJ displaced = SelectObject(DC, Handle);
  if (OldObject == 0) OldObject = displaced;
  // A failed selection leaves the replaced bitmap in DC: take it out before it goes.
  if (displaced == 0) SelectObject(DC, OldObject);
  if (replaced != Handle && replacedPicture == nullptr) DeleteObject(replaced);
  // replacedPicture, if any, is let go here, its bitmap no longer selected.
}
