#include <cstdio>

int main() {
  std::puts("Kestrova Version 2.1: the game is still being assembled.");
  return 0;
}
