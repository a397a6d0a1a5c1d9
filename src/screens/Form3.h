#pragma once
// The mission-complete window: ends the program on Q or four seconds after it loads.
#include "platform/forms/Forms.h"

class Form3 : public Form {
 public:
  Form3();
  void Form_Load() override;
  void Form_KeyDown(Integer& KeyCode, Integer& Shift) override;
  void Timer1_Timer() override;
};

FormDescription Form3Description();
