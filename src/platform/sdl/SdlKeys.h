#pragma once
// SDL key codes to Windows virtual-key codes, from one table.

// The virtual-key code of an SDL_Keycode, or 0 for a key the game's platform has none for.
// Letters give 65-90 whatever the state of Shift and Caps Lock.
int VirtualKeyFromSdl(int sdlKeycode);

// The key code the game hears for a key: its virtual-key code where it has one, otherwise a
// code from the key's place on the keyboard (its SDL_Scancode), so that no key goes unheard.
// With Num Lock off the keypad's digits are the cursor keys they are labelled with.
int KeyCodeFromSdl(int sdlKeycode, int sdlScancode, bool numLock);
