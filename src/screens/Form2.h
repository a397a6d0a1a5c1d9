#pragma once
// The game-over window: S retries, Q quits.
#include "platform/forms/Forms.h"

class Form2 : public Form {
 public:
  explicit Form2(Form& mainWindow);
  void Form_KeyDown(Integer& KeyCode, Integer& Shift) override;

 private:
  Form& Form1;
};

FormDescription Form2Description();
