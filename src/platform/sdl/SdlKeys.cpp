#include "platform/sdl/SdlKeys.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

namespace {

// Runs of SDL key codes that map onto runs of virtual-key codes.
struct KeyRun {
  SDL_Keycode first;
  SDL_Keycode last;
  int virtualKey;  // of `first`
};

constexpr KeyRun kKeyRuns[] = {
    {SDLK_BACKSPACE, SDLK_BACKSPACE, 8},
    {SDLK_TAB, SDLK_TAB, 9},
    {SDLK_RETURN, SDLK_RETURN, 13},
    {SDLK_KP_ENTER, SDLK_KP_ENTER, 13},
    {SDLK_LSHIFT, SDLK_LSHIFT, 16},
    {SDLK_RSHIFT, SDLK_RSHIFT, 16},
    {SDLK_LCTRL, SDLK_LCTRL, 17},
    {SDLK_RCTRL, SDLK_RCTRL, 17},
    {SDLK_LALT, SDLK_LALT, 18},
    {SDLK_RALT, SDLK_RALT, 18},
    {SDLK_PAUSE, SDLK_PAUSE, 19},
    {SDLK_CAPSLOCK, SDLK_CAPSLOCK, 20},
    {SDLK_ESCAPE, SDLK_ESCAPE, 27},
    {SDLK_SPACE, SDLK_SPACE, 32},
    {SDLK_PAGEUP, SDLK_PAGEUP, 33},
    {SDLK_PAGEDOWN, SDLK_PAGEDOWN, 34},
    {SDLK_END, SDLK_END, 35},
    {SDLK_HOME, SDLK_HOME, 36},
    {SDLK_LEFT, SDLK_LEFT, 37},
    {SDLK_UP, SDLK_UP, 38},
    {SDLK_RIGHT, SDLK_RIGHT, 39},
    {SDLK_DOWN, SDLK_DOWN, 40},
    {SDLK_PRINTSCREEN, SDLK_PRINTSCREEN, 44},
    {SDLK_INSERT, SDLK_INSERT, 45},
    {SDLK_DELETE, SDLK_DELETE, 46},
    {SDLK_0, SDLK_9, 48},
    {SDLK_a, SDLK_z, 65},
    {SDLK_LGUI, SDLK_LGUI, 91},
    {SDLK_RGUI, SDLK_RGUI, 92},
    {SDLK_APPLICATION, SDLK_APPLICATION, 93},
    {SDLK_KP_0, SDLK_KP_0, 96},
    {SDLK_KP_1, SDLK_KP_9, 97},
    {SDLK_KP_MULTIPLY, SDLK_KP_MULTIPLY, 106},
    {SDLK_KP_PLUS, SDLK_KP_PLUS, 107},
    {SDLK_KP_MINUS, SDLK_KP_MINUS, 109},
    {SDLK_KP_PERIOD, SDLK_KP_PERIOD, 110},
    {SDLK_KP_DIVIDE, SDLK_KP_DIVIDE, 111},
    {SDLK_F1, SDLK_F12, 112},
    {SDLK_F13, SDLK_F24, 124},
    {SDLK_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 144},
    {SDLK_SCROLLLOCK, SDLK_SCROLLLOCK, 145},
    {SDLK_SEMICOLON, SDLK_SEMICOLON, 186},
    {SDLK_EQUALS, SDLK_EQUALS, 187},
    {SDLK_COMMA, SDLK_COMMA, 188},
    {SDLK_MINUS, SDLK_MINUS, 189},
    {SDLK_PERIOD, SDLK_PERIOD, 190},
    {SDLK_SLASH, SDLK_SLASH, 191},
    {SDLK_BACKQUOTE, SDLK_BACKQUOTE, 192},
    {SDLK_LEFTBRACKET, SDLK_LEFTBRACKET, 219},
    {SDLK_BACKSLASH, SDLK_BACKSLASH, 220},
    {SDLK_RIGHTBRACKET, SDLK_RIGHTBRACKET, 221},
    {SDLK_QUOTE, SDLK_QUOTE, 222},
};

// With Num Lock off the keypad is a second cursor block: 1 End, 2 Down, ... 9 Page Up.
constexpr int kKeypadCursorKeys[] = {35, 40, 34, 37, 12, 39, 36, 38, 33};
constexpr int kVirtualInsert = 45;
constexpr int kVirtualDelete = 46;

// Other keys without a virtual-key code (accented letters off the letter and digit keys, most
// punctuation of other layouts, the Japanese input keys) get 256 + their scancode.
// Virtual-key codes stop at 255, so these never meet a letter (65-90) or a code the game
// compares (13, 37-40, 81, 83, 90); scancodes stay below 512, so they fit the 16-bit key
// code; and being no single-byte character, they have no key character: they match no letter.
constexpr int kPlaceCodeBase = 256;
static_assert(kPlaceCodeBase + SDL_NUM_SCANCODES - 1 <= 32767);

}  // namespace

int VirtualKeyFromSdl(int sdlKeycode) {
  for (const KeyRun& run : kKeyRuns) {
    if (sdlKeycode >= run.first && sdlKeycode <= run.last) return run.virtualKey + (sdlKeycode - run.first);
  }
  return 0;
}

int KeyCodeFromSdl(int sdlKeycode, int sdlScancode, bool numLock) {
  if (!numLock) {
    if (sdlKeycode >= SDLK_KP_1 && sdlKeycode <= SDLK_KP_9) return kKeypadCursorKeys[sdlKeycode - SDLK_KP_1];
    if (sdlKeycode == SDLK_KP_0) return kVirtualInsert;
    if (sdlKeycode == SDLK_KP_PERIOD) return kVirtualDelete;
  }
  const int virtualKey = VirtualKeyFromSdl(sdlKeycode);
  if (virtualKey != 0) return virtualKey;
  // A letter or digit key whose character is no ASCII one (Cyrillic, Greek, the accented
  // digit row of French) keeps the code of its letter or digit: Z fires and Q quits on
  // every layout.
  const bool character = sdlKeycode >= 0x80 && (sdlKeycode & SDLK_SCANCODE_MASK) == 0;
  if (character) {
    if (sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z) return 'A' + (sdlScancode - SDL_SCANCODE_A);
    if (sdlScancode >= SDL_SCANCODE_1 && sdlScancode <= SDL_SCANCODE_9) return '1' + (sdlScancode - SDL_SCANCODE_1);
    if (sdlScancode == SDL_SCANCODE_0) return '0';
  }
  return kPlaceCodeBase + sdlScancode;
}
