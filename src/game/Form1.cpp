#include "game/Form1.h"

#include "platform/sound/Sound.h"

FormDescription Form1Description() {
  return {
      .caption = "Kestrova Version 2.1",
      .clientWidth = 500,
      .clientHeight = 330,
      .backColor = 0x000000,
      .hasTimer = true,
      .timerInterval = 50,
      .timerEnabled = false,
      .images =
          {
              // Earlier controls lie on top: the title banner covers the strip's corner.
              {"Image3", "form1_image3.bmp", 65, 24},
              {"Image1", "form1_image1.bmp", 0, 0},
              {"Image4", "form1_image4.bmp", 80, 88},
              {"Image2", "form1_image2.bmp", 22, 275},
          },
  };
}

Form1::Form1(Form& gameOverWindow, Form& missionCompleteWindow)
    : Form(Form1Description()), Form2(gameOverWindow), Form3(missionCompleteWindow) {}

void Form1::Form_Load() {
  ChDrive(AppPath());
  ChDir(AppPath());
  if (!Dir("Picture.Bmp", 0).empty()) {
    SpritePicture = LoadPicture("Picture.Bmp");
    if (!SpriteDC) SpriteDC = std::make_shared<clsDC>();
    // The surface holds the picture while its bitmap is selected; the picture alone
    // deletes it.
    SpriteDC->SetHandle(SpritePicture);

    const HDC windowDC = hDC();
    if (!BackDC) BackDC = std::make_shared<clsDC>();
    BackDC->SetHandle(CreateCompatibleBitmap(windowDC, 500, 330));
    SetBkMode(BackDC->DC, TRANSPARENT);
    SetTextColor(BackDC->DC, 0xFFFFFF);
    Show();
  } else {
    // A program that could not start must not report success to its shell.
    ReportMissingFile("Picture.Bmp");
    MsgBox("画像ﾌｧｲﾙが見つかりません");
    Close();
  }
}

void Form1::Form_QueryUnload(Integer& Cancel, Integer& UnloadMode) {
  (void)Cancel, (void)UnloadMode;
  CloseMusic();
}

void Form1::CloseMusic() {
  char empty[1] = {0};
  mciSendStringA("close midifile", empty, 0, 0);
}
