#include "screens/Form2.h"

FormDescription Form2Description() {
  return {
      .caption = "GameOver",
      .clientWidth = 370,
      .clientHeight = 300,
      .backColor = 0x000000,
      .images =
          {
              {"Image6", "form2_image6.bmp", 194, 260},
              {"Image5", "form2_image5.bmp", 197, 220},
              {"Image4", "form2_image4.bmp", 112, 260},
              {"Image3", "form2_image3.bmp", 100, 220},
              {"Image2", "form2_image2.bmp", 14, 75},
              {"Image1", "form2_image1.bmp", 22, 10},
          },
  };
}

Form2::Form2(Form& mainWindow) : Form(Form2Description()), Form1(mainWindow) {}

void Form2::Form_KeyDown(Integer& KeyCode, Integer& Shift) {
  (void)Shift;
  if (KeyChar(KeyCode) == "S") {
    // The main window comes up before this one goes, so it takes the keys from here on.
    Form1.Show();
    Close();
  }
  if (KeyChar(KeyCode) == "Q") End();
}
