#pragma once
// The multimedia calls the game makes: WAV sound effects and the MIDI sequencer.
#include <cstdint>

#include "platform/Gdi.h"

constexpr unsigned SND_ASYNC = 1;

// Plays a WAV file (looked up in the current folder) in the background, cutting off
// the sound still playing; a file that cannot be played gives the default sound.
BOOL sndPlaySoundA(const char* name, unsigned flags);

// Sends a command string to the MIDI sequencer; 0 on success, an error code otherwise.
// Understands "open <file> type sequencer alias <alias>", "status <alias> mode",
// "play <alias> from 0" and "close <alias>". The reply goes into reply, never more
// than replyLength bytes, its terminating NUL included.
unsigned mciSendStringA(const char* command, char* reply, unsigned replyLength, int callback);
