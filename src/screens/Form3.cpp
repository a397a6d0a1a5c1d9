/*
 * Describes the black 500 by 330 mission-complete window with two pictures and a 4000 ms timer
 * that runs from the start.
 */
#include "screens/Form3.h"

#include "platform/sound/Sound.h"

FormDescription Form3Description() {
  return {
      .caption = "Mission Completed！",
      .clientWidth = 500,
      .clientHeight = 330,
      .backColor = 0x000000,
      .hasTimer = true,
      .timerInterval = 4000,
      .timerEnabled = true,
      .images =
          {
              {"Image2", "form3_image2.bmp", 16, 20},
              {"Image1", "form3_image1.bmp", 31, 83},
          },
  };
}

Form3::Form3() : Form(Form3Description()) {}

// sndPlaySoundA plays in the background whatever the flags are.
void Form3::Form_Load() { sndPlaySoundA("moudameda!.wav", SND_ASYNC); }

void Form3::Form_KeyDown(Integer& KeyCode, Integer& Shift) {
  (void)Shift;
  if (KeyChar(KeyCode) == "Q") End();
}

void Form3::Timer1_Timer() { End(); }
