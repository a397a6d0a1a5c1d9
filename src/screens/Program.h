#pragma once
// The program's three windows, one instance each for the whole run.
#include "game/Form1.h"
#include "screens/Form2.h"
#include "screens/Form3.h"

struct Program {
  Form3 form3;
  Form2 form2{form1};  // bound now, used only once the main window exists
  Form1 form1{form2, form3};
};
